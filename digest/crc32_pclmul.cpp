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
    fold_finish(reg, x3, data, length);
}
