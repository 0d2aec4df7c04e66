// MD5 and MD4 engines: the RFC suites, any split of the message, the 64-bit
// bit count, and the context after a final.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "digest/md.h"
#include "tests/support.h"

namespace {

// Lets one test body run over both engines. The update takes its length in bytes, and the final
// takes the digest before the context.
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

// One row serves both engines: the same message with its digest under each. The source text is
// printed when a check fails.
struct KnownAnswer {
    const char *source;
    std::string message;
    const char *md5;
    const char *md4;
};

const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string digits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

// The table is built on the first call and then shared by reference, so the loops over engines and
// splits do not rebuild its strings.
const std::vector<KnownAnswer> &known_answers()
{
    // The suites of RFC 1321 A.5 and RFC 1320 A.5, then lengths at the block
    // edge (digests from OpenSSL).
    static const std::vector<KnownAnswer> table = {
        {"RFC A.5 empty", "", "d41d8cd98f00b204e9800998ecf8427e", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"RFC A.5 a", "a", "0cc175b9c0f1b6a831c399e269772661", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"RFC A.5 abc", "abc", "900150983cd24fb0d6963f7d28e17f72", "a448017aaf21d8525fc10ae87aa6729d"},
        {"RFC A.5 message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0",
         "d9130a8164549fe818874806e1c7014b"},
        {"RFC A.5 alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
         "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"RFC A.5 alphanumerics", alnum, "d174ab98d277d9f5a5611c2c9f419d9f", "043f8582f241db351ce627e153e7f0e4"},
        {"RFC A.5 digits", digits80, "57edf4a22be3c955ac49da2e2107b67a", "e33b4ddc9c38f2199c3e7b164fcc0536"},
        {"55 x a (pad 1)", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65",
         "c889c81dd86c4d2e025778944ea02881"},
        {"56 x a (pad 64)", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218",
         "d5f9a9e9257077a5f08b0b92f348b0ad"},
        {"63 x a (pad 57)", std::string(63, 'a'), "b06521f39153d618550606be297466d5",
         "7ea3da77432d44c323671097d1348fc8"},
        {"64 x a (pad 56)", std::string(64, 'a'), "014842d480b571495a4a0363793f7367",
         "52f5076fabd22680234a3fa9f9dc5732"},
        {"65 x a", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435", "330e377bf231f3cacfecc2c182fe7e5b"},
    };
    return table;
}

std::string digest_split(const MdEngine &engine, const std::string &message, const std::vector<size_t> &sizes)
{
    return digest_in_pieces(engine.id, message, sizes);
}

// Piece sizes in bytes, repeated in a cycle until the message ends. 100000 exceeds each message
// here and so feeds it whole; {0, 1} puts an empty call before each byte; {3, 61, 0, 64} fills a
// block exactly and then passes one whole; {60, 1024} completes a held block with 4 bytes, takes
// 15 blocks and leaves 60 bytes held.
const std::vector<std::vector<size_t>> split_patterns = {
    {100000}, {1}, {0, 1}, {63}, {64}, {65}, {60, 1024}, {3, 61, 0, 64}, {1024}, {1023, 1}, {129, 0, 200},
};

// The expected column is chosen by comparing the update pointer, so a row added to engines that is
// not MD5 is checked against the MD4 digests.
TEST(MdEngines, KnownAnswersInEverySplit)
{
    for (const MdEngine &engine : engines)
        for (const KnownAnswer &k : known_answers())
            for (const std::vector<size_t> &sizes : split_patterns)
                EXPECT_EQ(digest_split(engine, k.message, sizes), engine.update == md5_update ? k.md5 : k.md4)
                    << engine.name << " " << k.source << ", first piece " << sizes[0];
}

// There are no known answers here: the digest of a single piece is the yardstick for the other
// splits. The lengths lie on and beside a multiple of 64, and 4096 + 17 leaves 17 bytes over after
// 64 blocks.
TEST(MdEngines, LongMessagesAgreeAcrossSplits)
{
    // Whole blocks compressed in place and blocks completed in the buffer
    // must give the same result.
    for (const MdEngine &engine : engines)
        for (size_t length : {1000u, 1023u, 1024u, 1025u, 4096u + 17u}) {
            std::string message = pattern_bytes(length, static_cast<uint32_t>(length));
            std::string whole = digest_split(engine, message, {length});
            for (const std::vector<size_t> &sizes : split_patterns)
                EXPECT_EQ(digest_split(engine, message, sizes), whole) << engine.name << " length " << length;
        }
}

// Five bytes are held when the empty call comes, and the whole struct is compared, so a change to
// the buffer or the bit count fails even if the digest would come out right.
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

// Two promises: the final wipes the state, the counts and the buffer, and md_init makes a used
// context ready again. The buffer is dirtied between them, so leftover bytes reaching the second
// digest would show as a mismatch with a fresh one.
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
    // The pages are read-only, so an engine that wrote to its input would crash here.
    void *mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    const auto *zeros = static_cast<const unsigned char *>(mapping);
    for (const MdEngine &engine : engines) {
        MdContext whole, pieces;
        md_init(&whole);
        md_init(&pieces);
        // The size still fits in 32 bits, but times 8 it is 2^32 + 512. The low count word must be
        // 512 and the high word 1, which needs the top bits of the length added to the high word.
        engine.update(&whole, zeros, static_cast<uint32_t>(size));
        EXPECT_EQ(whole.count[0], 512u) << engine.name;
        EXPECT_EQ(whole.count[1], 1u) << engine.name;
        // The same message in two calls, of 2^31 and 2^31 + 512 bits. Neither overflows 32 bits
        // alone, so here the high word comes from the carry of the addition. Both calls may start
        // at the same address because all the bytes are zero.
        engine.update(&pieces, zeros, uint32_t(1) << 28);
        engine.update(&pieces, zeros, static_cast<uint32_t>(size - (size_t(1) << 28)));
        MdDigest one, two;
        engine.final(&one, &whole);
        engine.final(&two, &pieces);
        EXPECT_EQ(md_hex(one), md_hex(two)) << engine.name;
    }
    munmap(mapping, size);
}

// Sets the count by hand to test the carry without feeding half a gigabyte. The digests are not
// looked at, since the count no longer matches the bytes fed.
TEST(MdEngines, BitCountCarriesIntoHighWord)
{
    for (const MdEngine &engine : engines) {
        std::string block(64, 'x');
        MdContext context;
        md_init(&context);
        // 0xFFFFFE00 is 512 below 2^32 and a multiple of 512, so it stands for whole blocks with
        // nothing held.
        context.count[0] = 0xFFFFFE00;  // 64 more bytes wrap the low word
        engine.update(&context, reinterpret_cast<const unsigned char *>(block.data()), 64);
        EXPECT_EQ(context.count[0], 0u) << engine.name;
        EXPECT_EQ(context.count[1], 1u) << engine.name;

        context.count[0] = 0xFFFFFFF8;  // one byte waiting, one more wraps
        // A high word that is not zero shows that the carry is added to it, 7 to 8, and does not
        // just set it to 1.
        context.count[1] = 7;
        engine.update(&context, reinterpret_cast<const unsigned char *>("y"), 1);
        EXPECT_EQ(context.count[0], 0u) << engine.name;
        EXPECT_EQ(context.count[1], 8u) << engine.name;
    }
}

// Lengths are bytes, so 8 covers two words. The lowest byte of a word goes first: 0xA0B0C0D0
// becomes D0 C0 B0 A0, and decoding must restore the same words.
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

// Lengths 0 to 9 cover the empty call, parts of a word and sizes just past two words. The filled
// area starts at index 1, so there is a guard byte of 0xEE on both sides, and the last guard, at
// index 10, is still inside the 16 bytes.
TEST(MdBytes, MemsetAndMemcpyTouchExactlyLengthBytes)
{
    for (uint32_t length = 0; length <= 9; length++) {
        unsigned char area[16];
        std::memset(area, 0xEE, sizeof area);
        md_memset(area + 1, 0x1234, length);  // only the low byte, 0x34, is used
        EXPECT_EQ(area[0], 0xEE);
        for (uint32_t i = 0; i < length; i++)
            EXPECT_EQ(area[1 + i], 0x34) << "length " << length << " byte " << i;
        // With length 0 this is the first byte of the area, which must then be untouched.
        EXPECT_EQ(area[1 + length], 0xEE) << "length " << length;

        unsigned char copy[16];
        std::memset(copy, 0xEE, sizeof copy);
        md_memcpy(copy, area + 1, length);
        EXPECT_EQ(std::memcmp(copy, area + 1, length), 0);
        EXPECT_EQ(copy[length], 0xEE) << "length " << length;
    }
}

} // namespace
