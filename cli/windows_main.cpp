// quilk's entry point on Windows. The shell hands a console program its
// command line as one string, patterns unexpanded: the start-up builds the
// argument vector the walk expects, with the rules of cli/expand_args.cpp
// and the system's directory search, then runs the program.
//
// Everything goes through the wide-character interfaces, so that any name the
// file system holds can be named; inside, words are UTF-8 (the bytes a Linux
// user gets for the same text, which -s digests), and files are opened by
// their wide names (platform/os_windows.cpp). A word that is not valid
// Unicode (a lone surrogate) has no UTF-8 form: it is refused, never
// digested as substitute bytes.
#include <windows.h>

#include <cstdlib>

#include "cli/expand_args.h"
#include "cli/quilk.h"
#include "platform/cpu_features.h"
#include "versions/race.h"
#include "versions/versions.h"
#include "platform/os.h"
#include "output/print.h"

// The words the argument vector holds: a test build makes room for fewer.
#ifndef QUILK_WINDOWS_MAX_WORDS
#define QUILK_WINDOWS_MAX_WORDS ARG_MAX_WORDS
#endif

// The C runtime's own pattern expansion stays off: this layer alone decides.
extern "C" {
int _dowildcard = 0;
}

namespace {

ArgList ARGUMENTS;  // the vector handed to the walk
ArgList FOUND;      // the names one pattern matched

// The command line is at most 32767 UTF-16 units, each at most three bytes
// of UTF-8 (a surrogate pair, two units, gives four).
char COMMAND_LINE[3 * 32768];
char COMMAND_WORD[3 * 32768];
char FOUND_NAME[3 * MAX_PATH + 1];
wchar_t WIDE_PATTERN[OS_EXACT_PATH_SIZE];

UINT CONSOLE_CODE_PAGE;  // the console's own, put back at exit

// False for text that is not valid UTF-16 (a lone surrogate).
bool to_utf8(const wchar_t *wide, char *out, int size)
{
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, out, size, nullptr, nullptr) != 0;
}

[[noreturn]] void not_unicode(const char *what)
{
    report_text("quilk: ", what, " is not valid Unicode (a lone surrogate): refused");
    std::exit(1);
}

// Every entry the search reports, sub-directories and hidden ones included.
// The pattern is searched through its \\?\ form, as the files are opened:
// searched as typed, aux.* or nul.* would match the device Win32 makes of
// the base name, not the files aux.txt and nul.txt.
void search_directory(const char *pattern, ArgList *found)
{
    args_clear(found);
    if (!os_exact_wide_path(pattern, args_directory_part(pattern), WIDE_PATTERN))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(WIDE_PATTERN, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!to_utf8(entry.cFileName, FOUND_NAME, sizeof FOUND_NAME)) {
            report_text("quilk: a name that \"", pattern, "\" matches is not valid Unicode (a lone surrogate): refused");
            std::exit(1);
        }
        args_add(found, "", 0, FOUND_NAME);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

void restore_console()
{
    SetConsoleOutputCP(CONSOLE_CODE_PAGE);
}

// Names are UTF-8: a console shows them right whatever its code page once it
// is told so, for this run; a file or a pipe gets the UTF-8 bytes.
void console_speaks_utf8()
{
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
        !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
        return;
    CONSOLE_CODE_PAGE = GetConsoleOutputCP();
    if (CONSOLE_CODE_PAGE != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console);
}

[[noreturn]] void too_many(const char *word)
{
    report_text("quilk: too many file names: \"", word, "\" does not fit");
    std::exit(1);
}

void windows_build_arguments(int *argc, char ***argv)
{
    console_speaks_utf8();
    if (!to_utf8(GetCommandLineW(), COMMAND_LINE, sizeof COMMAND_LINE))
        not_unicode("a word of the command line");
    ARGUMENTS.word_limit = QUILK_WINDOWS_MAX_WORDS;
    FOUND.word_limit = QUILK_WINDOWS_MAX_WORDS;
    args_clear(&ARGUMENTS);
    const char *cursor = COMMAND_LINE;
    bool wildcard_quoted = false;
    for (bool first = true; args_next_word(&cursor, first, COMMAND_WORD, sizeof COMMAND_WORD, &wildcard_quoted);
         first = false) {
        if (!first && args_is_pattern(COMMAND_WORD, wildcard_quoted)) {
            search_directory(COMMAND_WORD, &FOUND);
            args_add_matches(&ARGUMENTS, COMMAND_WORD, &FOUND);
        } else {
            args_add(&ARGUMENTS, "", 0, COMMAND_WORD);
        }
        // Checked at every word: a name left out must never go unsaid.
        if (ARGUMENTS.overflow || FOUND.overflow)
            too_many(COMMAND_WORD);
    }
    *argc = ARGUMENTS.count;
    *argv = ARGUMENTS.word;
}

} // namespace

int main()
{
    int argc;
    char **argv;
    windows_build_arguments(&argc, &argv);
    engines_start(cpu_features_detected());
    return quilk_main(argc, argv, ARGUMENTS.match_directory_length);
}
