// Folding for the x86 CRC-32 versions (crc32_pclmul.cpp, crc32_vpclmul.cpp).
//
// The CRC register is linear in the message: with the register XORed into
// the first four bytes, the CRC of the message is M(x) * x^32 mod P(x). Any
// 128-bit stretch A followed by L bits can therefore be replaced by a 128-bit
// value congruent to A(x) * x^L mod P(x) and added into what follows, which
// keeps the CRC unchanged.
//
// The helpers that use the vector registers are static: each file compiles
// its own copy with its own instruction-set flags, so that the linker never
// gives the PCLMULQDQ version a copy built for AVX-512.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "digest/crc32.h"

// x^n mod P(x), bit-reflected into 33 bits so that a carry-less product with
// a 64-bit stretch of the (reflected) message lands on the right bits: the
// coefficient of x^d sits at bit 32 - d.
consteval uint64_t fold_constant(unsigned n)
{
    uint64_t r = 1;  // x^0, unreflected
    for (unsigned i = 0; i < n; i++) {
        r <<= 1;
        if (r & (uint64_t(1) << 32))
            r ^= 0x104C11DB7;  // P(x), the polynomial of IEEE 802.3
    }
    uint64_t reflected = 0;
    for (unsigned d = 0; d < 32; d++)
        if (r & (uint64_t(1) << d))
            reflected |= uint64_t(1) << (32 - d);
    return reflected;
}

// Moving a 128-bit stretch forward by L bits: its first 64 bits (low lane,
// the higher powers) need x^(L+32), its last 64 bits x^(L-32). Fixed by the
// compiler (consteval): worked out at run time, they would cost more than
// folding 4 KiB.
struct FoldConstants {
    uint64_t low;   // x^(L+32)
    uint64_t high;  // x^(L-32)
};
consteval FoldConstants fold_constants(unsigned distance)
{
    return {fold_constant(distance + 32), fold_constant(distance - 32)};
}
constexpr FoldConstants FOLD_BY_128 = fold_constants(128);

static inline __m128i fold_register(FoldConstants constants)
{
    return _mm_set_epi64x(static_cast<long long>(constants.high), static_cast<long long>(constants.low));
}

static inline __m128i fold(__m128i stretch, __m128i constants, __m128i into)
{
    __m128i lo = _mm_clmulepi64_si128(stretch, constants, 0x00);
    __m128i hi = _mm_clmulepi64_si128(stretch, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), into);
}

static inline __m128i load(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// What a fused version (digest/compress.h) runs beside the folding, on
// each 64 bytes folded; the plain versions run nothing there.
struct CrcNothingBeside {
};
static inline void crc_nothing_beside(CrcNothingBeside *, const unsigned char *)
{
}

// The folding both versions share, for a vector of WIDTH bytes (16 or 64):
// the four vectors from data on, the first given already loaded (first,
// with the register XORed in), folded four at a time by by_four over every
// further 4 * WIDTH bytes, then into one by by_one. data and length are
// moved past what was folded. beside(with, p) runs on every 64 bytes folded.
template <typename V, size_t WIDTH, V (*load_vector)(const unsigned char *), V (*fold_vector)(V, V, V),
          typename Beside = CrcNothingBeside, void (*beside)(Beside *, const unsigned char *) = crc_nothing_beside>
static inline V fold_by_four(V first, const unsigned char *&data, size_t &length, V by_four, V by_one,
                             Beside *with = nullptr)
{
    V x0 = first, x1 = load_vector(data + WIDTH), x2 = load_vector(data + 2 * WIDTH), x3 = load_vector(data + 3 * WIDTH);
    for (size_t part = 0; part < 4 * WIDTH; part += 64)
        beside(with, data + part);
    data += 4 * WIDTH;
    length -= 4 * WIDTH;
    for (; length >= 4 * WIDTH; data += 4 * WIDTH, length -= 4 * WIDTH) {
        for (size_t part = 0; part < 4 * WIDTH; part += 64)
            beside(with, data + part);
        x0 = fold_vector(x0, by_four, load_vector(data));
        x1 = fold_vector(x1, by_four, load_vector(data + WIDTH));
        x2 = fold_vector(x2, by_four, load_vector(data + 2 * WIDTH));
        x3 = fold_vector(x3, by_four, load_vector(data + 3 * WIDTH));
    }
    x1 = fold_vector(x0, by_one, x1);
    x2 = fold_vector(x1, by_one, x2);
    return fold_vector(x2, by_one, x3);
}

// The end shared by both: the last whole 16-byte stretches folded into x,
// the 16 bytes x then holds run through the table from a register of 0 (the
// first register is already in them), then the tail.
static inline void fold_finish(uint32_t *reg, __m128i x, const unsigned char *data, size_t length)
{
    const __m128i by128 = fold_register(FOLD_BY_128);
    for (; length >= 16; data += 16, length -= 16)
        x = fold(x, by128, load(data));
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(rest), x);
    *reg = 0;
    crc32_compress_slicing(reg, rest, 16);
    crc32_compress_slicing(reg, data, length);
}
