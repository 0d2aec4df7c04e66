// The check's NH (digest/check.h) on 128-bit SSE2 vectors, for the fused
// versions: beside the SHA extensions, which are legacy-SSE instructions,
// a 256-bit register's dirty upper half would make every switch between
// the two encodings slow, and beside a scalar chain four words a vector
// keep the vector ports busy enough. Included by x86 versions only.
#pragma once

#include <emmintrin.h>

#include "digest/check.h"

// NH over a fused version's run of 64-byte blocks, which may cross the
// check's chunk ends: the two lanes' sums, two 64-bit halves each, and the
// index of the check's next block. Each chunk's sums go into the check as
// its end passes (so that no loop need stop there: CRC-32's folding
// cannot), and the check counts the run's bytes at its start.
struct CheckNh128Run {
    __m128i a;
    __m128i b;
    uint32_t index;
    CheckContext *check;
};

inline CheckNh128Run check_nh128_run_start(CheckContext *check, size_t blocks)
{
    check->length += 64 * uint64_t(blocks);
    return {_mm_setzero_si128(), _mm_setzero_si128(),
            static_cast<uint32_t>(check->state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK), check};
}

// Each 64-bit half of sum plus the product of the two words of m + key's.
inline __m128i check_nh128_pairs(__m128i sum, __m128i m, const uint32_t *key)
{
    const __m128i x = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i *>(key)));
    return _mm_add_epi64(sum, _mm_mul_epu32(x, _mm_srli_epi64(x, 32)));
}

// The run's sums into the check's state (through memory: a 32-bit build has
// no move of 64 bits from a vector).
inline void check_nh128_run_end(CheckNh128Run *run)
{
    alignas(16) uint64_t a[2], b[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(a), run->a);
    _mm_store_si128(reinterpret_cast<__m128i *>(b), run->b);
    check_end_run(run->check->state, a[0] + a[1], b[0] + b[1], run->index % CHECK_BLOCKS_PER_CHUNK);
}

// The 64 bytes at data, two of the check's blocks, into both lanes: the
// keys of the two blocks lie side by side.
inline void check_nh128_run_64(CheckNh128Run *run, const unsigned char *data)
{
    const uint32_t *k = CHECK_KEY.nh + 8 * run->index, *kb = CHECK_KEY.nh_shifted + 8 * run->index;
    for (int i = 0; i < 4; i++) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i));
        run->a = check_nh128_pairs(run->a, m, k + 4 * i);
        run->b = check_nh128_pairs(run->b, m, kb + 4 * i);
    }
    run->index += 2;
    if (run->index == CHECK_BLOCKS_PER_CHUNK) {
        check_nh128_run_end(run);
        check_end_chunk(run->check);
        run->a = run->b = _mm_setzero_si128();
        run->index = 0;
    }
}
