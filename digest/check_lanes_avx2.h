// The four 64-bit lanes of a 256-bit vector, added, for the check's AVX2
// and AVX-512 versions (through memory: a 32-bit build has no move of 64
// bits from a vector). Each file that includes it has its own copy, built
// for its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace {

inline uint64_t lanes_sum(__m256i v)
{
    alignas(16) uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    return lanes[0] + lanes[1];
}

} // namespace
