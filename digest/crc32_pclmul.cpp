// CRC-32 by folding with carry-less multiplication (PCLMULQDQ), a version of
// crc32_compress_slicing. Compiled with -mpclmul -msse4.1 and run only where
// the processor has them. Folding four 16-byte stretches at a time, then one
// (crc32_fold.h), leaves 16 bytes whose CRC the table finishes, with the
// tail.
#include "digest/crc32.h"
#include "digest/crc32_fold.h"

void crc32_compress_pclmul(uint32_t *reg, const unsigned char *data, size_t length)
{
    if (length < 64) {
        crc32_compress_slicing(reg, data, length);
        return;
    }

    const __m128i by512 = fold_register(fold_constants(512));
    const __m128i by128 = fold_register(FOLD_BY_128);

    const __m128i first = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(*reg)));
    const __m128i x = fold_by_four<__m128i, 16, load, fold>(first, data, length, by512, by128);
    fold_finish(reg, x, data, length);
}
