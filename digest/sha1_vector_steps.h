// The 80 steps of the SHA-1 compression (FIPS 180-1) in general-purpose
// registers, for the versions that compute the message schedule in vector
// registers (sha1_ssse3.cpp, sha1_avx2.cpp): each step takes W[t] + K(t)
// already summed, so that the chain from one step's a to the next is a
// rotate and an add.
//
// Static: each file compiles its own copy with its own instruction-set
// flags (BMI2's RORX in the AVX2 version), so that the linker never gives
// one version the other's.
#pragma once

#include <bit>
#include <cstdint>

#include "digest/sha1.h"

enum ShaRound { SHA_CHOICE, SHA_PARITY, SHA_MAJORITY };

// One step; the callers rotate the names instead of moving a..e down, so
// only e (the new a) and b (the new c) change. Choice is (b AND c) plus
// (NOT b AND d): the two never share a bit, so the sum is the OR, and both
// terms wait for b alone (ANDN where BMI1 has it).
static inline __attribute__((always_inline)) void sha_vector_step(ShaRound round, uint32_t wk, uint32_t a,
                                                                  uint32_t &b, uint32_t c, uint32_t d,
                                                                  uint32_t &e)
{
    e += wk;
    if (round == SHA_CHOICE)
        e += (b & c) + (~b & d);
    else if (round == SHA_PARITY)
        e += b ^ c ^ d;
    else
        e += ((c ^ d) & b) ^ (c & d);
    e += std::rotl(a, 5);
    b = std::rotl(b, 30);
}

// Steps t to t + 3; after them b, c, d, e, a hold the a..e of step t + 4.
static inline __attribute__((always_inline)) void sha_vector_four_steps(ShaRound round, const uint32_t *wk,
                                                                        uint32_t &a, uint32_t &b,
                                                                        uint32_t &c, uint32_t &d,
                                                                        uint32_t &e)
{
    sha_vector_step(round, wk[0], a, b, c, d, e);
    sha_vector_step(round, wk[1], e, a, b, c, d);
    sha_vector_step(round, wk[2], d, e, a, b, c);
    sha_vector_step(round, wk[3], c, d, e, a, b);
}

// A block's steps done: a..e added into the chaining words.
static inline __attribute__((always_inline)) void sha_vector_add_state(uint32_t *state, uint32_t a, uint32_t b,
                                                                       uint32_t c, uint32_t d, uint32_t e)
{
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// The function of the 20 steps from 20 * r on.
static inline ShaRound sha_vector_round(int r)
{
    return r == 0 ? SHA_CHOICE : r == 2 ? SHA_MAJORITY : SHA_PARITY;
}

