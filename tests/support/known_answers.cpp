/*
 * Holds the digests that an engine's output is compared with, and the piece sizes for feeding the
 * messages. The tables are function-local statics, so the first call builds them all, whichever
 * engine it asks for, and later calls return references to the same vectors. The SHA-1, MD5, MD4
 * and CRC-32 answers are literals, while the check's depend on a key and come from the reference.
 * Asking for any engine therefore also puts the test key in use.
 */
#include "tests/support/known_answers.h"

#include <cstdint>

#include "tests/support/check_reference.h"

namespace {

// These strings are built during static initialisation, so known_answers must not be called from
// another source file's static initialiser, which may run before them.
const std::string MILLION_A(1000000, 'a');
const std::string ALNUM = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string DIGITS_80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";

} // namespace

const std::vector<KnownAnswer> &known_answers(Engine engine)
{
    // Lengths at the block edge: 55 bytes fit one final block, 56 need two.
    static const std::vector<KnownAnswer> sha1 = {
        {"empty message", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"FIPS 180-1 A", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"FIPS 180-1 B (448 bits: two blocks in the final)",
         "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"FIPS 180-1 C", MILLION_A, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"55 x a (OpenSSL: one final block)", std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {"56 x a (OpenSSL: two final blocks)", std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {"63 x a (OpenSSL)", std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {"64 x a (OpenSSL: a whole block in update)", std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {"65 x a (OpenSSL)", std::string(65, 'a'), "11655326c708d70319be2610e8a57d9a5b959d3b"},
    };
    // The pad counts in the sources are the bytes between the message and its 8-byte length: 55 +
    // 1 + 8 = 64 fills one block, but 56 bytes leave no room for both, so 56 + 64 + 8 = 128 takes
    // two.
    static const std::vector<KnownAnswer> md5 = {
        {"RFC 1321 A.5 empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"RFC 1321 A.5 a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        {"RFC 1321 A.5 abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"RFC 1321 A.5 message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"RFC 1321 A.5 alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"RFC 1321 A.5 alphanumerics", ALNUM, "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"RFC 1321 A.5 digits", DIGITS_80, "57edf4a22be3c955ac49da2e2107b67a"},
        {"55 x a (OpenSSL: pad 1)", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {"56 x a (OpenSSL: pad 64)", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {"63 x a (OpenSSL: pad 57)", std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {"64 x a (OpenSSL: pad 56)", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {"65 x a (OpenSSL)", std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {"a million a (OpenSSL)", MILLION_A, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    static const std::vector<KnownAnswer> md4 = {
        {"RFC 1320 A.5 empty", "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"RFC 1320 A.5 a", "a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"RFC 1320 A.5 abc", "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"RFC 1320 A.5 message digest", "message digest", "d9130a8164549fe818874806e1c7014b"},
        {"RFC 1320 A.5 alphabet", "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"RFC 1320 A.5 alphanumerics", ALNUM, "043f8582f241db351ce627e153e7f0e4"},
        {"RFC 1320 A.5 digits", DIGITS_80, "e33b4ddc9c38f2199c3e7b164fcc0536"},
        {"55 x a (OpenSSL: pad 1)", std::string(55, 'a'), "c889c81dd86c4d2e025778944ea02881"},
        {"56 x a (OpenSSL: pad 64)", std::string(56, 'a'), "d5f9a9e9257077a5f08b0b92f348b0ad"},
        {"63 x a (OpenSSL: pad 57)", std::string(63, 'a'), "7ea3da77432d44c323671097d1348fc8"},
        {"64 x a (OpenSSL: pad 56)", std::string(64, 'a'), "52f5076fabd22680234a3fa9f9dc5732"},
        {"65 x a (OpenSSL)", std::string(65, 'a'), "330e377bf231f3cacfecc2c182fe7e5b"},
        {"a million a (OpenSSL)", MILLION_A, "bbce80cc6bb65e5c6745e30d4eeca9a4"},
    };
    static const std::vector<KnownAnswer> crc32 = {
        {"empty message", "", "00000000"},
        {"CRC-32 check value", "123456789", "cbf43926"},
        {"abc (zlib)", "abc", "352441c2"},
        {"a million a (zlib)", MILLION_A, "dc25bfbc"},
    };
    // Around the block (32 bytes) and the chunk (4096), and many chunks.
    use_test_check_key();
    // The key has to be in use before this initialiser reads CHECK_KEY. The answers are computed
    // once, but the call above is outside the static and runs every time, so a caller finds the
    // key that these answers belong to.
    static const std::vector<KnownAnswer> check = [] {
        std::vector<KnownAnswer> answers;
        // 8192 + 40 bytes are two whole chunks, one whole block and 8 bytes over; a million bytes
        // are 244 chunks and a last one of 576 bytes, exactly 18 blocks.
        for (std::string message : {std::string(), std::string("abc"), std::string(31, 'q'), std::string(32, 'q'),
                                    std::string(33, 'q'), std::string(4095, 'x'), std::string(4096, 'x'),
                                    std::string(4097, 'x'), std::string(8192 + 40, 'y'), MILLION_A})
            answers.push_back({"reference", message, check_reference(CHECK_KEY, message)});
        return answers;
    }();
    static const std::vector<KnownAnswer> none;
    // With no default, a compiler that warns about unhandled enumerators reports an engine added
    // without a table.
    switch (engine) {
    case ENGINE_SHA1: return sha1;
    case ENGINE_MD5: return md5;
    case ENGINE_MD4: return md4;
    case ENGINE_CRC32: return crc32;
    case ENGINE_CHECK: return check;
    case ENGINE_COUNT: break;
    }
    return none;
}

const std::vector<std::vector<size_t>> &known_answer_splits()
{
    // The sizes repeat until the message is used up, so each list needs at least one that is not
    // 0. {55, 9} completes a block on every second call, 55 + 9 = 64; {3, 61, 0, 64} reaches the
    // same edge, makes an empty call there and then gives a whole block at once.
    static const std::vector<std::vector<size_t>> splits = {
        {SIZE_MAX},             // one call
        {1},                    // a byte a call
        {0, 1},                 // empty calls between bytes
        {63}, {64}, {65},       // around a block
        {55, 9}, {3, 61, 0, 64}, {60, 1024}, {129, 0, 200}, {127, 129, 1000},
        {1024}, {1023, 1},      // the MD passes' pieces
        {6400}, {6399, 1},      // the SHA-1 pass's pieces
        {1023, 1, 6400},
        {100000},
    };
    return splits;
}
