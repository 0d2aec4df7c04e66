// SHA-1 engine: the context bookkeeping (block count, held bits, the
// final's padding block), once; the digests it leads to under each set of
// versions (Sha1Digests). The known answers, version by version, are in
// engine_versions_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "digest/sha1.h"
#include "tests/support/engine_sets.h"
#include "tests/support/support.h"

namespace {

// Feeds message in pieces whose sizes cycle through sizes (0 is an empty
// call).
std::string sha_split(const std::string &message, const std::vector<size_t> &sizes)
{
    // The sizes are bytes here, whereas sha_update takes its length in bits, so direct calls in
    // the tests below multiply by 8.
    return digest_in_pieces(ENGINE_SHA1, message, sizes);
}

ENGINE_SET_SUITE(Sha1Digests);

// The length 40 is in bits, five bytes, so the context holds a partial block when the empty call
// comes. Comparing the whole struct also catches a change to held bytes or counts that the digest
// might not show.
TEST(Sha1, EmptyUpdateLeavesContextUnchanged)
{
    ShaContext context;
    sha_init(&context);
    sha_update(&context, reinterpret_cast<const unsigned char *>("abcde"), 40);
    ShaContext before = context;
    sha_update(&context, nullptr, 0);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
}

// Looks at the buffer after the final, which still holds the padding block as words. The bytes 61
// 62 63 and the padding byte 80 read big-endian as 0x61626380, and word 15 is the message length
// in bits.
TEST(Sha1, FinalOfAbcLeavesPaddedBlockAndCounts)
{
    ShaContext context;
    sha_init(&context);
    sha_update(&context, reinterpret_cast<const unsigned char *>("abc"), 24);
    sha_final(&context);
    EXPECT_EQ(context.buffer[0], 0x61626380u);
    for (int i = 1; i < 15; i++)
        EXPECT_EQ(context.buffer[i], 0u) << "word " << i;
    EXPECT_EQ(context.buffer[15], 24u);
    // The final leaves the counts as the message made them: 24 held bits, and the padding block is
    // not counted as a message block.
    EXPECT_EQ(context.bit_count, 24u);
    EXPECT_EQ(context.blocks_lo, 0u);
}

// 156 calls of 6400 bytes give 15600 blocks and the last 1600 bytes give 25 more, so 15625 blocks
// are counted with nothing held before the final.
TEST_P(Sha1Digests, MillionAsCountBlocksBeforeFinal)
{
    std::string piece(6400, 'a');
    ShaContext context;
    sha_init(&context);
    for (int i = 0; i < 1000000 / 6400; i++)
        sha_update(&context, reinterpret_cast<const unsigned char *>(piece.data()), 51200);
    sha_update(&context, reinterpret_cast<const unsigned char *>(piece.data()), 1000000 % 6400 * 8);
    EXPECT_EQ(context.bit_count, 0u);
    EXPECT_EQ(context.blocks_lo, 15625u);
    sha_final(&context);
    EXPECT_EQ(sha_hex(context.state), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// A block that is exactly full must not wait for the final. If it did, bit_count would stay at 512
// and the padding could not start at word 0 of an empty buffer, as the last two checks expect.
TEST(Sha1, WholeBlockIsCompressedByUpdate)
{
    std::string block(64, 'a');
    ShaContext context;
    sha_init(&context);
    sha_update(&context, reinterpret_cast<const unsigned char *>(block.data()), 512);
    EXPECT_EQ(context.bit_count, 0u);
    EXPECT_EQ(context.blocks_lo, 1u);
    sha_final(&context);
    EXPECT_EQ(context.buffer[0], 0x80000000u);
    EXPECT_EQ(context.buffer[15], 512u);
}

TEST(Sha1, BlockCountCarriesIntoHighWord)
{
    // With nothing held, whole blocks may be compressed where they lie; with
    // a byte held, each block goes through the buffer. Both must carry.
    std::string block(65, 'x');
    for (uint32_t held : {0u, 1u}) {
        ShaContext context;
        sha_init(&context);
        sha_update(&context, reinterpret_cast<const unsigned char *>(block.data()), held * 8);
        // One block short of wrapping, so the single block completed by the next call must turn
        // blocks_lo to 0 and add 1 to blocks_hi. With one byte held, 65 bytes still complete just
        // one block.
        context.blocks_lo = 0xFFFFFFFF;
        sha_update(&context, reinterpret_cast<const unsigned char *>(block.data()), 512);
        EXPECT_EQ(context.blocks_lo, 0u) << held << " byte held";
        EXPECT_EQ(context.blocks_hi, 1u) << held << " byte held";
    }
}

// The length in words 14 and 15 is blocks times 512 plus the held bits, built from both count
// words. Setting the counts by hand reaches lengths too long to feed; the digest then means
// nothing, so only the length words are checked.
TEST(Sha1, LengthWordsCarryTheWholeBlockCount)
{
    ShaContext context;
    sha_init(&context);
    context.blocks_lo = 1u << 23;  // 2^32 bits so far
    sha_final(&context);
    EXPECT_EQ(context.buffer[14], 1u);
    EXPECT_EQ(context.buffer[15], 0u);

    sha_init(&context);
    context.blocks_hi = 3;
    context.blocks_lo = 0x12345678;
    sha_update(&context, reinterpret_cast<const unsigned char *>("ab"), 16);
    sha_final(&context);
    // Shifting the 64-bit block count left by 9 moves the top 9 bits of blocks_lo into the high
    // word: 1536 + 36 = 1572. The 16 held bits are added to the low word.
    EXPECT_EQ(context.buffer[14], (3u << 9) | (0x12345678u >> 23));
    EXPECT_EQ(context.buffer[15], (0x12345678u << 9) + 16);
}

// The final must overwrite whatever lies after the held bytes. With 55 held, the 0x80 byte and the
// 8 length bytes just fill the block; with 56 they no longer fit and a second block is needed.
// Sizes 1 and 3 end inside a word, 4 at a word's edge.
TEST_P(Sha1Digests, StaleBufferBytesDoNotMatter)
{
    for (size_t held : {0u, 1u, 3u, 4u, 55u, 56u, 63u}) {
        std::string message = pattern_bytes(128 + held, 7);
        ShaContext context;
        sha_init(&context);
        sha_update(&context, reinterpret_cast<const unsigned char *>(message.data()),
                   static_cast<uint32_t>(message.size() * 8));
        auto *bytes = reinterpret_cast<unsigned char *>(context.buffer);
        std::memset(bytes + held, 0xA5, 64 - held);
        sha_final(&context);
        EXPECT_EQ(sha_hex(context.state), sha_split(message, {1})) << held << " bytes held";
    }
}

// Pieces of 100 bytes leave partial blocks in both contexts between calls, so any state shared
// between them would mix the messages. The second message gets seven such pieces and then its last
// 77 bytes.
TEST_P(Sha1Digests, InterleavedContextsKeepTheirOwnMessages)
{
    std::string m1 = pattern_bytes(1000, 1), m2 = pattern_bytes(777, 2);
    ShaContext c1, c2;
    sha_init(&c1);
    sha_init(&c2);
    for (size_t at = 0; at < 1000; at += 100) {
        sha_update(&c1, reinterpret_cast<const unsigned char *>(m1.data() + at), 800);
        if (at < 700)
            sha_update(&c2, reinterpret_cast<const unsigned char *>(m2.data() + at), 800);
    }
    sha_update(&c2, reinterpret_cast<const unsigned char *>(m2.data() + 700), 77 * 8);
    sha_final(&c1);
    sha_final(&c2);
    EXPECT_EQ(sha_hex(c1.state), sha_split(m1, {1000}));
    EXPECT_EQ(sha_hex(c2.state), sha_split(m2, {777}));
}

// The engine works on big-endian words, so any byte swapping must be done on a copy and not in the
// caller's memory. 300 bytes give four whole blocks and a 44-byte tail, covering both paths.
TEST(Sha1, UpdateLeavesCallersBytesAlone)
{
    std::string message = pattern_bytes(300, 3);
    std::string copy = message;
    ShaContext context;
    sha_init(&context);
    sha_update(&context, reinterpret_cast<const unsigned char *>(message.data()), 300 * 8);
    EXPECT_EQ(message, copy);
}

TEST(Sha1, ByteReverseTouchesWholeWordsOnly)
{
    uint32_t words[3] = {0x01020304, 0x05060708, 0x0A0B0C0D};
    // The second argument counts bytes, and 9 / 4 gives two words. The later call with 3 gives
    // none, so words[0] stays as the first call left it.
    byte_reverse(words, 9);  // two words and a remainder that is ignored
    EXPECT_EQ(words[0], 0x04030201u);
    EXPECT_EQ(words[1], 0x08070605u);
    EXPECT_EQ(words[2], 0x0A0B0C0Du);
    byte_reverse(words, 3);
    EXPECT_EQ(words[0], 0x04030201u);
}

TEST_P(Sha1Digests, TransformCompressesTheBufferAsBigEndianWordsAndKeepsThem)
{
    // FIPS 180-1's abc: one block, padded by hand, as words.
    ShaContext context;
    sha_init(&context);
    // Words 1 to 14 are not set here, so the test relies on sha_init leaving them zero.
    context.buffer[0] = 0x61626380;
    context.buffer[15] = 24;
    sha_transform(&context);
    EXPECT_EQ(sha_hex(context.state), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(context.buffer[0], 0x61626380u);
    EXPECT_EQ(context.buffer[15], 24u);
}

} // namespace
