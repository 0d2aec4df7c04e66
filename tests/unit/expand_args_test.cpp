// The Windows start-up's rules, run here with the directory search's answers
// given as data: splitting the command line, telling patterns from names,
// and turning a pattern's matches into words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/expand_args.h"

namespace {

struct Word {
    std::string text;
    bool wildcard_quoted;
    bool operator==(const Word &other) const
    {
        return text == other.text && wildcard_quoted == other.wildcard_quoted;
    }
};

std::ostream &operator<<(std::ostream &out, const Word &w)
{
    return out << (w.wildcard_quoted ? "wildcard quoted " : "") << "[" << w.text << "]";
}

std::vector<Word> split(const char *line)
{
    std::vector<Word> words;
    char word[256];
    bool wildcard_quoted = false;
    for (bool first = true; args_next_word(&line, first, word, sizeof word, &wildcard_quoted); first = false)
        words.push_back({word, wildcard_quoted});
    return words;
}

TEST(WindowsCommandLine, SplitsByThePlatformsRules)
{
    struct Case {
        const char *line;
        std::vector<Word> words;
    };
    const Case cases[] = {
        {"quilk a.txt  b.txt", {{"quilk", false}, {"a.txt", false}, {"b.txt", false}}},
        {"  quilk\t-s\tabc  ", {{"quilk", false}, {"-s", false}, {"abc", false}}},
        // Quotes without a wildcard between them leave the word a pattern;
        // a wildcard between them is literal, wherever the quotes stand.
        {"quilk \"a b.txt\" c", {{"quilk", false}, {"a b.txt", false}, {"c", false}}},
        {"quilk \"a b\"*.txt", {{"quilk", false}, {"a b*.txt", false}}},
        {"quilk \"*.txt\"", {{"quilk", false}, {"*.txt", true}}},
        {"quilk x\"*.t\"xt", {{"quilk", false}, {"x*.txt", true}}},
        {"quilk a\"*\".txt", {{"quilk", false}, {"a*.txt", true}}},
        {"quilk a\"?\"*.txt", {{"quilk", false}, {"a?*.txt", true}}},
        {"quilk \"\"", {{"quilk", false}, {"", false}}},
        {"quilk a\\\\b\\c", {{"quilk", false}, {"a\\\\b\\c", false}}},  // backslashes without a quote stay
        {"quilk a\\\"b", {{"quilk", false}, {"a\"b", false}}},         // odd: a literal quote
        {"quilk a\\\\\"b c\"", {{"quilk", false}, {"a\\b c", false}}}, // even: half, and the quote counts
        {"quilk \"say \"\"hi\"\"\"", {{"quilk", false}, {"say \"hi\"", false}}},
        {"\"C:\\Program Files\\quilk.exe\" -v", {{"C:\\Program Files\\quilk.exe", false}, {"-v", false}}},
        {"C:\\bin\\quilk.exe", {{"C:\\bin\\quilk.exe", false}}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.line), c.words) << c.line;
}

TEST(WindowsCommandLine, PatternsAreWordsWithWildcardsNoneQuoted)
{
    EXPECT_TRUE(args_is_pattern("*.txt", false));
    EXPECT_TRUE(args_is_pattern("a?c", false));
    EXPECT_FALSE(args_is_pattern("*.txt", true));
    EXPECT_FALSE(args_is_pattern("abc.txt", false));
    EXPECT_FALSE(args_is_pattern("", false));
    // The ? of \\?\ is part of the prefix that makes Win32 take a path as
    // it stands, not a wildcard.
    EXPECT_FALSE(args_is_pattern("\\\\?\\Z:\\tmp\\plain.txt", false));
    EXPECT_FALSE(args_is_pattern("\\\\.\\Z:\\tmp\\plain.txt", false));
    EXPECT_TRUE(args_is_pattern("\\\\?\\Z:\\tmp\\*.txt", false));
    EXPECT_TRUE(args_is_pattern("\\\\?\\Z:\\tmp\\a?c", false));
}

TEST(WindowsCommandLine, DirectoryPartEndsAtTheLastSeparatorBeforeTheWildcard)
{
    struct Case {
        const char *pattern;
        size_t length;
    };
    const Case cases[] = {
        {"*.txt", 0},         {"sub\\*.txt", 4},      {"sub/*.txt", 4},         {"C:*.txt", 2},
        {"C:\\a\\b?.c", 5},  {"a\\*\\b.txt", 2},     {"dir.d\\x*", 6},         {"noslash?", 0},
        {"\\\\?\\C:\\d\\*.txt", 9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(args_directory_part(c.pattern), c.length) << c.pattern;
}

// The words after "before", and each word's match_directory_length, into directories.
std::vector<std::string> expand(const char *pattern, const std::vector<const char *> &found_names,
                                std::vector<int> *directories = nullptr)
{
    static ArgList found, out;
    args_clear(&found);
    args_clear(&out);
    for (const char *name : found_names)
        args_add(&found, "", 0, name);
    args_add(&out, "", 0, "before");
    args_add_matches(&out, pattern, &found);
    std::vector<std::string> words(out.word, out.word + out.count);
    EXPECT_EQ(out.word[out.count], nullptr);
    if (directories != nullptr)
        directories->assign(out.match_directory_length, out.match_directory_length + out.count);
    return words;
}

// Each match also says where its directory part ends, which is how it is
// opened (as the search spelled it); a word typed, or a pattern that
// matched nothing, says -1.
TEST(WindowsCommandLine, MatchesAreSortedWithoutCaseAndCarryTheDirectoryPart)
{
    std::vector<int> directories;
    EXPECT_EQ(expand("sub\\*.txt", {".", "..", "b.TXT", "A.txt", ".hidden.txt", "B2.txt", "c"}, &directories),
              (std::vector<std::string>{"before", "sub\\.hidden.txt", "sub\\A.txt", "sub\\b.TXT", "sub\\B2.txt",
                                        "sub\\c"}));
    EXPECT_EQ(directories, (std::vector<int>{-1, 4, 4, 4, 4, 4}));
    EXPECT_EQ(expand("*", {"Zeta", "alpha", "Beta"}, &directories),
              (std::vector<std::string>{"before", "alpha", "Beta", "Zeta"}));
    EXPECT_EQ(directories, (std::vector<int>{-1, 0, 0, 0}));
}

TEST(WindowsCommandLine, PatternWithoutMatchesStaysAsItIs)
{
    std::vector<int> directories;
    EXPECT_EQ(expand("*.none", {}, &directories), (std::vector<std::string>{"before", "*.none"}));
    EXPECT_EQ(directories, (std::vector<int>{-1, -1}));
    EXPECT_EQ(expand("sub\\.*", {".", ".."}, &directories), (std::vector<std::string>{"before", "sub\\.*"}));
    EXPECT_EQ(directories, (std::vector<int>{-1, -1}));
}

TEST(WindowsCommandLine, WordsThatFillTheTextAreaExactlyAllFit)
{
    // Four words of a quarter of the area each, their NULs included: every
    // byte used, none left over; one byte more does not fit.
    static ArgList list;
    args_clear(&list);
    std::string quarter(ARG_TEXT_SIZE / 4 - 1, 'q');
    for (int i = 0; i < 4; i++)
        args_add(&list, "", 0, quarter.c_str());
    EXPECT_FALSE(list.overflow);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.text_used, ARG_TEXT_SIZE);
    args_add(&list, "", 0, "");
    EXPECT_TRUE(list.overflow);
    EXPECT_EQ(list.count, 4);
}

TEST(WindowsCommandLine, AListHoldsNoMoreWordsThanItsLimit)
{
    static ArgList list;
    list.word_limit = 3;
    args_clear(&list);
    for (const char *word : {"a", "b", "c"})
        args_add(&list, "", 0, word);
    EXPECT_FALSE(list.overflow);
    args_add(&list, "", 0, "d");
    EXPECT_TRUE(list.overflow);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.word[3], nullptr);
    list.word_limit = 0;
}

TEST(WindowsCommandLine, WordsThatDoNotFitAreReported)
{
    static ArgList list;
    args_clear(&list);
    std::string big(ARG_TEXT_SIZE / 2, 'x');
    args_add(&list, "", 0, big.c_str());
    EXPECT_FALSE(list.overflow);
    args_add(&list, "", 0, big.c_str());
    EXPECT_TRUE(list.overflow);
    EXPECT_EQ(list.count, 1);
}

} // namespace
