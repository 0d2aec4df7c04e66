// CRC-32 with the ARMv8 CRC32 instructions, a version of crc32_compress_slicing.
// They compute exactly the reflected CRC of IEEE 802.3 that CRC32_TABLES
// steps through, eight bytes an instruction. Compiled for them by the
// function's attribute (by the file's flags where the compiler needs them:
// CMakeLists.txt) and run only where the processor reports them.
//
// No carry-less folding (PMULL) beside it: on Neoverse N1, Arm's software
// optimisation guide gives CRC32X a latency of 2 cycles, so one chain
// already runs at 4 bytes a cycle (about 10 GB/s at 2.5 GHz), and CRC-32 is
// then about 1% of quilk's time for a file: folding could not show.
#include <arm_acle.h>

#include "digest/arm64_target.h"
#include "digest/crc32.h"

QUILK_TARGET_ARM_CRC32 void crc32_compress_armv8(uint32_t *reg_in_out, const unsigned char *data, size_t length)
{
    uint32_t reg = *reg_in_out;
    for (; length != 0 && (reinterpret_cast<uintptr_t>(data) & 7) != 0; length--)
        reg = __crc32b(reg, *data++);
    for (; length >= 8; data += 8, length -= 8) {
        // The instruction takes the first byte from the low end of the word.
        uint64_t word = 0;
        for (int i = 7; i >= 0; i--)
            word = word << 8 | data[i];
        reg = __crc32d(reg, word);
    }
    for (; length != 0; length--)
        reg = __crc32b(reg, *data++);
    *reg_in_out = reg;
}
