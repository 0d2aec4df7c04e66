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
#include <stdexcept>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "digest/check.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "platform/cpu_features.h"
#include "versions/race.h"
#include "digest/crc32.h"
#include "passes/pass_io.h"
#include "tests/support/check_reference.h"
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

// A fused row's compress runs where the check is not fed beside it, on any
// processor the row runs on: it is an unfused row's, one that needs no
// feature the fused row does not (the portable one, or the row of the same
// instruction set). (Not a static_assert: under the sanitizers a function's
// address is no constant GCC compares.)
TEST(EngineTable, EachFusedRowCompressesAsAnUnfusedRowThatNeedsNoMore)
{
    for (const EngineVersion &fused : ENGINE_VERSIONS) {
        if (fused.fused == nullptr)
            continue;
        bool twin = false;
        for (const EngineVersion &plain : ENGINE_VERSIONS)
            twin = twin || (plain.fused == nullptr && plain.engine == fused.engine && plain.compress == fused.compress &&
                            (plain.needs & ~fused.needs) == 0);
        EXPECT_TRUE(twin) << engine_record(fused.engine)->name << " " << fused.name;
    }
}

// The rows with a fused call (digest/compress.h), against the unfused pair
// they stand for: the engine's portable compression and check_update.
using FusedVersionTest = EngineVersionTest;
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FusedVersionTest);

std::vector<const EngineVersion *> fused_versions()
{
    std::vector<const EngineVersion *> rows;
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].fused != nullptr)
            rows.push_back(&ENGINE_VERSIONS[i]);
    return rows;
}

// A key of random bytes, so that a lane given the other's key words, or a
// block the key of the next, comes out different.
void use_random_check_key(std::mt19937 &rng)
{
    unsigned char key[CHECK_KEY_BYTES];
    for (unsigned char &byte : key)
        byte = static_cast<unsigned char>(rng());
    check_set_key(key);
}

std::string check_hex(CheckContext *context)
{
    unsigned char value[CHECK_BYTES];
    check_final(value, context);
    return bytes_hex(value, sizeof value);
}

TEST_P(FusedVersionTest, AgreesWithTheEngineAndTheCheckAtEveryEdgeOfTheChecksBlocksAndChunks)
{
    const EngineVersion *version = GetParam();
    const EngineVersion *portable = portable_version(version->engine);
    std::mt19937 rng(4242);
    use_random_check_key(rng);
    // The check at each of its 64-byte boundaries around a chunk's start,
    // middle and end, in the first chunk and a later one, then runs that
    // end short of, at, and past one or two chunk ends.
    constexpr size_t PER_CHUNK = CHECK_CHUNK / 64;
    const size_t starts[] = {0, 1, 2, 31, PER_CHUNK - 2, PER_CHUNK - 1, PER_CHUNK, PER_CHUNK + 1, 3 * PER_CHUNK - 1};
    const size_t runs[] = {0, 1, 2, PER_CHUNK - 1, PER_CHUNK, PER_CHUNK + 1, 2 * PER_CHUNK + 3};
    uint32_t seed = 0;
    for (size_t start : starts)
        for (size_t blocks : runs) {
            seed++;
            const std::string before = pattern_bytes(64 * start, seed);
            const size_t align = seed % 8;
            const std::string bytes = pattern_bytes(align + 64 * blocks, seed + 1000);
            const auto *data = reinterpret_cast<const unsigned char *>(bytes.data()) + align;
            CheckContext fused_check, plain_check;
            check_init(&plain_check);
            check_update(&plain_check, reinterpret_cast<const unsigned char *>(before.data()), before.size());
            fused_check = plain_check;
            uint32_t fused_state[MAX_STATE_WORDS], plain_state[MAX_STATE_WORDS];
            for (uint32_t &word : plain_state)
                word = static_cast<uint32_t>(rng());
            std::memcpy(fused_state, plain_state, sizeof plain_state);

            version->fused(fused_state, &fused_check, data, blocks);
            portable->compress(plain_state, data, 64 * blocks / engine_record(version->engine)->block);
            check_update(&plain_check, data, 64 * blocks);
            const std::string where = "from block " + std::to_string(start) + ", " + std::to_string(blocks) + " blocks";
            ASSERT_EQ(std::memcmp(fused_state, plain_state, sizeof plain_state), 0) << where;
            ASSERT_EQ(fused_check.length, plain_check.length) << where;
            // What follows the run finds the check where check_update left it.
            const std::string after = pattern_bytes(37, seed);
            for (CheckContext *context : {&fused_check, &plain_check})
                check_update(context, reinterpret_cast<const unsigned char *>(after.data()), after.size());
            ASSERT_EQ(check_hex(&fused_check), check_hex(&plain_check)) << where;
        }
}

