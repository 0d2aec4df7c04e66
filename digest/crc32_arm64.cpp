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

#include <bit>
#include <cstring>

#include "digest/arm64_target.h"
#include "digest/check_nh_neon.h"
#include "digest/crc32.h"

namespace {

// Eight bytes into the register; the instruction takes the first byte from
// the low end of the word: one load on a little-endian host.
QUILK_TARGET_ARM_CRC32 inline uint32_t crc32_word(uint32_t reg, const unsigned char *data)
{
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return __crc32d(reg, word);
}

} // namespace

QUILK_TARGET_ARM_CRC32 void crc32_compress_armv8(uint32_t *reg_in_out, const unsigned char *data, size_t length)
{
    uint32_t reg = *reg_in_out;
    for (; length != 0 && (reinterpret_cast<uintptr_t>(data) & 7) != 0; length--)
        reg = __crc32b(reg, *data++);
    for (; length >= 8; data += 8, length -= 8)
        reg = crc32_word(reg, data);
    for (; length != 0; length--)
        reg = __crc32b(reg, *data++);
    *reg_in_out = reg;
}

// Fused with the check's NH on NEON: each 64 bytes, eight CRC32X in one
// chain, and the NH's multiply-accumulates beside them on the vector ports.
QUILK_TARGET_ARM_CRC32 void crc32_check_compress_armv8(uint32_t *reg_in_out, CheckContext *check,
                                                       const unsigned char *data, size_t blocks)
{
    CheckNhRun<NhNeonLanes> run = check_nh_run_start<NhNeonLanes>(check, blocks);
    uint32_t reg = *reg_in_out;
    for (; blocks != 0; blocks--, data += 64) {
        check_nh_run_64(&run, data);
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8)
            reg = crc32_word(reg, data + i);
    }
    *reg_in_out = reg;
    check_nh_run_end(&run);
}
