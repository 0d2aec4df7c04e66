// The program itself, shared by every entry point: walks the words of the
// command line and returns the exit status; with no words it prints the
// usage line and exits with status 1 itself.
#pragma once

// match_directory_length, where not null, gives for each word the length
// of its directory part when the directory search gave it, else -1 (ArgList
// in cli/expand_args.h): the Windows start-up's; null where the shell
// expands patterns itself and every name opens as it stands.
int quilk_main(int argc, char *argv[], const int *match_directory_length = nullptr);
