// SHA-1 message digest (FIPS 180-1).
//
// The engine takes message lengths in bits; every caller passes a whole
// number of bytes times 8. It does no input or output and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Compresses context->buffer, already turned into big-endian words, into
// context->state: with the x86 SHA extensions or the ARMv8 SHA-1
// instructions where the processor has them, otherwise with the portable
// code.
void sha_transform(ShaContext *context);

// The versions behind sha_transform, for the tests to reach directly. The
// portable one is the reference.
void sha_transform_portable(ShaContext *context);
#if QUILK_ARCH_X86
void sha_transform_shani(ShaContext *context);

// Compresses whole 64-byte blocks of message bytes where they lie, with the
// SHA extensions; sha_update uses it when no bytes are held in the buffer.
void sha_compress_blocks_shani(uint32_t state[5], const unsigned char *data, size_t blocks);
#endif
#if QUILK_ARCH_ARM64
// The same two with the ARMv8 SHA-1 instructions.
void sha_transform_armv8(ShaContext *context);
void sha_compress_blocks_armv8(uint32_t state[5], const unsigned char *data, size_t blocks);
#endif

// Reverses the byte order of each of the first count/4 words in place.
void byte_reverse(uint32_t *words, uint32_t count);
