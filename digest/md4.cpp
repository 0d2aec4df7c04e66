// MD4 message digest (RFC 1320).
#include "digest/md.h"

#include <bit>

namespace {

const unsigned char MD_PADDING[64] = {0x80};

constexpr uint32_t MD4_ROUND_2 = 0x5a827999;  // floor(2^30 * sqrt(2))
constexpr uint32_t MD4_ROUND_3 = 0x6ed9eba1;  // floor(2^30 * sqrt(3))

// Each step waits for b, the word the step before has just computed; as in
// MD5 (md5.cpp), a + X[k] + constant is summed apart, off the chain.

// F(b,c,d) = (b AND c) OR (NOT b AND d), as d XOR (b AND (c XOR d)).
inline void md4_step_f(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
    a = md_rotl(md_apart(a + x) + (((c ^ d) & b) ^ d), s);
}

// G(b,c,d), the majority: (b AND (c XOR d)) and (c AND d) share no bit, so
// they may be added, and the term without b joins the sum off the chain.
inline void md4_step_g(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
    a = md_rotl(md_apart(a + x + MD4_ROUND_2 + (c & d)) + (b & (c ^ d)), s);
}

inline void md4_step_h(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
    a = md_rotl(md_apart(a + x + MD4_ROUND_3) + (b ^ (c ^ d)), s);
}

} // namespace

CompressFn MD4_IN_USE = md4_compress_portable;

void md4_transform(uint32_t state[4], const unsigned char block[64])
{
    md4_compress_portable(state, block, 1);
}

void md4_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    for (; blocks != 0; blocks--, data += 64) {
        uint32_t x[16];
        md_decode(x, data, 64);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        md4_step_f(a, b, c, d, x[0], 3);
        md4_step_f(d, a, b, c, x[1], 7);
        md4_step_f(c, d, a, b, x[2], 11);
        md4_step_f(b, c, d, a, x[3], 19);
        md4_step_f(a, b, c, d, x[4], 3);
        md4_step_f(d, a, b, c, x[5], 7);
        md4_step_f(c, d, a, b, x[6], 11);
        md4_step_f(b, c, d, a, x[7], 19);
        md4_step_f(a, b, c, d, x[8], 3);
        md4_step_f(d, a, b, c, x[9], 7);
        md4_step_f(c, d, a, b, x[10], 11);
        md4_step_f(b, c, d, a, x[11], 19);
        md4_step_f(a, b, c, d, x[12], 3);
        md4_step_f(d, a, b, c, x[13], 7);
        md4_step_f(c, d, a, b, x[14], 11);
        md4_step_f(b, c, d, a, x[15], 19);

        md4_step_g(a, b, c, d, x[0], 3);
        md4_step_g(d, a, b, c, x[4], 5);
        md4_step_g(c, d, a, b, x[8], 9);
        md4_step_g(b, c, d, a, x[12], 13);
        md4_step_g(a, b, c, d, x[1], 3);
        md4_step_g(d, a, b, c, x[5], 5);
        md4_step_g(c, d, a, b, x[9], 9);
        md4_step_g(b, c, d, a, x[13], 13);
        md4_step_g(a, b, c, d, x[2], 3);
        md4_step_g(d, a, b, c, x[6], 5);
        md4_step_g(c, d, a, b, x[10], 9);
        md4_step_g(b, c, d, a, x[14], 13);
        md4_step_g(a, b, c, d, x[3], 3);
        md4_step_g(d, a, b, c, x[7], 5);
        md4_step_g(c, d, a, b, x[11], 9);
        md4_step_g(b, c, d, a, x[15], 13);

        md4_step_h(a, b, c, d, x[0], 3);
        md4_step_h(d, a, b, c, x[8], 9);
        md4_step_h(c, d, a, b, x[4], 11);
        md4_step_h(b, c, d, a, x[12], 15);
        md4_step_h(a, b, c, d, x[2], 3);
        md4_step_h(d, a, b, c, x[10], 9);
        md4_step_h(c, d, a, b, x[6], 11);
        md4_step_h(b, c, d, a, x[14], 15);
        md4_step_h(a, b, c, d, x[1], 3);
        md4_step_h(d, a, b, c, x[9], 9);
        md4_step_h(c, d, a, b, x[5], 11);
        md4_step_h(b, c, d, a, x[13], 15);
        md4_step_h(a, b, c, d, x[3], 3);
        md4_step_h(d, a, b, c, x[11], 9);
        md4_step_h(c, d, a, b, x[7], 11);
        md4_step_h(b, c, d, a, x[15], 15);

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

void md4_update(MdContext *context, const unsigned char *input, uint32_t length)
{
    uint32_t index = (context->count[0] >> 3) & 0x3F;

    context->count[0] += length << 3;
    if (context->count[0] < (length << 3))
        context->count[1]++;
    context->count[1] += length >> 29;

    uint32_t part = 64 - index;
    uint32_t i = 0;
    if (index != 0 && length >= part) {
        md_memcpy(&context->buffer[index], input, part);
        MD4_IN_USE(context->state, context->buffer, 1);
        i = part;
        index = 0;
    }
    if (index == 0) {
        // Whole blocks of the caller's input are compressed where they lie,
        // all in one call.
        uint32_t blocks = (length - i) / 64;
        MD4_IN_USE(context->state, &input[i], blocks);
        i += 64 * blocks;
    }
    md_memcpy(&context->buffer[index], &input[i], length - i);
}

void md4_final(MdDigest *digest, MdContext *context)
{
    unsigned char bits[8];
    md_encode(bits, context->count, 8);

    // Pad to 56 bytes mod 64, then append the 64-bit length in bits.
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    uint32_t pad_length = index < 56 ? 56 - index : 120 - index;
    md4_update(context, MD_PADDING, pad_length);
    md4_update(context, bits, 8);

    md_encode(digest->bytes, context->state, 16);
    md_memset(reinterpret_cast<unsigned char *>(context), 0, sizeof *context);
}
