// SHA-1 compression with AVX2 and BMI2, a version of sha_compress_portable
// (digest/compress.h) for processors without the SHA extensions. Compiled
// with -mavx2 -mbmi -mbmi2 and run only where the processor has them.
//
// As the SSSE3 version (sha1_ssse3.cpp), with two blocks' schedules in one
// 256-bit register, a block in each 128-bit half, made a pair of blocks
// ahead, and the steps' rotates and choice in RORX and ANDN.
#include <immintrin.h>

#include "digest/sha1.h"
#include "digest/sha1_vector_steps.h"

namespace {

inline __m256i rotl_words(__m256i x, int n)
{
    return _mm256_or_si256(_mm256_slli_epi32(x, n), _mm256_srli_epi32(x, 32 - n));
}

// Group g of two blocks' schedules: W[4g..4g+3] into w[g], and with K
// added into the blocks' wk. The shifts and byte moves act within each
// 128-bit half, so each half follows the SSSE3 version's steps for its own
// block.
inline __attribute__((always_inline)) void schedule_group(int g, const unsigned char *first,
                                                          const unsigned char *second, __m256i (&w)[20],
                                                          uint32_t (&wk)[2][80])
{
    if (g < 4) {
        const __m256i reverse = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13,
                                                14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + 16 * g));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second + 16 * g));
        w[g] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), reverse);
    } else if (g < 8) {
        __m256i x = _mm256_xor_si256(_mm256_xor_si256(w[g - 4], _mm256_alignr_epi8(w[g - 3], w[g - 4], 8)),
                                     _mm256_xor_si256(w[g - 2], _mm256_srli_si256(w[g - 1], 4)));
        w[g] = _mm256_xor_si256(rotl_words(x, 1), rotl_words(_mm256_slli_si256(x, 12), 2));
    } else {
        w[g] = rotl_words(_mm256_xor_si256(_mm256_xor_si256(w[g - 8], w[g - 7]),
                                           _mm256_xor_si256(w[g - 4], _mm256_alignr_epi8(w[g - 1], w[g - 2], 8))),
                          2);
    }
    __m256i sum = _mm256_add_epi32(w[g], _mm256_set1_epi32(static_cast<int>(SHA_K[g / 5])));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(wk[0] + 4 * g), _mm256_castsi256_si128(sum));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(wk[1] + 4 * g), _mm256_extracti128_si256(sum, 1));
}

// The 80 steps of one block from wk, with schedule groups from 10 * half
// to 10 * half + 9 of the next pair (first, second) between them.
inline __attribute__((always_inline)) void steps_and_schedule(uint32_t *state, const uint32_t *wk, int half,
                                                              const unsigned char *first,
                                                              const unsigned char *second, __m256i (&w)[20],
                                                              uint32_t (&wk_next)[2][80])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 4
    for (int r = 0; r < 4; r++) {
        const ShaRound round = sha_vector_round(r);
        const uint32_t *at = wk + 20 * r;
        const int g = 10 * half + (5 * r + 1) / 2;
        sha_vector_four_steps(round, at, a, b, c, d, e);
        schedule_group(g, first, second, w, wk_next);
        sha_vector_four_steps(round, at + 4, b, c, d, e, a);
        sha_vector_four_steps(round, at + 8, c, d, e, a, b);
        schedule_group(g + 1, first, second, w, wk_next);
        sha_vector_four_steps(round, at + 12, d, e, a, b, c);
        if (r % 2 == 0)
            schedule_group(g + 2, first, second, w, wk_next);
        sha_vector_four_steps(round, at + 16, e, a, b, c, d);
    }
    sha_vector_add_state(state, a, b, c, d, e);
}

} // namespace

void sha_compress_avx2(uint32_t *state, const unsigned char *data, size_t blocks)
{
    if (blocks == 0)
        return;
    // A last odd block is paired with itself.
    uint32_t wk[2][2][80];
    __m256i w[20];
    const unsigned char *second = blocks > 1 ? data + 64 : data;
#pragma GCC unroll 20
    for (int g = 0; g < 20; g++)
        schedule_group(g, data, second, w, wk[0]);
    for (int cur = 0; blocks != 0; cur ^= 1) {
        // The last pair makes its own schedule again, in place of a next
        // pair's that is not there.
        const unsigned char *first = blocks > 2 ? data + 128 : data;
        second = blocks > 3 ? data + 192 : first;
        steps_and_schedule(state, wk[cur][0], 0, first, second, w, wk[cur ^ 1]);
        if (blocks == 1)
            break;
        steps_and_schedule(state, wk[cur][1], 1, first, second, w, wk[cur ^ 1]);
        blocks -= 2;
        data += 128;
    }
}
