// The check's NH level with AVX-512F, a version of check_compress_portable:
// two 32-byte blocks a vector (their keys lie side by side), four a turn of
// the loop into two pairs of sums; an odd last block of a run in half a
// vector.
#include <immintrin.h>

#include "digest/check.h"
#include "digest/check_lanes_avx2.h"

namespace {

// The masked forms where GCC 12's unmasked ones start from a value it then
// warns is uninitialised; the adds and loads are plain.
constexpr __mmask8 ALL_QWORDS = 0xFF;
constexpr __mmask16 ALL_DWORDS = 0xFFFF;

// Each 64-bit lane of sum plus the product of the two words of x + key's
// lane. The first lane brings its odd words down by a shuffle, the second by
// a shift: the two run on different ports.
inline __m512i nh_first(__m512i sum, __m512i m, __m512i key)
{
    const __m512i x = _mm512_add_epi32(m, key);
    return _mm512_add_epi64(sum, _mm512_maskz_mul_epu32(ALL_QWORDS, x, _mm512_maskz_shuffle_epi32(ALL_DWORDS, x, _MM_PERM_CDAB)));
}

inline __m512i nh_second(__m512i sum, __m512i m, __m512i key)
{
    const __m512i x = _mm512_add_epi32(m, key);
    return _mm512_add_epi64(sum, _mm512_maskz_mul_epu32(ALL_QWORDS, x, _mm512_maskz_srli_epi64(ALL_QWORDS, x, 32)));
}

// The eight 64-bit lanes of v, added: its two halves, then their lanes.
inline uint64_t lanes_sum(__m512i v)
{
    return lanes_sum(_mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, v, 0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1)));
}

} // namespace

void check_compress_avx512(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32_t index = state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK;
    __m512i a = _mm512_setzero_si512(), b = _mm512_setzero_si512();
    __m512i a2 = _mm512_setzero_si512(), b2 = _mm512_setzero_si512();
    while (blocks != 0) {
        // Up to the chunk's end, where the key starts again.
        const size_t run = blocks < CHECK_BLOCKS_PER_CHUNK - index ? blocks : CHECK_BLOCKS_PER_CHUNK - index;
        const uint32_t *k = CHECK_KEY.nh + 8 * index, *kb = CHECK_KEY.nh_shifted + 8 * index;
        size_t i = 0;
        for (; i + 4 <= run; i += 4, data += 4 * CHECK_BLOCK, k += 32, kb += 32) {
            const __m512i m = _mm512_loadu_si512(data), m2 = _mm512_loadu_si512(data + 64);
            a = nh_first(a, m, _mm512_loadu_si512(k));
            b = nh_second(b, m, _mm512_loadu_si512(kb));
            a2 = nh_first(a2, m2, _mm512_loadu_si512(k + 16));
            b2 = nh_second(b2, m2, _mm512_loadu_si512(kb + 16));
        }
        if (i + 2 <= run) {
            const __m512i m = _mm512_loadu_si512(data);
            a = nh_first(a, m, _mm512_loadu_si512(k));
            b = nh_second(b, m, _mm512_loadu_si512(kb));
            i += 2;
            data += 2 * CHECK_BLOCK;
            k += 16;
            kb += 16;
        }
        if (i < run) {
            // The lower eight words loaded, the upper ones zeros on both
            // sides: products of 0.
            const __mmask16 lower = 0x00FF;
            const __m512i m = _mm512_maskz_loadu_epi32(lower, data);
            a = nh_first(a, m, _mm512_maskz_loadu_epi32(lower, k));
            b = nh_second(b, m, _mm512_maskz_loadu_epi32(lower, kb));
            data += CHECK_BLOCK;
        }
        index = static_cast<uint32_t>((index + run) % CHECK_BLOCKS_PER_CHUNK);
        blocks -= run;
    }
    check_end_run(state, lanes_sum(_mm512_add_epi64(a, a2)), lanes_sum(_mm512_add_epi64(b, b2)), index);
}
