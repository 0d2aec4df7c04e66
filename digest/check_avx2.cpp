// The check's NH level with AVX2, a version of check_compress_portable:
// each 32-byte block is one vector, its word pairs multiplied four at a
// time (VPMULUDQ takes the low word of each 64-bit lane); two blocks a
// turn of the loop, into two pairs of sums.
#include <immintrin.h>

#include "digest/check.h"
#include "digest/check_lanes_avx2.h"

namespace {

// Each 64-bit lane of sum plus the product of the two words of m + key's
// lane. The first lane brings its odd words down by a shuffle, the second by
// a shift: the two run on different ports.
inline __m256i nh_first(__m256i sum, __m256i m, const uint32_t *key)
{
    const __m256i x = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(key)));
    return _mm256_add_epi64(sum, _mm256_mul_epu32(x, _mm256_shuffle_epi32(x, 0xB1)));
}

inline __m256i nh_second(__m256i sum, __m256i m, const uint32_t *key)
{
    const __m256i x = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(key)));
    return _mm256_add_epi64(sum, _mm256_mul_epu32(x, _mm256_srli_epi64(x, 32)));
}

inline __m256i load(const unsigned char *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

} // namespace

void check_compress_avx2(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32_t index = state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK;
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
    __m256i a2 = _mm256_setzero_si256(), b2 = _mm256_setzero_si256();
    while (blocks != 0) {
        // Up to the chunk's end, where the key starts again.
        const size_t run = blocks < CHECK_BLOCKS_PER_CHUNK - index ? blocks : CHECK_BLOCKS_PER_CHUNK - index;
        const uint32_t *k = CHECK_KEY.nh + 8 * index, *kb = CHECK_KEY.nh_shifted + 8 * index;
        size_t i = 0;
        for (; i + 2 <= run; i += 2, data += 2 * CHECK_BLOCK, k += 16, kb += 16) {
            const __m256i m = load(data), m2 = load(data + CHECK_BLOCK);
            a = nh_first(a, m, k);
            b = nh_second(b, m, kb);
            a2 = nh_first(a2, m2, k + 8);
            b2 = nh_second(b2, m2, kb + 8);
        }
        if (i < run) {
            const __m256i m = load(data);
            a = nh_first(a, m, k);
            b = nh_second(b, m, kb);
            data += CHECK_BLOCK;
        }
        index = static_cast<uint32_t>((index + run) % CHECK_BLOCKS_PER_CHUNK);
        blocks -= run;
    }
    check_end_run(state, lanes_sum(_mm256_add_epi64(a, a2)), lanes_sum(_mm256_add_epi64(b, b2)), index);
}