TEST_P(FusedVersionTest, FedThroughAPassGivesTheDigestAndTheCheckOfTheUnfusedPair)
{
    // The pass cuts its reads into pieces that start and end anywhere: the
    // bytes before a 64-byte boundary and after the last whole block go
    // unfused, the blocks between through the fused call.
    const EngineVersion *version = GetParam();
    const Engine engine = version->engine;
    // What a pass feeds a fused version through (digest/compress.h).
    ASSERT_EQ(64 % engine_record(engine)->block, 0u);
    ASSERT_NE(engine_record(engine)->feed_beside, nullptr);
    race_open(engine, &version, 1);
    const EngineVersion *check = portable_version(ENGINE_CHECK);
    race_open(ENGINE_CHECK, &check, 1);
    use_test_check_key();
    const std::string input = pattern_bytes(3 * CHECK_CHUNK + 100, 77);
    const auto *bytes = reinterpret_cast<const unsigned char *>(input.data());
    const std::string expected_check = check_reference(CHECK_KEY, input);
    for (size_t piece : {size_t(1), size_t(31), size_t(64), size_t(65), size_t(4095), size_t(6400), input.size()}) {
        PassState state;
        pass_start(&state, feed_bit(engine) | FEED_CHECK);
        // Reads of their own lengths, as a file under load gives them.
        for (size_t at = 0, read = 1000; at < input.size(); at += read, read = read * 3 % 9001 + 1)
            pass_feed(&state, piece, bytes + at, std::min(read, input.size() - at));
        unsigned char digest[MAX_DIGEST_BYTES], value[MAX_DIGEST_BYTES];
        const size_t size = engine_finish(&state, engine, digest);
        engine_finish(&state, ENGINE_CHECK, value);
        EXPECT_EQ(bytes_hex(digest, size), digest_in_pieces(engine, input, {input.size()})) << "pieces of " << piece;
        EXPECT_EQ(bytes_hex(value, CHECK_BYTES), expected_check) << "pieces of " << piece;
    }
}

#if !defined(_WIN32)
// Bytes that end where a page nobody may read begins: a read past their end
// stops the test (SIGSEGV) instead of reading whatever follows.
struct GuardedBytes {
    unsigned char *page = nullptr;
    size_t size = 0;
    GuardedBytes()
    {
        size = size_t(sysconf(_SC_PAGESIZE));
        void *map = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED || mprotect(static_cast<unsigned char *>(map) + size, size, PROT_NONE) != 0)
            throw std::runtime_error("no guard page");
        page = static_cast<unsigned char *>(map);
    }
    ~GuardedBytes() { munmap(page, 2 * size); }
    // The last length bytes before the guard, holding bytes.
    const unsigned char *at_end(const std::string &bytes) const
    {
        unsigned char *start = page + size - bytes.size();
        std::memcpy(start, bytes.data(), bytes.size());
        return start;
    }
};

TEST_P(FusedVersionTest, FedOneToSevenBlocksAtAnyOffsetOnceTheRaceHasClosedReadsNothingPastThem)
{
    // After its race, a pass feeds a fused version the whole blocks of each
    // piece from the pass's block boundary on: short runs, the piece's end
    // where the input ends.
    const EngineVersion *version = GetParam();
    const Engine engine = version->engine;
    race_open(engine, &version, 1);
    const EngineVersion *check = portable_version(ENGINE_CHECK);
    race_open(ENGINE_CHECK, &check, 1);
    use_test_check_key();
    GuardedBytes guarded;
    uint32_t seed = 0;
    for (size_t blocks = 1; blocks <= 7; blocks++)
        for (size_t head = 0; head < 64; head++) {
            // The pass is head bytes short of a block boundary when the
            // piece comes, which ends at the guard.
            const std::string before = pattern_bytes((64 - head) % 64, ++seed);
            const std::string piece = pattern_bytes(head + 64 * blocks, seed + 500);
            PassState state;
            pass_start(&state, feed_bit(engine) | FEED_CHECK);
            pass_feed(&state, 6400, reinterpret_cast<const unsigned char *>(before.data()), before.size());
            pass_feed(&state, 6400, guarded.at_end(piece), piece.size());
            unsigned char digest[MAX_DIGEST_BYTES], value[MAX_DIGEST_BYTES];
            const size_t size = engine_finish(&state, engine, digest);
            engine_finish(&state, ENGINE_CHECK, value);
            const std::string where = std::to_string(blocks) + " blocks after " + std::to_string(head) + " bytes";
            ASSERT_EQ(bytes_hex(digest, size), digest_in_pieces(engine, before + piece, {before.size() + piece.size()}))
                << where;
            ASSERT_EQ(bytes_hex(value, CHECK_BYTES), check_reference(CHECK_KEY, before + piece)) << where;
        }
}
#endif

INSTANTIATE_TEST_SUITE_P(Table, FusedVersionTest, testing::ValuesIn(fused_versions()), version_label);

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
            has_one = has_one || (ENGINE_VERSIONS[i].engine == engine && (ENGINE_VERSIONS[i].needs & set.features) &&
                                  version_runs(&ENGINE_VERSIONS[i], set.features));
        EXPECT_EQ((in_use->needs & set.features) != 0, has_one) << engine_record(engine)->name << " " << in_use->name;
        EXPECT_FALSE(engine_race(engine)->open) << engine_record(engine)->name;
    }
}

} // namespace
