// MD5 (RFC 1321) and MD4 (RFC 1320) message digests.
//
// Both engines share one context layout and initialiser; lengths are in
// bytes. They do no input or output and allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/byte_order.h"
#include "digest/compress.h"

struct MdContext {
    uint32_t state[4];         // chaining values A, B, C, D
    uint32_t count[2];         // message length in bits mod 2^64, low word first
    unsigned char buffer[64];  // bytes of the current block not yet compressed
};

struct MdDigest {
    unsigned char bytes[16];
};

void md_init(MdContext *context);

// The update and final both engines run, with the engine's compression.
void md_update(MdContext *context, CompressFn compress, const unsigned char *input, uint32_t length);
// Whole blocks where they lie through a fused version and the check, the
// context at a block's boundary (nothing held).
void md_update_beside(MdContext *context, CheckContext *check, FusedFn fused, const unsigned char *input,
                      uint32_t blocks);
void md_final(MdDigest *digest, MdContext *context, CompressFn compress);

void md5_update(MdContext *context, const unsigned char *input, uint32_t length);
void md5_final(MdDigest *digest, MdContext *context);
void md4_update(MdContext *context, const unsigned char *input, uint32_t length);
void md4_final(MdDigest *digest, MdContext *context);

// Every version of each compression: whole 64-byte blocks, where they lie,
// into the four chaining words (digest/compress.h). The portable ones are
// the reference.
void md5_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks);
void md4_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks);
#if QUILK_ARCH_X86
void md5_compress_avx512(uint32_t *state, const unsigned char *data, size_t blocks);
void md4_compress_avx512(uint32_t *state, const unsigned char *data, size_t blocks);
// The portable ones fused with the check (digest/compress.h).
void md5_check_compress_avx2(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks);
void md4_check_compress_avx2(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks);
#endif

// The versions the updates and finals run: the portable ones at the start;
// the choice among the versions moves them.
extern CompressFn MD5_IN_USE;
extern CompressFn MD4_IN_USE;

// MD5's T[i] = floor(2^32 * abs(sin(i))), i = 1..64, in step order (RFC 1321
// section 3.4).
alignas(32) inline constexpr uint32_t MD5_T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// MD4's additive constants of rounds 2 and 3 (RFC 1320 section 3.4).
constexpr uint32_t MD4_ROUND_2 = 0x5a827999;  // floor(2^30 * sqrt(2))
constexpr uint32_t MD4_ROUND_3 = 0x6ed9eba1;  // floor(2^30 * sqrt(3))

// The byte routines are inline: md_decode runs on every block the
// compressions take, md_encode once a digest.

// Little-endian conversion between words and bytes; length is in bytes and
// a multiple of 4.
inline void md_encode(unsigned char *output, const uint32_t *input, uint32_t length)
{
    for (uint32_t j = 0; 4 * j < length; j++) {
        output[4 * j] = static_cast<unsigned char>(input[j]);
        output[4 * j + 1] = static_cast<unsigned char>(input[j] >> 8);
        output[4 * j + 2] = static_cast<unsigned char>(input[j] >> 16);
        output[4 * j + 3] = static_cast<unsigned char>(input[j] >> 24);
    }
}

inline void md_decode(uint32_t *output, const unsigned char *input, uint32_t length)
{
    for (uint32_t j = 0; 4 * j < length; j++)
        output[j] = load_le32(input + 4 * j);
}

// The value unchanged, but held in a register of its own: the compiler
// cannot reassociate the sums around it. Without GCC's or Clang's asm it is
// only the value.
inline uint32_t md_off_chain(uint32_t value)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(value));
#endif
    return value;
}

// A rotation left by s bits, 0 < s < 32, which compilers make one
// instruction. Not std::rotl: libc++ takes its count as unsigned and
// libstdc++ as int, so a count of either type warns on one of them.
inline uint32_t md_rotl(uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

inline void md_memcpy(unsigned char *output, const unsigned char *input, uint32_t length)
{
    for (uint32_t i = 0; i < length; i++)
        output[i] = input[i];
}

// Only the low 8 bits of value are used.
inline void md_memset(unsigned char *output, int value, uint32_t length)
{
    auto fill = static_cast<unsigned char>(value);
    uint32_t i = 0;
    for (; i + 4 <= length; i += 4) {
        output[i] = fill;
        output[i + 1] = fill;
        output[i + 2] = fill;
        output[i + 3] = fill;
    }
    for (; i < length; i++)
        output[i] = fill;
}

// The block loop both portable compressions run: each block decoded, the
// engine's rounds run on the chaining words, then what the block started
// from added back (RFC 1321 section 3.4, RFC 1320 section 3.4). Beside them
// a fused version runs beside(with, block) on each block, into what with
// holds (digest/compress.h); the plain loop runs nothing there. The rounds
// are a template argument, inlined into the loop with their steps all at
// once (flatten): inlined in two stages, MD4's steps came out in another
// order, 1.3% slower at -O3 on an AMD EPYC (family 0x19, model 0x1).
struct MdNothingBeside {
};
inline void md_nothing_beside(MdNothingBeside *, const unsigned char *)
{
}

template <void (*rounds)(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t x[16]),
          typename Beside = MdNothingBeside, void (*beside)(Beside *, const unsigned char *) = md_nothing_beside>
#if defined(__GNUC__)
__attribute__((flatten))
#endif
inline void md_compress_blocks(uint32_t state[4], const unsigned char *data, size_t blocks, Beside *with = nullptr)
{
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    for (; blocks != 0; blocks--, data += 64) {
        uint32_t x[16];
        md_decode(x, data, 64);
        beside(with, data);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        rounds(a, b, c, d, x);
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }

    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}
