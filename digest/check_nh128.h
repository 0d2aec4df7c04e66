// The check's NH (digest/check.h) on 128-bit SSE2 vectors, for the fused
// versions: beside the SHA extensions, which are legacy-SSE instructions,
// a 256-bit register's dirty upper half would make every switch between
// the two encodings slow, and beside a scalar chain four words a vector
// keep the vector ports busy enough. Included by x86 versions only.
#pragma once

#include <emmintrin.h>

#include "digest/check.h"

// The two NH lanes' sums of a run, two 64-bit halves each.
struct CheckNh128 {
    __m128i a;
    __m128i b;
};

inline CheckNh128 check_nh128_start()
{
    return {_mm_setzero_si128(), _mm_setzero_si128()};
}

// Each 64-bit half of sum plus the product of the two words of m + key's.
inline __m128i check_nh128_pairs(__m128i sum, __m128i m, const uint32_t *key)
{
    const __m128i x = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i *>(key)));
    return _mm_add_epi64(sum, _mm_mul_epu32(x, _mm_srli_epi64(x, 32)));
}

// The 64 bytes at data, two of the check's blocks from index (even, below
// CHECK_BLOCKS_PER_CHUNK), into both lanes: the keys of the two blocks lie
// side by side.
inline void check_nh128_64(CheckNh128 &nh, const unsigned char *data, uint32_t index)
{
    const uint32_t *k = CHECK_KEY.nh + 8 * index, *kb = CHECK_KEY.nh_shifted + 8 * index;
    for (int i = 0; i < 4; i++) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i));
        nh.a = check_nh128_pairs(nh.a, m, k + 4 * i);
        nh.b = check_nh128_pairs(nh.b, m, kb + 4 * i);
    }
}

// The run's sums into the check's state, which stands index blocks into
// its chunk now (through memory: a 32-bit build has no move of 64 bits from
// a vector).
inline void check_nh128_end(uint32_t *check_state, CheckNh128 nh, uint32_t index)
{
    alignas(16) uint64_t a[2], b[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(a), nh.a);
    _mm_store_si128(reinterpret_cast<__m128i *>(b), nh.b);
    check_end_run(check_state, a[0] + a[1], b[0] + b[1], index % CHECK_BLOCKS_PER_CHUNK);
}

// NH over a run of 64-byte blocks that may cross the check's chunk ends,
// for a loop that cannot stop at them (CRC-32's folding): each chunk's sums
// go into the check as its end passes, and the check counts the run's bytes
// at its start.
struct CheckNh128Run {
    CheckNh128 nh;
    uint32_t index;
    CheckContext *check;
};

inline CheckNh128Run check_nh128_run_start(CheckContext *check, size_t blocks)
{
    check->length += 64 * uint64_t(blocks);
    return {check_nh128_start(), static_cast<uint32_t>(check->state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK), check};
}

inline void check_nh128_run_64(CheckNh128Run *run, const unsigned char *data)
{
    check_nh128_64(run->nh, data, run->index);
    run->index += 2;
    if (run->index == CHECK_BLOCKS_PER_CHUNK) {
        check_nh128_end(run->check->state, run->nh, run->index);
        check_end_chunk(run->check);
        run->nh = check_nh128_start();
        run->index = 0;
    }
}

inline void check_nh128_run_end(CheckNh128Run *run)
{
    check_nh128_end(run->check->state, run->nh, run->index);
}
