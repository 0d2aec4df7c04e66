// The check's NH level with AVX-512F, a version of check_compress_portable:
// two 32-byte blocks a vector (their keys lie side by side), an odd last
// block of a run in half a vector.
#include <immintrin.h>

#include "digest/check.h"

namespace {

// Every 64-bit lane. The masked forms of the products and shifts: GCC 12's
// unmasked ones start from a value it then warns is uninitialised.
constexpr __mmask8 ALL = 0xFF;

} // namespace

void check_compress_avx512(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32_t index = state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK;
    __m512i a = _mm512_setzero_si512(), b = _mm512_setzero_si512();
    while (blocks != 0) {
        // Up to the chunk's end, where the key starts again.
        const size_t run = blocks < CHECK_BLOCKS_PER_CHUNK - index ? blocks : CHECK_BLOCKS_PER_CHUNK - index;
        const uint32_t *k = CHECK_KEY.nh + 8 * index, *kb = CHECK_KEY.nh_shifted + 8 * index;
        size_t i = 0;
        for (; i + 2 <= run; i += 2, data += 2 * CHECK_BLOCK, k += 16, kb += 16) {
            const __m512i m = _mm512_loadu_si512(data);
            const __m512i xa = _mm512_add_epi32(m, _mm512_loadu_si512(k));
            const __m512i xb = _mm512_add_epi32(m, _mm512_loadu_si512(kb));
            a = _mm512_add_epi64(a, _mm512_maskz_mul_epu32(ALL, xa, _mm512_maskz_srli_epi64(ALL, xa, 32)));
            b = _mm512_add_epi64(b, _mm512_maskz_mul_epu32(ALL, xb, _mm512_maskz_srli_epi64(ALL, xb, 32)));
        }
        if (i < run) {
            // The lower eight words loaded, the upper ones zeros on both
            // sides: products of 0.
            const __mmask16 lower = 0x00FF;
            const __m512i m = _mm512_maskz_loadu_epi32(lower, data);
            const __m512i ka = _mm512_maskz_loadu_epi32(lower, k);
            const __m512i key_b = _mm512_maskz_loadu_epi32(lower, kb);
            const __m512i xa = _mm512_add_epi32(m, ka), xb = _mm512_add_epi32(m, key_b);
            a = _mm512_add_epi64(a, _mm512_maskz_mul_epu32(ALL, xa, _mm512_maskz_srli_epi64(ALL, xa, 32)));
            b = _mm512_add_epi64(b, _mm512_maskz_mul_epu32(ALL, xb, _mm512_maskz_srli_epi64(ALL, xb, 32)));
            data += CHECK_BLOCK;
        }
        index = static_cast<uint32_t>((index + run) % CHECK_BLOCKS_PER_CHUNK);
        blocks -= run;
    }
    alignas(64) uint64_t sums[2][8];
    _mm512_store_si512(sums[0], a);
    _mm512_store_si512(sums[1], b);
    const size_t lanes[2] = {CHECK_LANE_A, CHECK_LANE_B};
    for (int l = 0; l < 2; l++) {
        uint64_t sum = uint64_t(state[lanes[l]]) | uint64_t(state[lanes[l] + 1]) << 32;
        for (int i = 0; i < 8; i++)
            sum += sums[l][i];
        state[lanes[l]] = static_cast<uint32_t>(sum);
        state[lanes[l] + 1] = static_cast<uint32_t>(sum >> 32);
    }
    state[CHECK_BLOCK_INDEX] = index;
}
