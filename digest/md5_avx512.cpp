// MD5 compression with AVX-512VL (RFC 1321 section 3.4), a version of
// md5_compress_portable. Compiled with -mavx512f -mavx512vl and run only
// where the processor has them: for its turns in the race on the input's
// first pieces, and after it where it measured faster than the portable
// one.
//
// MD5 is one chain of dependent steps, so its speed is the length of a step.
// Kept in lane 0 of xmm registers, each round function is one ternary-logic
// instruction and the rotate one more: a step is then four operations after
// the word it waits for (function, add, rotate, add b), where the
// general-purpose registers need four or five. That wins where vector
// operations take one cycle (1.18 times the portable code on the Intel Xeon
// of doc/benchmarks.md's run of 2026-12-15) and loses where they take two
// (half the portable code's speed on the AMD EPYC of family 0x1A). The
// other lanes carry whatever the loads bring and are never read. No 512-bit
// register is used, so the processor keeps its clock.
#include "digest/md.h"
#include "digest/md_avx512.h"

namespace {

constexpr int B = TERNARY_B, C = TERNARY_C, D = TERNARY_D;
constexpr int MD5_F = ((B & C) | (~B & D)) & 0xFF;
constexpr int MD5_G = ((B & D) | (C & ~D)) & 0xFF;
constexpr int MD5_H = (B ^ C ^ D) & 0xFF;
constexpr int MD5_I = (C ^ (B | (~D & 0xFF))) & 0xFF;

// The message word each step takes: k = i, 1 + 5i, 5 + 3i and 7i (mod 16)
// in the four rounds.
alignas(32) const uint32_t MD5_ORDER[64] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    1, 6, 11, 0,  5,  10, 15, 4,  9,  14, 3,  8,  13, 2,  7,  12,
    5, 8, 11, 14, 1,  4,  7,  10, 13, 0,  3,  6,  9,  12, 15, 2,
    0, 7, 14, 5,  12, 3,  10, 1,  8,  15, 6,  13, 4,  11, 2,  9,
};

// X[k] + T[i] for every step, off the chain.
void message_schedule(const unsigned char *block, uint32_t xt[64])
{
    // x86 is little-endian: the words load as RFC 1321 reads them.
    __m256i low = load256(block);
    __m256i high = load256(block + 32);
    for (int i = 0; i < 64; i += 8) {
        __m256i words = _mm256_permutex2var_epi32(low, load256(&MD5_ORDER[i]), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&xt[i]), _mm256_add_epi32(words, load256(&MD5_T[i])));
    }
}

// a = b + ((a + f(b,c,d) + X[k] + T[i]) <<< s); a + X[k] + T[i] is ready
// before f.
template <int F, int S>
inline __m128i step(__m128i a, __m128i b, __m128i c, __m128i d, const uint32_t *xt)
{
    a = _mm_add_epi32(a, _mm_set1_epi32(static_cast<int>(*xt)));
    // Left to itself the compiler adds f first, which puts a second add on
    // the chain; the empty asm keeps this sum apart.
    __asm__("" : "+v"(a));
    a = _mm_add_epi32(a, _mm_ternarylogic_epi32(d, c, b, F));
    return _mm_add_epi32(b, _mm_rol_epi32(a, S));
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
        four_steps<MD5_F, 7, 12, 17, 22>(v.a, v.b, v.c, v.d, xt + i);
}

void later_rounds(MdLanes &v, const uint32_t *xt)
{
    for (int i = 16; i < 32; i += 4)
        four_steps<MD5_G, 5, 9, 14, 20>(v.a, v.b, v.c, v.d, xt + i);
    for (int i = 32; i < 48; i += 4)
        four_steps<MD5_H, 4, 11, 16, 23>(v.a, v.b, v.c, v.d, xt + i);
    for (int i = 48; i < 64; i += 4)
        four_steps<MD5_I, 6, 10, 15, 21>(v.a, v.b, v.c, v.d, xt + i);
}

} // namespace

void md5_compress_avx512(uint32_t state[4], const unsigned char *data, size_t blocks)
{
    md_lanes_compress<64, message_schedule, first_round, later_rounds>(state, data, blocks);
}
