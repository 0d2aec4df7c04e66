// CRC-32 by folding four 64-byte stretches at a time with VPCLMULQDQ on the
// 512-bit registers, a version of crc32_compress_slicing: each 128-bit lane
// folds as in crc32_compress_pclmul, four lanes to an instruction; alone and
// fused with the check's NH. Compiled
// with -mvpclmulqdq -mavx512f -mpclmul -msse4.1 and run only where the
// processor has them and the system saves the registers (CPU_X86_VPCLMUL).
#include "digest/check.h"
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
// one vector, their keys side by side. As CheckNh128Run, the sums go into
// the check at each chunk's end.
struct NhRun512 {
    __m512i a;
    __m512i b;
    uint32_t index;
    CheckContext *check;
};

// The zeroing forms of the multiply and the shift, as for lane() above.
inline __m512i nh_pairs_512(__m512i sum, __m512i m, const uint32_t *key)
{
    const __m512i x = _mm512_add_epi32(m, _mm512_loadu_si512(key));
    return _mm512_add_epi64(sum, _mm512_maskz_mul_epu32(0xFF, x, _mm512_maskz_srli_epi64(0xFF, x, 32)));
}

// The run's sums into the check's state (through memory: _mm512_reduce_add_epi64
// is a sequence of its own in GCC 12).
inline void nh_512_end(const NhRun512 *run)
{
    alignas(64) uint64_t a[8], b[8];
    _mm512_store_si512(a, run->a);
    _mm512_store_si512(b, run->b);
    uint64_t sum_a = 0, sum_b = 0;
    for (int i = 0; i < 8; i++) {
        sum_a += a[i];
        sum_b += b[i];
    }
    check_end_run(run->check->state, sum_a, sum_b, run->index % CHECK_BLOCKS_PER_CHUNK);
}

inline void nh_512_64(NhRun512 *run, const unsigned char *data)
{
    const __m512i m = _mm512_loadu_si512(data);
    run->a = nh_pairs_512(run->a, m, CHECK_KEY.nh + 8 * run->index);
    run->b = nh_pairs_512(run->b, m, CHECK_KEY.nh_shifted + 8 * run->index);
    run->index += 2;
    if (run->index == CHECK_BLOCKS_PER_CHUNK) {
        nh_512_end(run);
        check_end_chunk(run->check);
        run->a = run->b = _mm512_setzero_si512();
        run->index = 0;
    }
}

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
    check->length += 64 * uint64_t(blocks);
    NhRun512 run = {_mm512_setzero_si512(), _mm512_setzero_si512(),
                    static_cast<uint32_t>(check->state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK), check};
    fold_vpclmul<NhRun512, nh_512_64>(reg, data, 64 * blocks, &run);
    nh_512_end(&run);
}
