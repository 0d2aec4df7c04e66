// MD4's steps and rounds (RFC 1320 section 3.4), for its portable
// compression and the versions that run it fused with the check. In an
// unnamed namespace: each file that includes them is built with its own
// instruction-set flags, and keeps its own copy.
#pragma once

#include "digest/md.h"

namespace {

// Each step waits for b, the word the step before has just computed; as in
// MD5 (md5_rounds.h), a + X[k] + constant is summed apart, off the chain.

// F(b,c,d) = (b AND c) OR (NOT b AND d), as d XOR (b AND (c XOR d)).
inline void md4_step_f(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
    a = md_rotl(md_off_chain(a + x) + (((c ^ d) & b) ^ d), s);
}

// G(b,c,d), the majority: (b AND (c XOR d)) and (c AND d) share no bit, so
// they may be added, and the term without b joins the sum off the chain.
inline void md4_step_g(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
    a = md_rotl(md_off_chain(a + x + MD4_ROUND_2 + (c & d)) + (b & (c ^ d)), s);
}

inline void md4_step_h(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s)
{
    a = md_rotl(md_off_chain(a + x + MD4_ROUND_3) + (b ^ (c ^ d)), s);
}

// The three rounds of 16 steps on one block (RFC 1320 section 3.4).
inline void md4_rounds(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t x[16])
{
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
}

} // namespace
