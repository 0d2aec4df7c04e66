// Windows start-up: the shell hands a console program its command line as
// one string, patterns unexpanded. This builds the argument vector the walk
// expects, with the rules of cli/expand_args.cpp and the system's directory
// search.
#ifdef _WIN32

#include "cli/windows_startup.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "cli/expand_args.h"

// The C runtime's own pattern expansion stays off: this layer alone decides.
extern "C" {
int _dowildcard = 0;
}

namespace {

ArgList ARGUMENTS;  // the vector handed to the walk
ArgList FOUND;      // the names one pattern matched
char COMMAND_WORD[32768];   // one word of the command line, which is at most this long

// Every entry the search reports, sub-directories and hidden ones included.
void search_directory(const char *pattern, ArgList *found)
{
    args_clear(found);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        args_add(found, "", 0, entry.cFileName);
    while (FindNextFileA(search, &entry));
    FindClose(search);
}

} // namespace

void windows_build_arguments(int *argc, char ***argv)
{
    args_clear(&ARGUMENTS);
    const char *cursor = GetCommandLineA();
    bool quoted = false;
    for (bool first = true; args_next_word(&cursor, first, COMMAND_WORD, sizeof COMMAND_WORD, &quoted); first = false) {
        if (!first && args_is_pattern(COMMAND_WORD, quoted)) {
            search_directory(COMMAND_WORD, &FOUND);
            args_add_matches(&ARGUMENTS, COMMAND_WORD, &FOUND);
        } else {
            args_add(&ARGUMENTS, "", 0, COMMAND_WORD);
        }
    }
    if (ARGUMENTS.overflow || FOUND.overflow) {
        std::fprintf(stderr, "quilk: too many file names\n");
        std::exit(1);
    }
    *argc = ARGUMENTS.count;
    *argv = ARGUMENTS.word;
}

#endif
