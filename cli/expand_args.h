// The argument vector as a Windows console program must build it itself: the
// command line split into words by the platform's usual rules, then every
// word that holds * or ?, none of them between double quotes, replaced by
// the names the directory search reports for it. The rules live here, apart
// from the search itself, so that they can be tested anywhere;
// cli/windows_main.cpp runs them.
#pragma once

#include <cstddef>

// Words, each NUL-terminated, in one fixed arena; word[count] is null.
constexpr size_t ARG_TEXT_SIZE = size_t(4) << 20;
constexpr int ARG_MAX_WORDS = 65536;

struct ArgList {
    char text[ARG_TEXT_SIZE];
    size_t text_used;
    char *word[ARG_MAX_WORDS + 1];
    // For each word that a pattern matched, the length of the pattern's
    // directory part in front of the name the search gave; -1 for every
    // other word. A match names a file that exists as it is spelled, and is
    // opened so (os_set_match_directory_length).
    int match_directory_length[ARG_MAX_WORDS];
    int count;
    bool overflow;   // a word did not fit and was left out
    int word_limit;  // words the list may hold, 1 to ARG_MAX_WORDS; 0 for all (a test build sets fewer)
};

void args_clear(ArgList *list);
void args_add(ArgList *list, const char *prefix, size_t prefix_length, const char *text);

// Takes the next word from *cursor into word (size bytes) and advances the
// cursor. The first word of a command line, the program name, follows the
// simpler rules for it. wildcard_quoted tells whether a * or ? of the word
// stood between double quotes: as the C runtime's expansion has it, such a
// wildcard is taken literally, so the word is no pattern ("*.txt",
// a"*".txt). False when the command line has no more words.
bool args_next_word(const char **cursor, bool first, char *word, size_t size, bool *wildcard_quoted);

// A word is a pattern when it holds * or ? and none of them was quoted.
// The ? of a \\?\ or \\.\ in front, which make Win32 take a path as it
// stands, is no wildcard.
bool args_is_pattern(const char *word, bool wildcard_quoted);

// The length of the pattern's directory part: up to and including the last
// \, / or : before its first wildcard; 0 when there is none.
size_t args_directory_part(const char *pattern);

// Adds a pattern's matches to out: the names the directory search reported
// (found), "." and ".." left out, each with the pattern's directory part in
// front, in ascending order, letters compared without their case (ASCII
// letters only: others compare by their bytes). With no match, the pattern
// itself is added unchanged. Each match's match_directory_length is the
// length of the directory part. Returns the number of matches added (0: the
// pattern itself was added instead).
int args_add_matches(ArgList *out, const char *pattern, const ArgList *found);
