// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), a version of
// crc32_compress_slicing, alone and fused with the check's NH. Compiled
// with -mpclmul -msse4.1 and run only where the processor has them.
// Folding four 16-byte stretches at a time, then one (crc32_fold.h), leaves
// 16 bytes whose CRC the table finishes, with the tail.
#include "digest/check_nh128.h"
#include "digest/crc32.h"
#include "digest/crc32_fold.h"

namespace {

// At least 64 bytes, beside(with, p) on every 64 of them folded.
template <typename Beside, void (*beside)(Beside *, const unsigned char *)>
inline void fold_pclmul(uint32_t *reg, const unsigned char *data, size_t length, Beside *with)
{
    const __m128i by512 = fold_register(fold_constants(512));
    const __m128i by128 = fold_register(FOLD_BY_128);

    const __m128i first = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(*reg)));
    const __m128i x = fold_by_four<__m128i, 16, load, fold, Beside, beside>(first, data, length, by512, by128, with);
    fold_finish(reg, x, data, length);
}

} // namespace

void crc32_compress_pclmul(uint32_t *reg, const unsigned char *data, size_t length)
{
    if (length < 64) {
        crc32_compress_slicing(reg, data, length);
        return;
    }
    fold_pclmul<CrcNothingBeside, crc_nothing_beside>(reg, data, length, nullptr);
}

// The folding multiplies on one port and leaves the others to the NH of
// the same 64 bytes.
void crc32_check_compress_pclmul(uint32_t *reg, CheckContext *check, const unsigned char *data, size_t blocks)
{
    CheckNh128Run run = check_nh_run_start<Nh128Lanes>(check, blocks);
    if (blocks != 0)
        fold_pclmul<CheckNh128Run, check_nh_run_64<Nh128Lanes>>(reg, data, 64 * blocks, &run);
    check_nh_run_end(&run);
}
