// The check (digest/check.h) beyond what every engine's tests cover: what
// its key does, by values worked out by hand, and that the key a run draws
// is its own.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>

#include "digest/check.h"
#include "passes/check_key.h"
#include "passes/pass_io.h"
#include "platform/os.h"
#include "tests/support/check_reference.h"
#include "tests/support/support.h"

namespace {

std::string check_of(const std::string &message)
{
    CheckContext context;
    check_init(&context);
    check_update(&context, reinterpret_cast<const unsigned char *>(message.data()), message.size());
    unsigned char out[CHECK_BYTES];
    check_final(out, &context);
    return bytes_hex(out, CHECK_BYTES);
}

// A key of zeros but r, little-endian in its last eight bytes.
void use_key_with_r(uint64_t r)
{
    unsigned char bytes[CHECK_KEY_BYTES] = {};
    for (int i = 0; i < 8; i++)
        bytes[CHECK_KEY_BYTES - 8 + size_t(i)] = static_cast<unsigned char>(r >> (8 * i));
    check_set_key(bytes);
}

std::string le_words(uint32_t a, uint32_t b)
{
    std::string s;
    for (uint32_t w : {a, b})
        for (int i = 0; i < 4; i++)
            s += static_cast<char>(w >> (8 * i));
    return s;
}

TEST(Check, WorkedExamplesUnderASimpleKey)
{
    // Key words 0, r = 1: each lane adds m0 * m1 for its one pair, the
    // sum is the two lanes' and the length is added last.
    use_key_with_r(1);
    EXPECT_EQ(check_of(""), std::string(32, '0'));
    EXPECT_EQ(check_of(le_words(2, 3)), std::string(30, '0') + "14");  // 6 + 6 + 8 bytes
    // r = 2: ((0 + 6) * 2 + 6) * 2 + 8 = 44.
    use_key_with_r(2);
    EXPECT_EQ(check_of(le_words(2, 3)), std::string(30, '0') + "2c");
    // The sum wraps at 2^127 - 1, where 2^127 is 1: with r = 2^63, the first
    // lane gives 6 * 2^63 = 3 * 2^64; the second (3 * 2^64 + 6) * 2^63 =
    // 3 * 2^127 + 3 * 2^64 = 3 + 3 * 2^64; then 8 more.
    use_key_with_r(uint64_t(1) << 63);
    EXPECT_EQ(check_of(le_words(2, 3)), "0000000000000003000000000000000b");
    use_test_check_key();
}

TEST(Check, AKeyOfZerosMissesWordsSwappedAndADrawnKeyDoesNot)
{
    // Why the key must be secret and drawn: with every key word 0, a pair's
    // product is the same whichever word comes first.
    const std::string a = le_words(0x01020304, 0xA0B0C0D0) + pattern_bytes(5000, 3);
    const std::string b = le_words(0xA0B0C0D0, 0x01020304) + pattern_bytes(5000, 3);
    use_key_with_r(0x9E3779B97F4A7C15);
    EXPECT_EQ(check_of(a), check_of(b));
    check_key_draw();
    EXPECT_NE(check_of(a), check_of(b));
    use_test_check_key();
}

TEST(Check, EachRunDrawsAKeyOfItsOwn)
{
    // A key that repeats, from run to run or in part, is one a writer could
    // aim a change past.
    check_key_draw();
    const CheckKey first = CHECK_KEY;
    check_key_draw();
    const CheckKey second = CHECK_KEY;
    int equal_words = 0, zero_words = 0;
    for (size_t i = 0; i < CHECK_NH_KEY_WORDS; i++) {
        equal_words += first.nh[i] == second.nh[i];
        zero_words += first.nh[i] == 0;
    }
    // Two random words agree, or one is 0, with a chance of 2^-32 each.
    EXPECT_LE(equal_words, 2);
    EXPECT_LE(zero_words, 2);
    EXPECT_NE(first.r, second.r);
    for (size_t i = 0; i < CHECK_CHUNK / 4; i++)
        ASSERT_EQ(second.nh_shifted[i], second.nh[i + 4]) << i;
    use_test_check_key();
}

TEST(CheckKey, ChaCha20BlockOfRfc8439)
{
    // RFC 8439, 2.3.2: the key 00 01 ... 1f, the counter 1, the nonce
    // 00:00:00:09:00:00:00:4a:00:00:00:00, as little-endian words.
    uint32_t key[8];
    for (uint32_t i = 0; i < 8; i++)
        key[i] = (4 * i) | (4 * i + 1) << 8 | (4 * i + 2) << 16 | (4 * i + 3) << 24;
    const uint32_t nonce[3] = {0x09000000, 0x4a000000, 0};
    unsigned char out[64];
    chacha20_block(key, 1, nonce, out);
    EXPECT_EQ(bytes_hex(out, 64), "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                                  "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

TEST(CheckKey, TheMixsKnownAnswers)
{
    // Worked out apart from this code, by a transcription of RFC 8439's
    // block function (checked against its 2.3.2 vector) and the mix as
    // check_key.h words it: the material absorbed 32 bytes at a time into a
    // key that starts at zeros (each piece XORed in, the key then the first
    // 32 bytes of its block 0 under the nonce of the material's length), the
    // last piece padded with 0x80 and zeros, a material of 32 bytes followed
    // by a piece of padding alone; then the key's stream from counter 1
    // under a nonce of zeros. The material's bytes are i * 29 + 1.
    struct Case {
        size_t length;
        const char *first, *last;  // the key's first 32 bytes and its last 16
    };
    const Case cases[] = {
        {0, "7623282e77212174daf3bcb15e02affc08086b7416fa58488ba4b2b826afe3b1", "e512d14ebfc3334d4f2cc585e80468b3"},
        {31, "ef89f66857e3b052c68eef4f7fb8cb6b12e5121fb939a3e0309bcd9735b569df", "bff6df38d0c3d8145f5d2988fae4d99c"},
        {32, "f911ccd72877e9ed68b56db6e1025bdb07955964375bbaeb4cf9affe0faa44ef", "33c42896978b30e72c9d3be0625a3d94"},
        {72, "7a45c9d8092d913fdc64b7e74fa8416cb0e2e286d531cf69fe14ed436fe5c919", "7b5dc60472238dca7938979e85c92f7e"},
    };
    for (const Case &c : cases) {
        unsigned char material[72];
        for (size_t i = 0; i < sizeof material; i++)
            material[i] = static_cast<unsigned char>(i * 29 + 1);
        unsigned char key[CHECK_KEY_BYTES];
        check_key_mix(material, c.length, key);
        EXPECT_EQ(bytes_hex(key, 32), c.first) << c.length << " bytes";
        EXPECT_EQ(bytes_hex(key + CHECK_KEY_BYTES - 16, 16), c.last) << c.length << " bytes";
    }
}

#if defined(__linux__)
TEST(CheckKey, TheMaterialIsEverySecretThenTheClockAndTwoAddresses)
{
    // Linux gives AT_RANDOM's 16 bytes and getrandom's 32: all of them are
    // mixed, the kernel's first, and the clock after them, not over them.
    const auto *at_random = reinterpret_cast<const unsigned char *>(getauxval(AT_RANDOM));
    ASSERT_NE(at_random, nullptr);
    unsigned char material[CHECK_KEY_MATERIAL_BYTES];
    const int64_t before = os_clock_ns();
    const size_t length = check_key_material(material);
    const int64_t after = os_clock_ns();
    ASSERT_EQ(length, 16 + 32 + CHECK_KEY_VARYING_BYTES);
    EXPECT_EQ(bytes_hex(material, 16), bytes_hex(at_random, 16));
    unsigned char again[CHECK_KEY_MATERIAL_BYTES];
    ASSERT_EQ(check_key_material(again), length);
    // getrandom's bytes, drawn anew (two draws of 32 agree by a chance of
    // 2^-256).
    EXPECT_NE(bytes_hex(material + 16, 32), bytes_hex(again + 16, 32));
    int64_t clock;
    std::memcpy(&clock, material + 48, sizeof clock);
    EXPECT_GE(clock, before);
    EXPECT_LE(clock, after);
    uint64_t stack, code;
    std::memcpy(&stack, material + 56, sizeof stack);
    std::memcpy(&code, material + 64, sizeof code);
    EXPECT_EQ(code, reinterpret_cast<uintptr_t>(&check_key_draw));
    EXPECT_NE(stack, 0u);
    EXPECT_NE(stack, code);
}
#endif

TEST(CheckKey, EachByteOfTheMaterialMovesTheWholeKey)
{
    // The material as check_key_draw lays it out: the secrets, then the
    // clock and two addresses. Under one frozen clock and one layout, the
    // key follows the secrets; a secret of zeros or the clock alone still
    // gives a key whose every part depends on the rest.
    unsigned char material[OS_SECRET_BYTES + 24] = {};
    for (size_t i = 0; i < sizeof material; i++)
        material[i] = static_cast<unsigned char>(i * 29 + 1);
    unsigned char base[CHECK_KEY_BYTES];
    check_key_mix(material, sizeof material, base);
    for (size_t at : {size_t(0), size_t(15), size_t(16), size_t(47), size_t(48), size_t(sizeof material - 1)}) {
        unsigned char changed[sizeof material];
        std::memcpy(changed, material, sizeof material);
        changed[at] ^= 1;
        unsigned char key[CHECK_KEY_BYTES];
        check_key_mix(changed, sizeof changed, key);
        // About half the bits of every 64 bytes differ.
        for (size_t block = 0; block < CHECK_KEY_BYTES; block += 64) {
            int differing = 0;
            for (size_t i = block; i < block + 64 && i < CHECK_KEY_BYTES; i++)
                differing += __builtin_popcount(unsigned(base[i] ^ key[i]));
            const int bits = int(8 * std::min<size_t>(64, CHECK_KEY_BYTES - block));
            EXPECT_GT(differing, bits / 4) << "byte " << at << ", key bytes from " << block;
            EXPECT_LT(differing, bits * 3 / 4) << "byte " << at << ", key bytes from " << block;
        }
    }
    // Material of zeros but for the clock: no word of the key is 0 more often
    // than chance allows, and words swapped change the check.
    unsigned char clock_only[24] = {0x40, 0x42, 0x0f};
    unsigned char key[CHECK_KEY_BYTES];
    check_key_mix(clock_only, sizeof clock_only, key);
    check_set_key(key);
    int zero_words = 0;
    for (size_t i = 0; i < CHECK_NH_KEY_WORDS; i++)
        zero_words += CHECK_KEY.nh[i] == 0;
    EXPECT_LE(zero_words, 2);
    const std::string a = le_words(0x01020304, 0xA0B0C0D0) + pattern_bytes(5000, 3);
    const std::string b = le_words(0xA0B0C0D0, 0x01020304) + pattern_bytes(5000, 3);
    EXPECT_NE(check_of(a), check_of(b));
    use_test_check_key();
}

TEST(Check, EveryLengthAndTrailingZerosChangeTheCheck)
{
    // The last block is filled with zeros for NH; the length tells them
    // from bytes of the message. Under the test key, against the reference.
    use_test_check_key();
    std::string previous;
    for (size_t n : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(4095), size_t(4096), size_t(4097), size_t(8191), size_t(8192), size_t(8193)}) {
        const std::string message(n, '\0');
        const std::string got = check_of(message);
        EXPECT_EQ(got, check_reference(CHECK_KEY, message)) << n;
        EXPECT_NE(got, previous) << n;
        previous = got;
    }
}

} // namespace
