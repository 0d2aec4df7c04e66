// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), a version of
// crc32_compress_slicing. Compiled with -mpclmul -msse4.1 and run only where the
// processor has them.
//
// The CRC register is linear in the message: with the register XORed into
// the first four bytes, the CRC of the message is M(x) * x^32 mod P(x). Any
// 128-bit stretch A followed by L bits can therefore be replaced by a 128-bit
// value congruent to A(x) * x^L mod P(x) and added into what follows, which
// keeps the CRC unchanged. Folding four stretches at a time, then one, leaves
// 16 bytes whose CRC the table finishes, with the tail.
#include <immintrin.h>

#include "passes/crc32.h"

namespace {

// x^n mod P(x), bit-reflected into 33 bits so that a carry-less product with
// a 64-bit stretch of the (reflected) message lands on the right bits: the
// coefficient of x^d sits at bit 32 - d.
constexpr uint64_t fold_constant(unsigned n)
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
// compiler: worked out at run time, they cost more than folding 4 KiB.
struct FoldConstants {
    uint64_t low;   // x^(L+32)
    uint64_t high;  // x^(L-32)
};
constexpr FoldConstants fold_constants(unsigned distance)
{
    return {fold_constant(distance + 32), fold_constant(distance - 32)};
}
constexpr FoldConstants BY_512 = fold_constants(512);
constexpr FoldConstants BY_128 = fold_constants(128);

inline __m128i fold_register(FoldConstants constants)
{
    return _mm_set_epi64x(static_cast<long long>(constants.high), static_cast<long long>(constants.low));
}

inline __m128i fold(__m128i stretch, __m128i constants, __m128i into)
{
    __m128i lo = _mm_clmulepi64_si128(stretch, constants, 0x00);
    __m128i hi = _mm_clmulepi64_si128(stretch, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), into);
}

inline __m128i load(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

} // namespace

void crc32_compress_pclmul(uint32_t *reg, const unsigned char *data, size_t length)
{
    if (length < 64) {
        crc32_compress_slicing(reg, data, length);
        return;
    }

    const __m128i by512 = fold_register(BY_512);
    const __m128i by128 = fold_register(BY_128);

    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(*reg)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    length -= 64;

    for (; length >= 64; data += 64, length -= 64) {
        x0 = fold(x0, by512, load(data));
        x1 = fold(x1, by512, load(data + 16));
        x2 = fold(x2, by512, load(data + 32));
        x3 = fold(x3, by512, load(data + 48));
    }
    x1 = fold(x0, by128, x1);
    x2 = fold(x1, by128, x2);
    x3 = fold(x2, by128, x3);
    for (; length >= 16; data += 16, length -= 16)
        x3 = fold(x3, by128, load(data));

    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(rest), x3);
    *reg = 0;
    crc32_compress_slicing(reg, rest, 16);
    crc32_compress_slicing(reg, data, length);
}
