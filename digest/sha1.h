// SHA-1 message digest (FIPS 180-1).
//
// The engine takes message lengths in bits, in whole bytes (multiples of 8).
// It does no input or output and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/compress.h"

struct ShaContext {
    uint32_t bit_count;   // bits held in buffer and not yet compressed, 0..511
    uint32_t blocks_hi;   // 64-bit count of compressed 512-bit blocks
    uint32_t blocks_lo;
    uint32_t buffer[16];  // the block being filled
    uint32_t state[5];    // H0..H4; the digest after sha_final
};

// The digest as five numbers, H0 first (not the 20-byte big-endian form).
struct ShaDigest {
    uint32_t word[5];
};

void sha_init(ShaContext *context);
int sha_update(ShaContext *context, const unsigned char *data, uint32_t nbits);
int sha_final(ShaContext *context);
// Whole blocks where they lie through a fused version and the check, the
// context at a block's boundary (nothing held).
void sha_update_beside(ShaContext *context, CheckContext *check, FusedFn fused, const unsigned char *data,
                       uint32_t blocks);

// Compresses context->buffer, already turned into big-endian words, into
// context->state with the version in use.
void sha_transform(ShaContext *context);

// Every version of the compression: whole 64-byte blocks of message bytes,
// where they lie, into the five state words (digest/compress.h). The
// portable one is the reference.
void sha_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks);
#if QUILK_ARCH_X86
void sha_compress_ssse3(uint32_t *state, const unsigned char *data, size_t blocks);
void sha_compress_avx2(uint32_t *state, const unsigned char *data, size_t blocks);
void sha_compress_shani(uint32_t *state, const unsigned char *data, size_t blocks);
// Fused with the check (digest/compress.h).
void sha_check_compress_shani(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks);
#endif
#if QUILK_ARCH_ARM64
void sha_compress_armv8(uint32_t *state, const unsigned char *data, size_t blocks);
void sha_check_compress_armv8(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks);
#endif

// The version sha_update, sha_final and sha_transform run: the portable one
// at the start; the choice among the versions moves it.
extern CompressFn SHA1_IN_USE;

// H0 to H4 before the first block (FIPS 180-1 section 7).
inline constexpr uint32_t SHA_INITIAL[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// The additive constants of the four rounds of 20 steps (FIPS 180-1 section
// 5): floor(2^30 * sqrt(2)), sqrt(3), sqrt(5) and sqrt(10).
inline constexpr uint32_t SHA_K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// Reverses the byte order of each of the first byte_count / 4 words in
// place.
void byte_reverse(uint32_t *words, uint32_t byte_count);
