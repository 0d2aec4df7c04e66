// The check's NH level with AVX2, a version of check_compress_portable:
// each 32-byte block is one vector, its word pairs multiplied four at a
// time (VPMULUDQ takes the low word of each 64-bit lane).
#include <immintrin.h>

#include "digest/check.h"

void check_compress_avx2(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32_t index = state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK;
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
    while (blocks != 0) {
        // Up to the chunk's end, where the key starts again.
        const size_t run = blocks < CHECK_BLOCKS_PER_CHUNK - index ? blocks : CHECK_BLOCKS_PER_CHUNK - index;
        const uint32_t *k = CHECK_KEY.nh + 8 * index, *kb = CHECK_KEY.nh_shifted + 8 * index;
        for (size_t i = 0; i < run; i++, data += CHECK_BLOCK, k += 8, kb += 8) {
            const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data));
            const __m256i xa = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k)));
            const __m256i xb = _mm256_add_epi32(m, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kb)));
            a = _mm256_add_epi64(a, _mm256_mul_epu32(xa, _mm256_srli_epi64(xa, 32)));
            b = _mm256_add_epi64(b, _mm256_mul_epu32(xb, _mm256_srli_epi64(xb, 32)));
        }
        index = static_cast<uint32_t>((index + run) % CHECK_BLOCKS_PER_CHUNK);
        blocks -= run;
    }
    alignas(32) uint64_t sums[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(sums[0]), a);
    _mm256_store_si256(reinterpret_cast<__m256i *>(sums[1]), b);
    const size_t lanes[2] = {CHECK_LANE_A, CHECK_LANE_B};
    for (int l = 0; l < 2; l++) {
        uint64_t sum = uint64_t(state[lanes[l]]) | uint64_t(state[lanes[l] + 1]) << 32;
        sum += sums[l][0] + sums[l][1] + sums[l][2] + sums[l][3];
        state[lanes[l]] = static_cast<uint32_t>(sum);
        state[lanes[l] + 1] = static_cast<uint32_t>(sum >> 32);
    }
    state[CHECK_BLOCK_INDEX] = index;
}
