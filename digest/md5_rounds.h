// MD5's steps and rounds (RFC 1321 section 3.4), for its portable
// compression and the versions that run it fused with the check. In an
// unnamed namespace: each file that includes them is built with its own
// instruction-set flags, and keeps its own copy.
#pragma once

#include "digest/md.h"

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

// The four rounds of 16 steps on one block (RFC 1321 section 3.4).
inline void md5_rounds(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t x[16])
{
    md5_step_f(a, b, c, d, x[0], MD5_T[0], 7);
    md5_step_f(d, a, b, c, x[1], MD5_T[1], 12);
    md5_step_f(c, d, a, b, x[2], MD5_T[2], 17);
    md5_step_f(b, c, d, a, x[3], MD5_T[3], 22);
    md5_step_f(a, b, c, d, x[4], MD5_T[4], 7);
    md5_step_f(d, a, b, c, x[5], MD5_T[5], 12);
    md5_step_f(c, d, a, b, x[6], MD5_T[6], 17);
    md5_step_f(b, c, d, a, x[7], MD5_T[7], 22);
    md5_step_f(a, b, c, d, x[8], MD5_T[8], 7);
    md5_step_f(d, a, b, c, x[9], MD5_T[9], 12);
    md5_step_f(c, d, a, b, x[10], MD5_T[10], 17);
    md5_step_f(b, c, d, a, x[11], MD5_T[11], 22);
    md5_step_f(a, b, c, d, x[12], MD5_T[12], 7);
    md5_step_f(d, a, b, c, x[13], MD5_T[13], 12);
    md5_step_f(c, d, a, b, x[14], MD5_T[14], 17);
    md5_step_f(b, c, d, a, x[15], MD5_T[15], 22);

    md5_step_g(a, b, c, d, x[1], MD5_T[16], 5);
    md5_step_g(d, a, b, c, x[6], MD5_T[17], 9);
    md5_step_g(c, d, a, b, x[11], MD5_T[18], 14);
    md5_step_g(b, c, d, a, x[0], MD5_T[19], 20);
    md5_step_g(a, b, c, d, x[5], MD5_T[20], 5);
    md5_step_g(d, a, b, c, x[10], MD5_T[21], 9);
    md5_step_g(c, d, a, b, x[15], MD5_T[22], 14);
    md5_step_g(b, c, d, a, x[4], MD5_T[23], 20);
    md5_step_g(a, b, c, d, x[9], MD5_T[24], 5);
    md5_step_g(d, a, b, c, x[14], MD5_T[25], 9);
    md5_step_g(c, d, a, b, x[3], MD5_T[26], 14);
    md5_step_g(b, c, d, a, x[8], MD5_T[27], 20);
    md5_step_g(a, b, c, d, x[13], MD5_T[28], 5);
    md5_step_g(d, a, b, c, x[2], MD5_T[29], 9);
    md5_step_g(c, d, a, b, x[7], MD5_T[30], 14);
    md5_step_g(b, c, d, a, x[12], MD5_T[31], 20);

    md5_step_h(a, b, c, d, x[5], MD5_T[32], 4);
    md5_step_h(d, a, b, c, x[8], MD5_T[33], 11);
    md5_step_h(c, d, a, b, x[11], MD5_T[34], 16);
    md5_step_h(b, c, d, a, x[14], MD5_T[35], 23);
    md5_step_h(a, b, c, d, x[1], MD5_T[36], 4);
    md5_step_h(d, a, b, c, x[4], MD5_T[37], 11);
    md5_step_h(c, d, a, b, x[7], MD5_T[38], 16);
    md5_step_h(b, c, d, a, x[10], MD5_T[39], 23);
    md5_step_h(a, b, c, d, x[13], MD5_T[40], 4);
    md5_step_h(d, a, b, c, x[0], MD5_T[41], 11);
    md5_step_h(c, d, a, b, x[3], MD5_T[42], 16);
    md5_step_h(b, c, d, a, x[6], MD5_T[43], 23);
    md5_step_h(a, b, c, d, x[9], MD5_T[44], 4);
    md5_step_h(d, a, b, c, x[12], MD5_T[45], 11);
    md5_step_h(c, d, a, b, x[15], MD5_T[46], 16);
    md5_step_h(b, c, d, a, x[2], MD5_T[47], 23);

    md5_step_i(a, b, c, d, x[0], MD5_T[48], 6);
    md5_step_i(d, a, b, c, x[7], MD5_T[49], 10);
    md5_step_i(c, d, a, b, x[14], MD5_T[50], 15);
    md5_step_i(b, c, d, a, x[5], MD5_T[51], 21);
    md5_step_i(a, b, c, d, x[12], MD5_T[52], 6);
    md5_step_i(d, a, b, c, x[3], MD5_T[53], 10);
    md5_step_i(c, d, a, b, x[10], MD5_T[54], 15);
    md5_step_i(b, c, d, a, x[1], MD5_T[55], 21);
    md5_step_i(a, b, c, d, x[8], MD5_T[56], 6);
    md5_step_i(d, a, b, c, x[15], MD5_T[57], 10);
    md5_step_i(c, d, a, b, x[6], MD5_T[58], 15);
    md5_step_i(b, c, d, a, x[13], MD5_T[59], 21);
    md5_step_i(a, b, c, d, x[4], MD5_T[60], 6);
    md5_step_i(d, a, b, c, x[11], MD5_T[61], 10);
    md5_step_i(c, d, a, b, x[2], MD5_T[62], 15);
    md5_step_i(b, c, d, a, x[9], MD5_T[63], 21);
}

} // namespace
