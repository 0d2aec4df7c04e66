// What the AVX-512VL MD5 and MD4 compressions share: the chaining words in
// lane 0 of four xmm registers (the other lanes carry whatever the loads
// bring and are never read), the inputs of the ternary-logic truth tables,
// and wide loads. Included only by files compiled with -mavx512f -mavx512vl.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// VPTERNLOGD truth tables: a round function applied to the bytes 0xF0, 0xCC
// and 0xAA, which hold every combination of three input bits. The
// instruction overwrites its first operand, so d, the oldest word, goes
// first: the copy the compiler makes of it is then off the chain, where a
// copy of b, the newest, would add a cycle to every step.
constexpr int TERNARY_D = 0xF0, TERNARY_C = 0xCC, TERNARY_B = 0xAA;

struct MdLanes {
    __m128i a, b, c, d;
};

inline MdLanes md_lanes_load(const uint32_t state[4])
{
    return {_mm_cvtsi32_si128(static_cast<int>(state[0])), _mm_cvtsi32_si128(static_cast<int>(state[1])),
            _mm_cvtsi32_si128(static_cast<int>(state[2])), _mm_cvtsi32_si128(static_cast<int>(state[3]))};
}

inline void md_lanes_store(uint32_t state[4], MdLanes v)
{
    state[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(v.a));
    state[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(v.b));
    state[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(v.c));
    state[3] = static_cast<uint32_t>(_mm_cvtsi128_si32(v.d));
}

// The chaining words after a block: its result added to what it started from.
inline MdLanes md_lanes_add(MdLanes v, MdLanes start)
{
    return {_mm_add_epi32(v.a, start.a), _mm_add_epi32(v.b, start.b), _mm_add_epi32(v.c, start.c),
            _mm_add_epi32(v.d, start.d)};
}

inline __m256i load256(const void *p)
{
    return _mm256_loadu_si256(static_cast<const __m256i *>(p));
}

// The driver both compressions run: the chaining words in lanes, and two
// schedules of WORDS words, the next block's made by schedule during
// first_round of this one, so that its loads and permutes never hold the
// chain up; later_rounds run after it.
template <size_t WORDS, void (*schedule)(const unsigned char *, uint32_t *), void (*first_round)(MdLanes &, const uint32_t *),
          void (*later_rounds)(MdLanes &, const uint32_t *)>
inline void md_lanes_compress(uint32_t state[4], const unsigned char *data, size_t blocks)
{
    MdLanes v = md_lanes_load(state);
    uint32_t schedules[2][WORDS] = {};
    if (blocks != 0)
        schedule(data, schedules[0]);
    for (int current = 0; blocks != 0; blocks--, data += 64, current ^= 1) {
        const uint32_t *xt = schedules[current];
        const MdLanes start = v;
        first_round(v, xt);
        if (blocks > 1)
            schedule(data + 64, schedules[current ^ 1]);
        later_rounds(v, xt);
        v = md_lanes_add(v, start);
    }
    md_lanes_store(state, v);
}
