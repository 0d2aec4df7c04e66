// SHA-1 compression with SSSE3, a version of sha_compress_portable
// (digest/compress.h) for processors without the SHA extensions. Compiled
// with -mssse3 and run only where the processor has it.
//
// The message schedule, W[t] + K(t), is computed four words at a time in
// vector registers, one block ahead, between the steps of the block before
// it, which run in general-purpose registers (Intel, "Improving the
// Performance of the Secure Hash Algorithm (SHA-1)", 2010). The schedule
// waits for nothing the steps make, so the steps' chain is all that is left.
#include <immintrin.h>

#include "digest/sha1.h"
#include "digest/sha1_vector_steps.h"

namespace {

inline __m128i rotl_words(__m128i x, int n)
{
    return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
}

// Group g of a block's schedule: W[4g..4g+3] into w[g], and with K added
// into wk.
inline __attribute__((always_inline)) void schedule_group(int g, const unsigned char *block, __m128i (&w)[20],
                                                          uint32_t *wk)
{
    if (g < 4) {
        // Reversing each word's bytes makes the standard's big-endian words.
        const __m128i reverse = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 16 * g)), reverse);
    } else if (g < 8) {
        // W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). The lane of
        // W[t+3] needs W[t], made in the same group: it is taken as 0, and
        // W[t]'s part, rotl1 of rotl1 of lane 0's sum, XORed in after.
        __m128i x = _mm_xor_si128(_mm_xor_si128(w[g - 4], _mm_alignr_epi8(w[g - 3], w[g - 4], 8)),
                                  _mm_xor_si128(w[g - 2], _mm_srli_si128(w[g - 1], 4)));
        w[g] = _mm_xor_si128(rotl_words(x, 1), rotl_words(_mm_slli_si128(x, 12), 2));
    } else {
        // From t = 32 on, W[t] = rotl2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32])
        // (the recurrence applied to itself): the four lanes are independent.
        w[g] = rotl_words(_mm_xor_si128(_mm_xor_si128(w[g - 8], w[g - 7]),
                                        _mm_xor_si128(w[g - 4], _mm_alignr_epi8(w[g - 1], w[g - 2], 8))),
                          2);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(wk + 4 * g),
                     _mm_add_epi32(w[g], _mm_set1_epi32(static_cast<int>(SHA_K[g / 5]))));
}

// The 80 steps of one block from wk, with the schedule of next into wk_next
// between them.
inline __attribute__((always_inline)) void steps_and_schedule(uint32_t *state, const uint32_t *wk,
                                                              const unsigned char *next, uint32_t *wk_next)
{
    __m128i w[20];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 4
    for (int r = 0; r < 4; r++) {
        const ShaRound round = sha_vector_round(r);
        const uint32_t *at = wk + 20 * r;
        sha_vector_four_steps(round, at, a, b, c, d, e);
        schedule_group(5 * r, next, w, wk_next);
        sha_vector_four_steps(round, at + 4, b, c, d, e, a);
        schedule_group(5 * r + 1, next, w, wk_next);
        sha_vector_four_steps(round, at + 8, c, d, e, a, b);
        schedule_group(5 * r + 2, next, w, wk_next);
        sha_vector_four_steps(round, at + 12, d, e, a, b, c);
        schedule_group(5 * r + 3, next, w, wk_next);
        sha_vector_four_steps(round, at + 16, e, a, b, c, d);
        schedule_group(5 * r + 4, next, w, wk_next);
    }
    sha_vector_add_state(state, a, b, c, d, e);
}

} // namespace

void sha_compress_ssse3(uint32_t *state, const unsigned char *data, size_t blocks)
{
    if (blocks == 0)
        return;
    uint32_t wk[2][80];
    __m128i w[20];
#pragma GCC unroll 20
    for (int g = 0; g < 20; g++)
        schedule_group(g, data, w, wk[0]);
    for (int cur = 0; blocks != 0; blocks--, data += 64, cur ^= 1) {
        // The last block makes its own schedule again, in place of a next
        // block's that is not there.
        const unsigned char *next = blocks > 1 ? data + 64 : data;
        steps_and_schedule(state, wk[cur], next, wk[cur ^ 1]);
    }
}
