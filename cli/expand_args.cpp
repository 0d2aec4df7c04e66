#include "cli/expand_args.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char fold_case(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool less_ignoring_case(const char *a, const char *b)
{
    for (; *a != '\0' && fold_case(*a) == fold_case(*b); a++, b++) {
    }
    return static_cast<unsigned char>(fold_case(*a)) < static_cast<unsigned char>(fold_case(*b));
}

// \\?\ and \\.\ : the path after them is taken as it stands.
size_t literal_prefix(const char *word)
{
    return word[0] == '\\' && word[1] == '\\' && (word[2] == '?' || word[2] == '.') && word[3] == '\\' ? 4 : 0;
}

// Where the first wildcard is, or the end.
size_t first_wildcard(const char *word)
{
    size_t prefix = literal_prefix(word);
    return prefix + std::strcspn(word + prefix, "*?");
}

bool is_dot_entry(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

void args_clear(ArgList *list)
{
    list->text_used = 0;
    list->count = 0;
    list->word[0] = nullptr;
    list->overflow = false;
}

void args_add(ArgList *list, const char *prefix, size_t prefix_length, const char *text)
{
    size_t length = prefix_length + std::strlen(text) + 1;
    int limit = list->word_limit > 0 && list->word_limit < ARG_MAX_WORDS ? list->word_limit : ARG_MAX_WORDS;
    if (list->count == limit || length > ARG_TEXT_SIZE - list->text_used) {
        list->overflow = true;
        return;
    }
    char *word = list->text + list->text_used;
    std::memcpy(word, prefix, prefix_length);
    std::strcpy(word + prefix_length, text);
    list->text_used += length;
    list->match_directory_length[list->count] = -1;
    list->word[list->count++] = word;
    list->word[list->count] = nullptr;
}

bool args_next_word(const char **cursor, bool first, char *word, size_t size, bool *wildcard_quoted)
{
    const char *p = *cursor;
    while (is_blank(*p))
        p++;
    if (*p == '\0' || size == 0) {
        *cursor = p;
        return false;
    }
    const bool quoted = *p == '"';
    *wildcard_quoted = false;

    size_t n = 0;
    auto emit = [&](char c) {
        if (n + 1 < size)
            word[n++] = c;
    };

    if (first) {
        // The program name: up to the closing quote, or the first blank;
        // backslashes are path separators here, never escapes.
        if (quoted) {
            for (p++; *p != '\0' && *p != '"'; p++)
                emit(*p);
            if (*p == '"')
                p++;
        } else {
            for (; *p != '\0' && !is_blank(*p); p++)
                emit(*p);
        }
    } else {
        bool in_quotes = false;
        while (*p != '\0' && (in_quotes || !is_blank(*p))) {
            if (*p == '\\') {
                // Backslashes are literal, except in front of a double quote:
                // 2n of them give n and the quote still counts; 2n + 1 give
                // n and a literal quote.
                size_t backslashes = 0;
                for (; *p == '\\'; p++)
                    backslashes++;
                if (*p == '"') {
                    for (size_t i = 0; i < backslashes / 2; i++)
                        emit('\\');
                    if (backslashes % 2 == 1)
                        emit(*p++);
                } else {
                    for (size_t i = 0; i < backslashes; i++)
                        emit('\\');
                }
            } else if (*p == '"') {
                // Inside quotes, a doubled quote stands for one.
                if (in_quotes && p[1] == '"') {
                    emit('"');
                    p += 2;
                } else {
                    in_quotes = !in_quotes;
                    p++;
                }
            } else {
                // A wildcard between quotes is a character of the name.
                if (in_quotes && (*p == '*' || *p == '?'))
                    *wildcard_quoted = true;
                emit(*p++);
            }
        }
    }
    word[n] = '\0';
    *cursor = p;
    return true;
}

bool args_is_pattern(const char *word, bool wildcard_quoted)
{
    return !wildcard_quoted && word[first_wildcard(word)] != '\0';
}

size_t args_directory_part(const char *pattern)
{
    size_t wildcard = first_wildcard(pattern);
    size_t length = 0;
    for (size_t i = 0; i < wildcard; i++)
        if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':')
            length = i + 1;
    return length;
}

int args_add_matches(ArgList *out, const char *pattern, const ArgList *found)
{
    int first = out->count;
    size_t directory = args_directory_part(pattern);
    for (int i = 0; i < found->count; i++)
        if (!is_dot_entry(found->word[i]))
            args_add(out, pattern, directory, found->word[i]);
    if (out->count == first) {
        args_add(out, "", 0, pattern);
        return 0;
    }
    // One directory part for them all, so sorting the words alone keeps it.
    for (int i = first; i < out->count; i++)
        out->match_directory_length[i] = static_cast<int>(directory);
    std::sort(out->word + first, out->word + out->count, less_ignoring_case);
    return out->count - first;
}
