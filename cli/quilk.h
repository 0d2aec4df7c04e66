// The program itself, shared by every entry point: walks the words of the
// command line and returns the exit status.
#pragma once

// found_directory, where not null, says of each word whether the directory
// search gave it and with how long a directory part (ArgList in
// cli/expand_args.h): the Windows start-up's; null where the shell expands
// patterns itself and every name opens as it stands.
int quilk_main(int argc, char *argv[], const int *found_directory = nullptr);
