// MD5 (RFC 1321) and MD4 (RFC 1320) message digests.
//
// Both engines share one context layout and initialiser; lengths are in
// bytes. They do no input or output and allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct MdContext {
    uint32_t state[4];         // chaining values A, B, C, D
    uint32_t count[2];         // message length in bits mod 2^64, low word first
    unsigned char buffer[64];  // bytes of the current block not yet compressed
};

struct MdDigest {
    unsigned char bytes[16];
};

void md_init(MdContext *context);

void md5_update(MdContext *context, const unsigned char *input, uint32_t length);
void md5_final(MdDigest *digest, MdContext *context);
void md5_transform(uint32_t state[4], const unsigned char block[64]);

void md4_update(MdContext *context, const unsigned char *input, uint32_t length);
void md4_final(MdDigest *digest, MdContext *context);
void md4_transform(uint32_t state[4], const unsigned char block[64]);

// md5_transform and md4_transform are the portable compressions, and the
// reference. md5_compress and md4_compress run whole blocks through the
// version chosen at start-up (digest/cpu_features.h).
void md5_compress(uint32_t state[4], const unsigned char *data, size_t blocks);
void md4_compress(uint32_t state[4], const unsigned char *data, size_t blocks);
#if QUILK_ARCH_X86
void md5_compress_avx512(uint32_t state[4], const unsigned char *data, size_t blocks);
void md4_compress_avx512(uint32_t state[4], const unsigned char *data, size_t blocks);
#endif

// The byte routines are inline: the compressions call them on every block,
// and a call into another file keeps the compiler from turning the decoding
// into plain loads.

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
        output[j] = uint32_t(input[4 * j]) | uint32_t(input[4 * j + 1]) << 8 |
                    uint32_t(input[4 * j + 2]) << 16 | uint32_t(input[4 * j + 3]) << 24;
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
