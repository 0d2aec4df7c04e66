// CRC-32 (the reflected CRC of IEEE 802.3 and zlib): the table, the engine's
// versions and the one in use. The register starts at 0xFFFFFFFF and is
// complemented at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "digest/compress.h"

// The CRC-32 table for the reflected polynomial 0xEDB88320 (0x04C11DB7
// bit-reversed): entry i is the CRC register after shifting the byte i
// through it. Built by the compiler, so it is constant data.
constexpr std::array<uint32_t, 256> make_crc32_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}
inline constexpr std::array<uint32_t, 256> crc32_table = make_crc32_table();

// Runs bytes through the register with the version in use and returns the
// new register.
uint32_t crc32_update(uint32_t reg, const unsigned char *data, size_t length);

// The reference: a byte at a time, straight from crc32_table.
uint32_t crc32_update_bytewise(uint32_t reg, const unsigned char *data, size_t length);

// Every version of the engine (digest/compress.h: a block is one byte, the
// state the register). Slicing by eight is the portable one.
void crc32_compress_slicing(uint32_t *reg, const unsigned char *data, size_t length);
#if QUILK_ARCH_X86
void crc32_compress_pclmul(uint32_t *reg, const unsigned char *data, size_t length);
void crc32_compress_vpclmul(uint32_t *reg, const unsigned char *data, size_t length);
#endif
#if QUILK_ARCH_ARM64
void crc32_compress_armv8(uint32_t *reg, const unsigned char *data, size_t length);
#endif

// The version crc32_update runs: slicing by eight until one is chosen
// (passes/engine_table.h).
extern CompressFn CRC32_IN_USE;
