// MD5 (RFC 1321) and MD4 (RFC 1320) message digests.
//
// Both engines share one context layout and initialiser; lengths are in
// bytes. They do no input or output and allocate nothing.
#pragma once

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

// Little-endian conversion between words and bytes; length is in bytes and
// a multiple of 4.
void md_encode(unsigned char *output, const uint32_t *input, uint32_t length);
void md_decode(uint32_t *output, const unsigned char *input, uint32_t length);

void md_memcpy(unsigned char *output, const unsigned char *input, uint32_t length);
void md_memset(unsigned char *output, int value, uint32_t length);
