// The program itself, shared by every entry point: walks the words of the
// command line and returns the exit status.
#pragma once

int quilk_main(int argc, char *argv[]);
