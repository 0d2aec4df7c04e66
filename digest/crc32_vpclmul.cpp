// CRC-32 by folding four 64-byte stretches at a time with VPCLMULQDQ on the
// 512-bit registers, a version of crc32_compress_slicing: each 128-bit lane
// folds as in crc32_compress_pclmul, four lanes to an instruction. Compiled
// with -mvpclmulqdq -mavx512f -mpclmul -msse4.1 and run only where the
// processor has them and the system saves the registers (CPU_X86_VPCLMUL).
#include "digest/crc32.h"
#include "digest/crc32_fold.h"

namespace {

inline __m512i fold_register_512(FoldConstants constants)
{
    const auto low = static_cast<long long>(constants.low), high = static_cast<long long>(constants.high);
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

// Lane k of x (the zeroing form: GCC 12 warns of the plain one's undefined
// start value).
template <int k>
inline __m128i lane(__m512i x)
{
    return _mm512_maskz_extracti32x4_epi32(0xF, x, k);
}

// The three-way XOR in one instruction (truth table 0x96).
inline __m512i fold_512(__m512i stretch, __m512i constants, __m512i into)
{
    __m512i lo = _mm512_clmulepi64_epi128(stretch, constants, 0x00);
    __m512i hi = _mm512_clmulepi64_epi128(stretch, constants, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, into, 0x96);
}

inline __m512i load_512(const unsigned char *p)
{
    return _mm512_loadu_si512(p);
}

} // namespace

void crc32_compress_vpclmul(uint32_t *reg, const unsigned char *data, size_t length)
{
    // Below four stretches there is nothing for the wide registers to do.
    if (length < 256) {
        crc32_compress_pclmul(reg, data, length);
        return;
    }

    const __m512i by2048 = fold_register_512(fold_constants(2048));
    const __m512i by512 = fold_register_512(fold_constants(512));
    const __m128i by128 = fold_register(FOLD_BY_128);

    const __m512i first = _mm512_xor_si512(load_512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(*reg))));
    __m512i x3 = fold_by_four<__m512i, 64, load_512, fold_512>(first, data, length, by2048, by512);
    for (; length >= 64; data += 64, length -= 64)
        x3 = fold_512(x3, by512, load_512(data));

    // The four lanes, first to last in the message, into one.
    __m128i x = lane<0>(x3);
    x = fold(x, by128, lane<1>(x3));
    x = fold(x, by128, lane<2>(x3));
    x = fold(x, by128, lane<3>(x3));
    fold_finish(reg, x, data, length);
}
