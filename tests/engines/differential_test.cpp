// Every engine against the most trusted implementations: OpenSSL's libcrypto
// for SHA-1, MD5 and MD4 and zlib for CRC-32, over seeded messages fed in
// random splits, under each set of versions (Differential); and SHA-1's
// longest calls, once (Sha1LongCalls). A failure names the seed, the length
// and the split.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "digest/md.h"
#include "digest/sha1.h"
#include "digest/crc32.h"
#include "passes/check_key.h"
#include "passes/pass_io.h"
#include "passes/passes.h"
#include "tests/support/engine_sets.h"
#include "tests/support/oracle.h"
#include "tests/support/support.h"

namespace {

Digests quilk_split(const std::string &message, const std::vector<size_t> &pieces)
{
    PassState state;
    pass_start(&state, FEED_ALL);
    size_t at = 0;
    for (size_t piece : pieces) {
        for (int e = 0; e < ENGINE_COUNT; e++)
            if (FEED_ALL & feed_bit(static_cast<Engine>(e)))
                engine_feed(&state, static_cast<Engine>(e), reinterpret_cast<const unsigned char *>(message.data() + at),
                        piece);
        at += piece;
    }
    std::string hex[ENGINE_COUNT];
    for (int e = 0; e < ENGINE_COUNT; e++) {
        if (!(FEED_ALL & feed_bit(static_cast<Engine>(e))))
            continue;
        unsigned char digest[MAX_DIGEST_BYTES];
        hex[e] = bytes_hex(digest, engine_finish(&state, static_cast<Engine>(e), digest));
    }
    return {hex[ENGINE_SHA1], hex[ENGINE_MD5], hex[ENGINE_MD4], hex[ENGINE_CRC32]};
}

// Message lengths: every block edge and read edge, then random ones.
std::vector<size_t> message_lengths(std::mt19937_64 &rng)
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 130; n++)
        lengths.push_back(n);
    for (size_t base : {1024u, 2048u, 6400u, 12800u, 16384u, 19200u})
        for (size_t delta = 0; delta <= 130; delta += (delta < 3 || delta > 125 ? 1 : 61))
            for (size_t n : {base + delta, base - delta})
                lengths.push_back(n);
    for (size_t k = 1; k <= 64; k++)
        lengths.push_back(64 * k * 7);
    for (int i = 0; i < 2000; i++)
        lengths.push_back(static_cast<size_t>(rng() % 40000));
    return lengths;
}

std::string describe(uint64_t seed, size_t length, const std::vector<size_t> &pieces)
{
    std::ostringstream text;
    text << "seed " << seed << ", length " << length << ", split";
    for (size_t p : pieces)
        text << ' ' << p;
    return text.str();
}

ENGINE_SET_SUITE(Differential);

TEST_P(Differential, EnginesMatchOpenSslAndZlib)
{
    // QUILK_SEED repeats one run; by default a fixed seed keeps CI repeatable.
    const char *env = std::getenv("QUILK_SEED");
    uint64_t seed = env ? std::strtoull(env, nullptr, 10) : 20261215;
    std::mt19937_64 rng(seed);

    size_t messages = 0, splits = 0;
    for (size_t length : message_lengths(rng)) {
        std::string message = pattern_bytes(length, static_cast<uint32_t>(rng()));
        Digests expected = oracle_digests(message);
        messages++;
        for (int s = 0; s < 4; s++) {
            std::vector<size_t> pieces = random_pieces(length, rng);
            Digests got = quilk_split(message, pieces);
            splits++;
            std::string where = describe(seed, length, pieces);
            ASSERT_EQ(got.sha1, expected.sha1) << "SHA-1, " << where;
            ASSERT_EQ(got.md5, expected.md5) << "MD5, " << where;
            ASSERT_EQ(got.md4, expected.md4) << "MD4, " << where;
            ASSERT_EQ(got.crc32, expected.crc32) << "CRC-32, " << where;
        }
    }
    std::cout << messages << " messages in " << splits << " splits compared, seed " << seed << "\n";
}

TEST(ChaCha20, BlockMatchesOpenSsl)
{
    // The check's key is ChaCha20's stream: random keys, counters and nonces.
    std::mt19937_64 rng(20261231);
    for (int round = 0; round < 200; round++) {
        uint32_t key[8], nonce[3];
        for (uint32_t &word : key)
            word = static_cast<uint32_t>(rng());
        for (uint32_t &word : nonce)
            word = static_cast<uint32_t>(rng());
        const uint32_t counter = round < 2 ? 0xFFFFFFFFu * uint32_t(round) : static_cast<uint32_t>(rng());
        unsigned char got[64];
        chacha20_block(key, counter, nonce, got);
        EXPECT_EQ(bytes_hex(got, 64), oracle_chacha20_block(key, counter, nonce)) << "round " << round;
    }
}

// A message of length bytes, none of them NUL, that differ along it.
std::string long_message(size_t length)
{
    std::string message(length, 'q');
    for (size_t at = 0; at < length; at += 4099)
        message[at] = static_cast<char>('a' + at % 23);
    return message;
}

TEST(Sha1LongCalls, TheLongestCallWithABlockAlmostFull)
{
    if (!test_wrapper().empty())
        GTEST_SKIP() << "half a GiB under an emulator takes too long";
    // 504 bits held, then the longest whole-byte call a 32-bit count of bits
    // allows: 2^32 - 8 bits. Their sum does not fit in 32 bits.
    constexpr size_t held = 63, longest = (size_t(1) << 29) - 1;
    const std::string message = long_message(held + longest);
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.data());
    ShaContext context;
    sha_init(&context);
    sha_update(&context, bytes, held * 8);
    sha_update(&context, bytes + held, uint32_t(longest * 8));
    sha_final(&context);
    EXPECT_EQ(sha_hex(context.state), oracle_sha1(message));
}

TEST(Sha1LongCalls, AStringOver2To29Bytes)
{
    if (!test_wrapper().empty())
        GTEST_SKIP() << "half a GiB under an emulator takes too long";
    // More bytes than one call's 32-bit count of bits can hold.
    const std::string text = long_message((size_t(1) << 29) + 1);
    ShaDigest digest;
    sha_string(text.c_str(), &digest);
    EXPECT_EQ(sha_hex(digest.word), oracle_sha1(text));
}

} // namespace
