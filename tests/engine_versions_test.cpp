// Every version of every engine in the table, each tested on its own: known
// answers through the engine's update and final, in one call and in pieces,
// and random states and blocks against the portable version. A version the
// processor cannot run, or that this run's set leaves out, is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "digest/cpu_features.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/crc32.h"
#include "tests/engine_sets.h"
#include "tests/support.h"

namespace {

struct KnownAnswer {
    const char *source;
    std::string message;
    const char *digest;
};

const std::string MILLION_A(1000000, 'a');

const std::vector<KnownAnswer> &known_answers(Engine engine)
{
    static const std::vector<KnownAnswer> sha1 = {
        {"empty message", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"FIPS 180-1 A", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"FIPS 180-1 B", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"FIPS 180-1 C", MILLION_A, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    static const std::vector<KnownAnswer> md5 = {
        {"RFC 1321 A.5 empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"RFC 1321 A.5 abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"RFC 1321 A.5 alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"RFC 1321 A.5 digits",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"a million a (OpenSSL)", MILLION_A, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    static const std::vector<KnownAnswer> md4 = {
        {"RFC 1320 A.5 empty", "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"RFC 1320 A.5 abc", "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"RFC 1320 A.5 alphabet", "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"RFC 1320 A.5 digits",
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
        {"a million a (OpenSSL)", MILLION_A, "bbce80cc6bb65e5c6745e30d4eeca9a4"},
    };
    static const std::vector<KnownAnswer> crc32 = {
        {"empty message", "", "00000000"},
        {"CRC-32 check value", "123456789", "cbf43926"},
        {"abc (zlib)", "abc", "352441c2"},
        {"a million a (zlib)", MILLION_A, "dc25bfbc"},
    };
    switch (engine) {
    case ENGINE_SHA1: return sha1;
    case ENGINE_MD5: return md5;
    case ENGINE_MD4: return md4;
    case ENGINE_CRC32: return crc32;
    case ENGINE_COUNT: break;
    }
    static const std::vector<KnownAnswer> none;
    return none;
}

class EngineVersionTest : public testing::TestWithParam<const EngineVersion *> {
protected:
    void SetUp() override
    {
        if (!version_runs(GetParam(), cpu_features_detected()))
            GTEST_SKIP() << "this processor cannot run " << engine_name(GetParam()->engine) << " "
                         << GetParam()->name;
        if (!version_under_test(GetParam()))
            GTEST_SKIP() << "not in this run's set of versions";
        use_version(GetParam());
    }
    // Back to what the run's set chose, for the suites that follow.
    void TearDown() override { engines_start(TEST_FEATURES); }
};

TEST_P(EngineVersionTest, GivesTheKnownAnswersWholeAndInPieces)
{
    const Engine engine = GetParam()->engine;
    const std::vector<std::vector<size_t>> splits = {
        {size_t(-1)}, {1}, {0, 1}, {63}, {64}, {65}, {55, 9}, {3, 61, 0, 64}, {1023, 1, 6400}};
    for (const KnownAnswer &k : known_answers(engine))
        for (const std::vector<size_t> &sizes : splits) {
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
    const size_t block = engine_block(version->engine);
    std::mt19937 rng(12345);
    // 0 to 9 blocks (MD5 and MD4 make the next block's schedule during this
    // one's; CRC-32 folds 64 bytes at a time, so its blocks are bytes: 0 to
    // 700), at every alignment within a word, from all-zero, all-one and
    // random states.
    const size_t most = block == 1 ? 700 : 9;
    for (uint32_t seed = 0; seed < 600; seed++) {
        size_t blocks = seed % (most + 1);
        size_t align = seed % 8;
        std::string bytes = pattern_bytes(align + block * blocks, seed);
        auto data = reinterpret_cast<const unsigned char *>(bytes.data()) + align;
        uint32_t expected[MAX_STATE_WORDS], got[MAX_STATE_WORDS];
        for (uint32_t &word : expected)
            word = seed == 0 ? 0 : seed == 1 ? 0xFFFFFFFF : static_cast<uint32_t>(rng());
        std::memcpy(got, expected, sizeof got);
        portable->compress(expected, data, blocks);
        version->compress(got, data, blocks);
        ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0)
            << "seed " << seed << ", " << blocks << " blocks at offset " << align;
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
    for (const char *p = engine_name(info.param->engine); *p != '\0'; p++)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            label += *p;
    label += '_';
    for (const char *p = info.param->name; *p != '\0'; p++)
        label += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return label;
}

INSTANTIATE_TEST_SUITE_P(Table, EngineVersionTest, testing::ValuesIn(all_versions()), version_label);

} // namespace
