// MD5 (RFC 1321) and MD4 (RFC 1320) message digests.
//
// Both engines share one context layout and initialiser; lengths are in
// bytes. They do no input or output and allocate nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
#endif

// The versions the updates and finals run: the portable ones until others
// are chosen (versions/versions.h).
extern CompressFn MD5_IN_USE;
extern CompressFn MD4_IN_USE;

// The byte routines are inline: the compressions call them on every block.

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

// One plain load on a little-endian host, whatever the alignment.
inline uint32_t md_load(const unsigned char *p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word);
    return word;
}

inline void md_decode(uint32_t *output, const unsigned char *input, uint32_t length)
{
    for (uint32_t j = 0; 4 * j < length; j++)
        output[j] = md_load(input + 4 * j);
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
