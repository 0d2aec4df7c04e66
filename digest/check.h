// The check: a keyed universal hash of a pass's bytes, so that a later pass
// can tell whether it read what the first one read, whatever changed the
// file. Not a digest anyone sees; its key is drawn afresh for every run.
//
// Two levels, as in UMAC (RFC 4418) and VHASH:
//   1. NH over each chunk of CHECK_CHUNK bytes, twice, the second time
//      with the key shifted by 16 bytes (the Toeplitz construction): for
//      each 32-byte block and each pair of little-endian 32-bit words (m0,
//      m1) in it, a lane adds ((m0 + k0) mod 2^32) * ((m1 + k1) mod 2^32)
//      mod 2^64. A last chunk that is short ends with the zeros that fill
//      its last block.
//   2. A polynomial modulo p = 2^127 - 1 over the lanes' sums, two a chunk,
//      evaluated at a key r < 2^64, with the message's length in bytes
//      added last: for messages of equal length any difference survives
//      level 1 but with chance 2^-64; the polynomials of two different
//      messages then differ, in a term or in the length, and agree at r for
//      at most their degree of the 2^64 choices of r. Two messages of up
//      to 2^40 bytes (2^28 chunks, a degree of at most 2^29 + 2) that
//      differ get the same check with a chance of at most
//      2^-64 + (2^29 + 2) / 2^64 < 2^-34, however they were chosen, so long
//      as the key is not known.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/compress.h"

constexpr size_t CHECK_BLOCK = 32;
constexpr size_t CHECK_CHUNK = 4096;
constexpr size_t CHECK_BLOCKS_PER_CHUNK = CHECK_CHUNK / CHECK_BLOCK;
// The NH key: a chunk's words and the 16 bytes the second lane's shift
// reaches past them.
constexpr size_t CHECK_NH_KEY_WORDS = (CHECK_CHUNK + 16) / 4;
// What check_set_key takes: the NH key's words, then r, all little-endian.
constexpr size_t CHECK_KEY_BYTES = 4 * CHECK_NH_KEY_WORDS + 8;
constexpr size_t CHECK_BYTES = 16;

// The key in use, as the versions read it: the NH key, and again from its
// fifth word (the second lane's), so that a vector version loads both
// lanes' words from whole cache lines.
struct CheckKey {
    alignas(64) uint32_t nh[CHECK_NH_KEY_WORDS];
    alignas(64) uint32_t nh_shifted[CHECK_CHUNK / 4];
    uint64_t r;
};
extern CheckKey CHECK_KEY;
void check_set_key(const unsigned char bytes[CHECK_KEY_BYTES]);

// The compression's state (digest/compress.h), five words: the two NH lanes'
// sums of the chunk under way, low word first, then the index of the next
// block within its chunk (its low 7 bits; a version adds the blocks it ran
// and wraps at the chunk's end, though check_update never asks one to run
// past it).
enum : size_t { CHECK_LANE_A = 0, CHECK_LANE_B = 2, CHECK_BLOCK_INDEX = 4, CHECK_STATE_WORDS = 5 };

// A lane's sum in the state.
inline uint64_t check_lane(const uint32_t *state, size_t lane)
{
    return uint64_t(state[lane]) | uint64_t(state[lane + 1]) << 32;
}

// How every version ends: the sums of its blocks added to the lanes' (mod
// 2^64), and the index of the block after them.
inline void check_end_run(uint32_t *state, uint64_t a, uint64_t b, uint32_t index)
{
    const size_t lanes[2] = {CHECK_LANE_A, CHECK_LANE_B};
    const uint64_t sums[2] = {check_lane(state, CHECK_LANE_A) + a, check_lane(state, CHECK_LANE_B) + b};
    for (int l = 0; l < 2; l++) {
        state[lanes[l]] = static_cast<uint32_t>(sums[l]);
        state[lanes[l] + 1] = static_cast<uint32_t>(sums[l] >> 32);
    }
    state[CHECK_BLOCK_INDEX] = index;
}

struct CheckContext {
    uint32_t state[CHECK_STATE_WORDS];
    uint64_t sum[2];  // level 2's sum, below 2^127, high word first
    uint64_t length;  // bytes seen
    unsigned char buffer[CHECK_BLOCK];
};

void check_init(CheckContext *context);
void check_update(CheckContext *context, const unsigned char *input, size_t length);
// The check value, 16 bytes big-endian (below 2^127 - 1).
void check_final(unsigned char out[CHECK_BYTES], CheckContext *context);

// Every version of the NH level (digest/compress.h: 32-byte blocks).
void check_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks);
#if QUILK_ARCH_X86
void check_compress_avx2(uint32_t *state, const unsigned char *data, size_t blocks);
void check_compress_avx512(uint32_t *state, const unsigned char *data, size_t blocks);
#endif
#if QUILK_ARCH_ARM64
void check_compress_neon(uint32_t *state, const unsigned char *data, size_t blocks);
#endif

// A chunk's NH sums into the polynomial, and the lanes cleared for the
// next: what check_update does after a run that reaches its chunk's end.
void check_end_chunk(CheckContext *context);

// The version check_update runs: the portable one at the start; the choice
// among the versions moves it.
extern CompressFn CHECK_IN_USE;
