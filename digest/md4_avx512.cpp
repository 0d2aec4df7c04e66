// MD4 compression with AVX-512VL (RFC 1320 section 3.4), a version of
// md4_compress_portable. Compiled with -mavx512f -mavx512vl and run only
// where the processor has them: for its turns in the race on the input's
// first pieces, and after it where it measured faster than the portable one.
//
// As for MD5 (md5_avx512.cpp): lane 0 of xmm registers, each round function
// one ternary-logic instruction. MD4 adds nothing after the rotate, so a step
// is three operations after the word it waits for (function, add, rotate);
// the first round's selection takes four with general-purpose registers.
// Where vector operations take two cycles, that is the slower way.
#include "digest/md.h"
#include "digest/md_avx512.h"

namespace {

constexpr int B = TERNARY_B, C = TERNARY_C, D = TERNARY_D;
constexpr int MD4_F = ((B & C) | (~B & D)) & 0xFF;
constexpr int MD4_G = ((B & C) | (B & D) | (C & D)) & 0xFF;
constexpr int MD4_H = (B ^ C ^ D) & 0xFF;

// The message word each step takes in the three rounds.
alignas(32) const uint32_t MD4_ORDER[48] = {
    0, 1, 2, 3,  4, 5,  6, 7,  8, 9, 10, 11, 12, 13, 14, 15,
    0, 4, 8, 12, 1, 5,  9, 13, 2, 6, 10, 14, 3,  7,  11, 15,
    0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5,  13, 3,  11, 7,  15,
};

// X[k] plus the round's constant for every step, off the chain.
void message_schedule(const unsigned char *block, uint32_t xt[48])
{
    __m256i low = load256(block);
    __m256i high = load256(block + 32);
    for (int i = 0; i < 48; i += 8) {
        __m256i words = _mm256_permutex2var_epi32(low, load256(&MD4_ORDER[i]), high);
        uint32_t constant = i < 16 ? 0 : i < 32 ? MD4_ROUND_2 : MD4_ROUND_3;
        words = _mm256_add_epi32(words, _mm256_set1_epi32(static_cast<int>(constant)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&xt[i]), words);
    }
}

// a = (a + f(b,c,d) + X[k] + constant) <<< s.
template <int F, int S>
inline __m128i step(__m128i a, __m128i b, __m128i c, __m128i d, const uint32_t *xt)
{
    a = _mm_add_epi32(a, _mm_set1_epi32(static_cast<int>(*xt)));
    // Left to itself the compiler adds f first, which puts a second add on
    // the chain; the empty asm keeps this sum apart.
    __asm__("" : "+v"(a));
    return _mm_rol_epi32(_mm_add_epi32(a, _mm_ternarylogic_epi32(d, c, b, F)), S);
}

template <int F, int S1, int S2, int S3, int S4>
inline void four_steps(__m128i &a, __m128i &b, __m128i &c, __m128i &d, const uint32_t *xt)
{
    a = step<F, S1>(a, b, c, d, xt);
    d = step<F, S2>(d, a, b, c, xt + 1);
    c = step<F, S3>(c, d, a, b, xt + 2);
    b = step<F, S4>(b, c, d, a, xt + 3);
}

void first_round(MdLanes &v, const uint32_t *xt)
{
    for (int i = 0; i < 16; i += 4)
        four_steps<MD4_F, 3, 7, 11, 19>(v.a, v.b, v.c, v.d, xt + i);
}

void later_rounds(MdLanes &v, const uint32_t *xt)
{
    for (int i = 16; i < 32; i += 4)
        four_steps<MD4_G, 3, 5, 9, 13>(v.a, v.b, v.c, v.d, xt + i);
    for (int i = 32; i < 48; i += 4)
        four_steps<MD4_H, 3, 9, 11, 15>(v.a, v.b, v.c, v.d, xt + i);
}

} // namespace

void md4_compress_avx512(uint32_t state[4], const unsigned char *data, size_t blocks)
{
    md_lanes_compress<48, message_schedule, first_round, later_rounds>(state, data, blocks);
}
