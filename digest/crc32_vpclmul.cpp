// CRC-32 by folding four 64-byte stretches at a time with VPCLMULQDQ on the
// 512-bit registers, a version of crc32_compress_slicing: each 128-bit lane
// folds as in crc32_compress_pclmul, four lanes to an instruction; alone and
// fused with the check's NH. Compiled
// with -mvpclmulqdq -mavx512f -mpclmul -msse4.1 and run only where the
// processor has them and the system saves the registers (CPU_X86_VPCLMUL).
#include "digest/check_nh_run.h"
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

namespace {

// At least 256 bytes, beside(with, p) on every 64 of them folded.
template <typename Beside, void (*beside)(Beside *, const unsigned char *)>
inline void fold_vpclmul(uint32_t *reg, const unsigned char *data, size_t length, Beside *with)
{
    const __m512i by2048 = fold_register_512(fold_constants(2048));
    const __m512i by512 = fold_register_512(fold_constants(512));
    const __m128i by128 = fold_register(FOLD_BY_128);

    const __m512i first = _mm512_xor_si512(load_512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(*reg))));
    __m512i x3 = fold_by_four<__m512i, 64, load_512, fold_512, Beside, beside>(first, data, length, by2048, by512, with);
    for (; length >= 64; data += 64, length -= 64) {
        beside(with, data);
        x3 = fold_512(x3, by512, load_512(data));
    }

    // The four lanes, first to last in the message, into one.
    __m128i x = lane<0>(x3);
    x = fold(x, by128, lane<1>(x3));
    x = fold(x, by128, lane<2>(x3));
    x = fold(x, by128, lane<3>(x3));
    fold_finish(reg, x, data, length);
}

// The check's NH beside the folding, on the 512-bit registers the folding
// leaves the ports of (the 128-bit form, check_nh128.h, took 1.3 times the
// unfused pair's time here): each 64 bytes, two of the check's blocks, in
// one vector, their keys side by side (check_nh_run.h).
struct Nh512Lanes {
    using V = __m512i;
    using S = V;
    static V zero() { return _mm512_setzero_si512(); }
    static V load(const unsigned char *p) { return _mm512_loadu_si512(p); }
    // The zeroing forms of the multiply and the shift, as for lane() above.
    static V pairs(V sum, V m, const uint32_t *key)
    {
        const V x = _mm512_add_epi32(m, _mm512_loadu_si512(key));
        return _mm512_add_epi64(sum, _mm512_maskz_mul_epu32(0xFF, x, _mm512_maskz_srli_epi64(0xFF, x, 32)));
    }
    // Through memory: _mm512_reduce_add_epi64 is a sequence of its own in
    // GCC 12.
    static uint64_t sum(V v)
    {
        alignas(64) uint64_t lanes[8];
        _mm512_store_si512(lanes, v);
        uint64_t total = 0;
        for (uint64_t lane : lanes)
            total += lane;
        return total;
    }
};

} // namespace

void crc32_compress_vpclmul(uint32_t *reg, const unsigned char *data, size_t length)
{
    // Below four stretches there is nothing for the wide registers to do.
    if (length < 256) {
        crc32_compress_pclmul(reg, data, length);
        return;
    }
    fold_vpclmul<CrcNothingBeside, crc_nothing_beside>(reg, data, length, nullptr);
}

void crc32_check_compress_vpclmul(uint32_t *reg, CheckContext *check, const unsigned char *data, size_t blocks)
{
    if (blocks < 4) {
        crc32_check_compress_pclmul(reg, check, data, blocks);
        return;
    }
    CheckNhRun<Nh512Lanes> run = check_nh_run_start<Nh512Lanes>(check, blocks);
    fold_vpclmul<CheckNhRun<Nh512Lanes>, check_nh_run_64<Nh512Lanes>>(reg, data, 64 * blocks, &run);
    check_nh_run_end(&run);
}
