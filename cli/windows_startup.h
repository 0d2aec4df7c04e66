// Windows start-up: builds the argument vector from the command line, with
// file-name patterns expanded. The words are UTF-8.
#pragma once

void windows_build_arguments(int *argc, char ***argv);
