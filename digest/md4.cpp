// MD4 message digest (RFC 1320).
#include "digest/md.h"

#include <bit>

#include "digest/cpu_features.h"

namespace {

const unsigned char MD_PADDING[64] = {0x80};

constexpr uint32_t MD4_ROUND_2 = 0x5a827999;  // floor(2^30 * sqrt(2))
constexpr uint32_t MD4_ROUND_3 = 0x6ed9eba1;  // floor(2^30 * sqrt(3))

// Round functions of RFC 1320 section 3.4, in forms that give the same bits
// but use x, the word the step before has just computed, as late as
// possible: every operation after it is on the critical path.
inline uint32_t md4_f(uint32_t x, uint32_t y, uint32_t z) { return ((y ^ z) & x) ^ z; }
inline uint32_t md4_h(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y ^ z); }

// a = (a + F(b,c,d) + X[k] + constant) <<< s, the terms that are ready early
// summed first.
inline void md4_step(uint32_t f, uint32_t &a, uint32_t x, int s)
{
    a = std::rotl((a + x) + f, s);
}

// The same for G(b,c,d), the majority: (b AND (c XOR d)) and (c AND d) share
// no bit, so they may be added, and the term without b is added first.
inline void md4_step_g(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
    a = std::rotl((a + x + (c & d)) + (b & (c ^ d)), s);
}

} // namespace

void md4_transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    md_decode(x, block, 64);

    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    md4_step(md4_f(b, c, d), a, x[0], 3);
    md4_step(md4_f(a, b, c), d, x[1], 7);
    md4_step(md4_f(d, a, b), c, x[2], 11);
    md4_step(md4_f(c, d, a), b, x[3], 19);
    md4_step(md4_f(b, c, d), a, x[4], 3);
    md4_step(md4_f(a, b, c), d, x[5], 7);
    md4_step(md4_f(d, a, b), c, x[6], 11);
    md4_step(md4_f(c, d, a), b, x[7], 19);
    md4_step(md4_f(b, c, d), a, x[8], 3);
    md4_step(md4_f(a, b, c), d, x[9], 7);
    md4_step(md4_f(d, a, b), c, x[10], 11);
    md4_step(md4_f(c, d, a), b, x[11], 19);
    md4_step(md4_f(b, c, d), a, x[12], 3);
    md4_step(md4_f(a, b, c), d, x[13], 7);
    md4_step(md4_f(d, a, b), c, x[14], 11);
    md4_step(md4_f(c, d, a), b, x[15], 19);

    md4_step_g(a, b, c, d, x[0] + MD4_ROUND_2, 3);
    md4_step_g(d, a, b, c, x[4] + MD4_ROUND_2, 5);
    md4_step_g(c, d, a, b, x[8] + MD4_ROUND_2, 9);
    md4_step_g(b, c, d, a, x[12] + MD4_ROUND_2, 13);
    md4_step_g(a, b, c, d, x[1] + MD4_ROUND_2, 3);
    md4_step_g(d, a, b, c, x[5] + MD4_ROUND_2, 5);
    md4_step_g(c, d, a, b, x[9] + MD4_ROUND_2, 9);
    md4_step_g(b, c, d, a, x[13] + MD4_ROUND_2, 13);
    md4_step_g(a, b, c, d, x[2] + MD4_ROUND_2, 3);
    md4_step_g(d, a, b, c, x[6] + MD4_ROUND_2, 5);
    md4_step_g(c, d, a, b, x[10] + MD4_ROUND_2, 9);
    md4_step_g(b, c, d, a, x[14] + MD4_ROUND_2, 13);
    md4_step_g(a, b, c, d, x[3] + MD4_ROUND_2, 3);
    md4_step_g(d, a, b, c, x[7] + MD4_ROUND_2, 5);
    md4_step_g(c, d, a, b, x[11] + MD4_ROUND_2, 9);
    md4_step_g(b, c, d, a, x[15] + MD4_ROUND_2, 13);

    md4_step(md4_h(b, c, d), a, x[0] + MD4_ROUND_3, 3);
    md4_step(md4_h(a, b, c), d, x[8] + MD4_ROUND_3, 9);
    md4_step(md4_h(d, a, b), c, x[4] + MD4_ROUND_3, 11);
    md4_step(md4_h(c, d, a), b, x[12] + MD4_ROUND_3, 15);
    md4_step(md4_h(b, c, d), a, x[2] + MD4_ROUND_3, 3);
    md4_step(md4_h(a, b, c), d, x[10] + MD4_ROUND_3, 9);
    md4_step(md4_h(d, a, b), c, x[6] + MD4_ROUND_3, 11);
    md4_step(md4_h(c, d, a), b, x[14] + MD4_ROUND_3, 15);
    md4_step(md4_h(b, c, d), a, x[1] + MD4_ROUND_3, 3);
    md4_step(md4_h(a, b, c), d, x[9] + MD4_ROUND_3, 9);
    md4_step(md4_h(d, a, b), c, x[5] + MD4_ROUND_3, 11);
    md4_step(md4_h(c, d, a), b, x[13] + MD4_ROUND_3, 15);
    md4_step(md4_h(b, c, d), a, x[3] + MD4_ROUND_3, 3);
    md4_step(md4_h(a, b, c), d, x[11] + MD4_ROUND_3, 9);
    md4_step(md4_h(d, a, b), c, x[7] + MD4_ROUND_3, 11);
    md4_step(md4_h(c, d, a), b, x[15] + MD4_ROUND_3, 15);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;

    md_memset(reinterpret_cast<unsigned char *>(x), 0, sizeof x);
}

void md4_compress(uint32_t state[4], const unsigned char *data, size_t blocks)
{
#if QUILK_ARCH_X86
    if (ENGINE_CHOICE.md4_avx512) {
        md4_compress_avx512(state, data, blocks);
        return;
    }
#endif
    for (; blocks != 0; blocks--, data += 64)
        md4_transform(state, data);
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
        md4_compress(context->state, context->buffer, 1);
        i = part;
        index = 0;
    }
    if (index == 0) {
        // Whole blocks of the caller's input are compressed where they lie,
        // all in one call.
        uint32_t blocks = (length - i) / 64;
        md4_compress(context->state, &input[i], blocks);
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
