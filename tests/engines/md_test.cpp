// MD5 and MD4 engines: the 64-bit bit count and the context after a final,
// once; any split of a long message under each set of versions
// (MdDigests). The RFC suites, version by version, are in
// engine_versions_test.cpp.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "digest/md.h"
#include "tests/support/engine_sets.h"
#include "tests/support/known_answers.h"
#include "tests/support/support.h"

namespace {

struct MdEngine {
    const char *name;
    Engine id;
    void (*update)(MdContext *, const unsigned char *, uint32_t);
    void (*final)(MdDigest *, MdContext *);
};

const MdEngine engines[] = {
    {"MD5", ENGINE_MD5, md5_update, md5_final},
    {"MD4", ENGINE_MD4, md4_update, md4_final},
};

std::string digest_split(const MdEngine &engine, const std::string &message, const std::vector<size_t> &sizes)
{
    return digest_in_pieces(engine.id, message, sizes);
}

ENGINE_SET_SUITE(MdDigests);

TEST_P(MdDigests, LongMessagesAgreeAcrossSplits)
{
    // Whole blocks compressed in place and blocks completed in the buffer
    // must give the same result.
    for (const MdEngine &engine : engines)
        for (size_t length : {1000u, 1023u, 1024u, 1025u, 4096u + 17u}) {
            std::string message = pattern_bytes(length, static_cast<uint32_t>(length));
            std::string whole = digest_split(engine, message, {length});
            for (const std::vector<size_t> &sizes : known_answer_splits())
                EXPECT_EQ(digest_split(engine, message, sizes), whole) << engine.name << " length " << length;
        }
}

TEST(MdEngines, EmptyUpdateLeavesContextUnchanged)
{
    for (const MdEngine &engine : engines) {
        MdContext context;
        md_init(&context);
        engine.update(&context, reinterpret_cast<const unsigned char *>("abcde"), 5);
        MdContext before = context;
        engine.update(&context, nullptr, 0);
        EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0) << engine.name;
    }
}

TEST(MdEngines, FinalClearsTheContextAndInitStartsAfresh)
{
    for (const MdEngine &engine : engines) {
        MdContext context;
        MdDigest digest;
        md_init(&context);
        engine.update(&context, reinterpret_cast<const unsigned char *>("some bytes"), 10);
        engine.final(&digest, &context);
        MdContext zero;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0) << engine.name;

        // A used context, with stale bytes in its buffer, digests like a fresh one.
        std::memset(context.buffer, 0x5C, sizeof context.buffer);
        md_init(&context);
        engine.update(&context, reinterpret_cast<const unsigned char *>("abc"), 3);
        engine.final(&digest, &context);
        EXPECT_EQ(md_hex(digest), digest_split(engine, "abc", {3})) << engine.name;
    }
}

TEST(MdEngines, OneUpdateOverTwoToThe29BytesCountsItsHighBits)
{
    // 2^29 + 64 bytes in one call: its count of bits needs 33 bits. Zeros
    // from an anonymous mapping, which costs no memory until written.
    const size_t size = (size_t(1) << 29) + 64;
    void *mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    const auto *zeros = static_cast<const unsigned char *>(mapping);
    for (const MdEngine &engine : engines) {
        MdContext whole, pieces;
        md_init(&whole);
        md_init(&pieces);
        engine.update(&whole, zeros, static_cast<uint32_t>(size));
        EXPECT_EQ(whole.count[0], 512u) << engine.name;
        EXPECT_EQ(whole.count[1], 1u) << engine.name;
        engine.update(&pieces, zeros, uint32_t(1) << 28);
        engine.update(&pieces, zeros, static_cast<uint32_t>(size - (size_t(1) << 28)));
        MdDigest one, two;
        engine.final(&one, &whole);
        engine.final(&two, &pieces);
        EXPECT_EQ(md_hex(one), md_hex(two)) << engine.name;
    }
    munmap(mapping, size);
}

TEST(MdEngines, BitCountCarriesIntoHighWord)
{
    for (const MdEngine &engine : engines) {
        std::string block(64, 'x');
        MdContext context;
        md_init(&context);
        context.count[0] = 0xFFFFFE00;  // 64 more bytes wrap the low word
        engine.update(&context, reinterpret_cast<const unsigned char *>(block.data()), 64);
        EXPECT_EQ(context.count[0], 0u) << engine.name;
        EXPECT_EQ(context.count[1], 1u) << engine.name;

        context.count[0] = 0xFFFFFFF8;  // one byte waiting, one more wraps
        context.count[1] = 7;
        engine.update(&context, reinterpret_cast<const unsigned char *>("y"), 1);
        EXPECT_EQ(context.count[0], 0u) << engine.name;
        EXPECT_EQ(context.count[1], 8u) << engine.name;
    }
}

TEST(MdBytes, EncodeAndDecodeAreLittleEndian)
{
    const uint32_t words[2] = {0x04030201, 0xA0B0C0D0};
    unsigned char bytes[8];
    md_encode(bytes, words, 8);
    const unsigned char expected[8] = {1, 2, 3, 4, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);

    uint32_t back[2];
    md_decode(back, bytes, 8);
    EXPECT_EQ(back[0], words[0]);
    EXPECT_EQ(back[1], words[1]);
}

TEST(MdBytes, MemsetAndMemcpyTouchExactlyLengthBytes)
{
    for (uint32_t length = 0; length <= 9; length++) {
        unsigned char area[16];
        std::memset(area, 0xEE, sizeof area);
        md_memset(area + 1, 0x1234, length);  // only the low byte, 0x34, is used
        EXPECT_EQ(area[0], 0xEE);
        for (uint32_t i = 0; i < length; i++)
            EXPECT_EQ(area[1 + i], 0x34) << "length " << length << " byte " << i;
        EXPECT_EQ(area[1 + length], 0xEE) << "length " << length;

        unsigned char copy[16];
        std::memset(copy, 0xEE, sizeof copy);
        md_memcpy(copy, area + 1, length);
        EXPECT_EQ(std::memcmp(copy, area + 1, length), 0);
        EXPECT_EQ(copy[length], 0xEE) << "length " << length;
    }
}

} // namespace
