// The check's NH on 128-bit SSE2 vectors, for the fused versions: beside
// the SHA extensions, which are legacy-SSE instructions, a 256-bit
// register's dirty upper half would make every switch between the two
// encodings slow, and beside a scalar chain four words a vector keep the
// vector ports busy enough. Included by x86 versions only.
#pragma once

#include <emmintrin.h>

#include "digest/check_nh_run.h"

namespace {

struct Nh128Lanes {
    using V = __m128i;
    using S = V;
    static V zero() { return _mm_setzero_si128(); }
    static V load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static V pairs(V sum, V m, const uint32_t *key)
    {
        const V x = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i *>(key)));
        return _mm_add_epi64(sum, _mm_mul_epu32(x, _mm_srli_epi64(x, 32)));
    }
    // Through memory: a 32-bit build has no move of 64 bits from a vector.
    static uint64_t sum(V v)
    {
        alignas(16) uint64_t lanes[2];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), v);
        return lanes[0] + lanes[1];
    }
};

using CheckNh128Run = CheckNhRun<Nh128Lanes>;

} // namespace
