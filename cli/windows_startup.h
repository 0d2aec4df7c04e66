// Windows start-up: builds the argument vector from the command line, with
// file-name patterns expanded.
#pragma once

void windows_build_arguments(int *argc, char ***argv);
