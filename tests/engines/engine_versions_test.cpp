// Every version of every engine in the table, each tested on its own: known
// answers through the engine's update and final, in one call and in pieces,
// and random states and blocks against the portable version. A version the
// processor cannot run is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "digest/md.h"
#include "digest/sha1.h"
#include "platform/cpu_features.h"
#include "versions/race.h"
#include "digest/crc32.h"
#include "tests/support/engine_sets.h"
#include "tests/support/known_answers.h"
#include "tests/support/support.h"

// How GoogleTest shows a row beside a case's name: "SHA-1 SSSE3".
void PrintTo(const EngineVersion *version, std::ostream *os)
{
    *os << engine_record(version->engine)->name << ' ' << version->name;
}

namespace {

class EngineVersionTest : public testing::TestWithParam<const EngineVersion *> {
protected:
    void SetUp() override
    {
        if (!version_runs(GetParam(), cpu_features_detected()))
            GTEST_SKIP() << "this processor cannot run " << engine_record(GetParam()->engine)->name << " "
                         << GetParam()->name;
        use_version(GetParam());
    }
    // Back to what the program starts with, for the cases that follow.
    void TearDown() override { engines_start(cpu_features_detected()); }
};

TEST_P(EngineVersionTest, GivesTheKnownAnswersWholeAndInPieces)
{
    const Engine engine = GetParam()->engine;
    for (const KnownAnswer &k : known_answers(engine))
        for (const std::vector<size_t> &sizes : known_answer_splits()) {
            if (sizes.back() <= 1 && k.message.size() > 100000)
                continue;  // a million calls add nothing the other splits lack
            EXPECT_EQ(digest_in_pieces(engine, k.message, sizes), k.digest)
                << k.source << ", first piece " << sizes[0];
        }
}

TEST_P(EngineVersionTest, AgreesWithThePortableVersionOnRandomStatesAndBlocks)
{
    const EngineVersion *version = GetParam();
    const EngineVersion *portable = portable_version(version->engine);
    const size_t block = engine_record(version->engine)->block;
    std::mt19937 rng(12345);
    // 0 to 9 blocks (MD5 and MD4 make the next block's schedule during this
    // one's; CRC-32 folds up to 256 bytes at a time, so its blocks are bytes:
    // 0 to 1100, each length once), at every alignment within a word, from
    // all-zero, all-one and random states.
    const size_t most = block == 1 ? 1100 : 9;
    for (uint32_t seed = 0; seed <= 1100; seed++) {
        size_t blocks = seed % (most + 1);
        size_t align = seed % 8;
        std::string bytes = pattern_bytes(align + block * blocks, seed);
        auto data = reinterpret_cast<const unsigned char *>(bytes.data()) + align;
        // The words past the engine's state (its record's state_words) hold
        // a mark that no version may touch.
        const size_t words = engine_record(version->engine)->state_words;
        uint32_t start[MAX_STATE_WORDS], expected[MAX_STATE_WORDS], got[MAX_STATE_WORDS];
        for (size_t w = 0; w < MAX_STATE_WORDS; w++)
            start[w] = w >= words ? 0x5EA1ED00 : seed == 0 ? 0 : seed == 1 ? 0xFFFFFFFF : static_cast<uint32_t>(rng());
        std::memcpy(expected, start, sizeof start);
        std::memcpy(got, start, sizeof start);
        portable->compress(expected, data, blocks);
        version->compress(got, data, blocks);
        ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0)
            << "seed " << seed << ", " << blocks << " blocks at offset " << align;
        ASSERT_EQ(std::memcmp(got + words, start + words, (MAX_STATE_WORDS - words) * sizeof got[0]), 0)
            << "a word past the state written, seed " << seed;
    }
}

std::vector<const EngineVersion *> all_versions()
{
    std::vector<const EngineVersion *> rows;
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        rows.push_back(&ENGINE_VERSIONS[i]);
    return rows;
}

// Sha1_portable, Md5_AVX512VL, Crc32_PCLMULQDQ, ...
std::string version_label(const testing::TestParamInfo<const EngineVersion *> &info)
{
    std::string label;
    for (const char *p = engine_record(info.param->engine)->name; *p != '\0'; p++)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            label += *p;
    label += '_';
    for (const char *p = info.param->name; *p != '\0'; p++)
        label += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return label;
}

INSTANTIATE_TEST_SUITE_P(Table, EngineVersionTest, testing::ValuesIn(all_versions()), version_label);

} // namespace

namespace {

ENGINE_SET_SUITE(EngineSets);

// A set named for a feature puts every engine that has a version needing
// it on that version, and the rest on their portable ones: a case run
// under the set runs what the set is named for, however it feeds.
TEST_P(EngineSets, EachEngineRunsTheVersionTheSetIsNamedFor)
{
    const EngineSet &set = GetParam();
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const Engine engine = static_cast<Engine>(e);
        const EngineVersion *in_use = version_in_use(engine);
        ASSERT_NE(in_use, nullptr) << engine_record(engine)->name;
        EXPECT_TRUE(version_runs(in_use, set.features)) << engine_record(engine)->name << " " << in_use->name;
        if (set.name == "all" || set.name == "portable")
            continue;
        bool has_one = false;
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            has_one = has_one || (ENGINE_VERSIONS[i].engine == engine && (ENGINE_VERSIONS[i].needs & set.features));
        EXPECT_EQ((in_use->needs & set.features) != 0, has_one) << engine_record(engine)->name << " " << in_use->name;
        EXPECT_FALSE(engine_race(engine)->open) << engine_record(engine)->name;
    }
}

} // namespace
