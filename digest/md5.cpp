// MD5 message digest (RFC 1321).
#include "digest/md.h"

#include <bit>

namespace {

// Each step waits for b, the word the step before has just computed; only
// the operations after b count. The step forms below keep them to the
// round function's own (two for F and I, one for G and H), one add, the
// rotate and the add of b. a + X[k] + T[i] is summed apart, off the chain,
// before b is there: kept in a register of its own, so that the compiler
// does not fold T[i] into the add on the chain as a three-operand address
// add, which takes two cycles on several cores.

// F(b,c,d) = (b AND c) OR (NOT b AND d), as d XOR (b AND (c XOR d)).
inline void md5_step_f(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a = b + md_rotl(md_off_chain(a + x + t) + (((c ^ d) & b) ^ d), s);
}

// G(b,c,d) = (b AND d) OR (c AND NOT d): the two terms share no bit, so the
// OR is an addition, and the term without b joins the sum off the chain.
inline void md5_step_g(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a = b + md_rotl(md_off_chain(a + x + t + (c & ~d)) + (b & d), s);
}

inline void md5_step_h(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a = b + md_rotl(md_off_chain(a + x + t) + (b ^ (c ^ d)), s);
}

// I(b,c,d) = c XOR (b OR NOT d), NOT d taken off the chain.
inline void md5_step_i(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    a = b + md_rotl(md_off_chain(a + x + t) + ((b | ~d) ^ c), s);
}

} // namespace

CompressFn MD5_IN_USE = md5_compress_portable;

// The constants are the RFC's T[i] = floor(2^32 * abs(sin(i))), i = 1..64.
void md5_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    for (; blocks != 0; blocks--, data += 64) {
        uint32_t x[16];
        md_decode(x, data, 64);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        md5_step_f(a, b, c, d, x[0], 0xd76aa478, 7);
        md5_step_f(d, a, b, c, x[1], 0xe8c7b756, 12);
        md5_step_f(c, d, a, b, x[2], 0x242070db, 17);
        md5_step_f(b, c, d, a, x[3], 0xc1bdceee, 22);
        md5_step_f(a, b, c, d, x[4], 0xf57c0faf, 7);
        md5_step_f(d, a, b, c, x[5], 0x4787c62a, 12);
        md5_step_f(c, d, a, b, x[6], 0xa8304613, 17);
        md5_step_f(b, c, d, a, x[7], 0xfd469501, 22);
        md5_step_f(a, b, c, d, x[8], 0x698098d8, 7);
        md5_step_f(d, a, b, c, x[9], 0x8b44f7af, 12);
        md5_step_f(c, d, a, b, x[10], 0xffff5bb1, 17);
        md5_step_f(b, c, d, a, x[11], 0x895cd7be, 22);
        md5_step_f(a, b, c, d, x[12], 0x6b901122, 7);
        md5_step_f(d, a, b, c, x[13], 0xfd987193, 12);
        md5_step_f(c, d, a, b, x[14], 0xa679438e, 17);
        md5_step_f(b, c, d, a, x[15], 0x49b40821, 22);

        md5_step_g(a, b, c, d, x[1], 0xf61e2562, 5);
        md5_step_g(d, a, b, c, x[6], 0xc040b340, 9);
        md5_step_g(c, d, a, b, x[11], 0x265e5a51, 14);
        md5_step_g(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        md5_step_g(a, b, c, d, x[5], 0xd62f105d, 5);
        md5_step_g(d, a, b, c, x[10], 0x02441453, 9);
        md5_step_g(c, d, a, b, x[15], 0xd8a1e681, 14);
        md5_step_g(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        md5_step_g(a, b, c, d, x[9], 0x21e1cde6, 5);
        md5_step_g(d, a, b, c, x[14], 0xc33707d6, 9);
        md5_step_g(c, d, a, b, x[3], 0xf4d50d87, 14);
        md5_step_g(b, c, d, a, x[8], 0x455a14ed, 20);
        md5_step_g(a, b, c, d, x[13], 0xa9e3e905, 5);
        md5_step_g(d, a, b, c, x[2], 0xfcefa3f8, 9);
        md5_step_g(c, d, a, b, x[7], 0x676f02d9, 14);
        md5_step_g(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        md5_step_h(a, b, c, d, x[5], 0xfffa3942, 4);
        md5_step_h(d, a, b, c, x[8], 0x8771f681, 11);
        md5_step_h(c, d, a, b, x[11], 0x6d9d6122, 16);
        md5_step_h(b, c, d, a, x[14], 0xfde5380c, 23);
        md5_step_h(a, b, c, d, x[1], 0xa4beea44, 4);
        md5_step_h(d, a, b, c, x[4], 0x4bdecfa9, 11);
        md5_step_h(c, d, a, b, x[7], 0xf6bb4b60, 16);
        md5_step_h(b, c, d, a, x[10], 0xbebfbc70, 23);
        md5_step_h(a, b, c, d, x[13], 0x289b7ec6, 4);
        md5_step_h(d, a, b, c, x[0], 0xeaa127fa, 11);
        md5_step_h(c, d, a, b, x[3], 0xd4ef3085, 16);
        md5_step_h(b, c, d, a, x[6], 0x04881d05, 23);
        md5_step_h(a, b, c, d, x[9], 0xd9d4d039, 4);
        md5_step_h(d, a, b, c, x[12], 0xe6db99e5, 11);
        md5_step_h(c, d, a, b, x[15], 0x1fa27cf8, 16);
        md5_step_h(b, c, d, a, x[2], 0xc4ac5665, 23);

        md5_step_i(a, b, c, d, x[0], 0xf4292244, 6);
        md5_step_i(d, a, b, c, x[7], 0x432aff97, 10);
        md5_step_i(c, d, a, b, x[14], 0xab9423a7, 15);
        md5_step_i(b, c, d, a, x[5], 0xfc93a039, 21);
        md5_step_i(a, b, c, d, x[12], 0x655b59c3, 6);
        md5_step_i(d, a, b, c, x[3], 0x8f0ccc92, 10);
        md5_step_i(c, d, a, b, x[10], 0xffeff47d, 15);
        md5_step_i(b, c, d, a, x[1], 0x85845dd1, 21);
        md5_step_i(a, b, c, d, x[8], 0x6fa87e4f, 6);
        md5_step_i(d, a, b, c, x[15], 0xfe2ce6e0, 10);
        md5_step_i(c, d, a, b, x[6], 0xa3014314, 15);
        md5_step_i(b, c, d, a, x[13], 0x4e0811a1, 21);
        md5_step_i(a, b, c, d, x[4], 0xf7537e82, 6);
        md5_step_i(d, a, b, c, x[11], 0xbd3af235, 10);
        md5_step_i(c, d, a, b, x[2], 0x2ad7d2bb, 15);
        md5_step_i(b, c, d, a, x[9], 0xeb86d391, 21);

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

void md5_update(MdContext *context, const unsigned char *input, uint32_t length)
{
    md_update(context, MD5_IN_USE, input, length);
}

void md5_final(MdDigest *digest, MdContext *context)
{
    md_final(digest, context, MD5_IN_USE);
}
