// CRC-32 (the reflected CRC of IEEE 802.3 and zlib): the engine's tables,
// its versions and the one in use. The register starts at 0xFFFFFFFF and is
// complemented at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "digest/compress.h"

// Eight tables, built by the compiler, so constant data. The first is the
// CRC-32 table for the reflected polynomial 0xEDB88320 (0x04C11DB7
// bit-reversed): entry i is the CRC register after shifting the byte i
// through it, the table of the CRC computed a byte at a time. Table k
// gives the effect of a byte followed by k zero bytes, so that slicing by
// eight takes eight independent lookups instead of a chain.
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;
constexpr Crc32Tables make_crc32_tables()
{
    Crc32Tables t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        t[0][i] = value;
    }
    for (size_t k = 1; k < 8; k++)
        for (size_t i = 0; i < 256; i++)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
inline constexpr Crc32Tables CRC32_TABLES = make_crc32_tables();

// Runs bytes through the register with the version in use and returns the
// new register.
uint32_t crc32_update(uint32_t reg, const unsigned char *data, size_t length);

// Every version of the engine (digest/compress.h: a block is one byte, the
// state the register). Slicing by eight is the portable one.
void crc32_compress_slicing(uint32_t *reg, const unsigned char *data, size_t length);
#if QUILK_ARCH_X86
void crc32_compress_pclmul(uint32_t *reg, const unsigned char *data, size_t length);
void crc32_compress_vpclmul(uint32_t *reg, const unsigned char *data, size_t length);
// Fused with the check (digest/compress.h): blocks of 64 bytes.
void crc32_check_compress_pclmul(uint32_t *reg, CheckContext *check, const unsigned char *data, size_t blocks);
void crc32_check_compress_vpclmul(uint32_t *reg, CheckContext *check, const unsigned char *data, size_t blocks);
#endif
#if QUILK_ARCH_ARM64
void crc32_compress_armv8(uint32_t *reg, const unsigned char *data, size_t length);
void crc32_check_compress_armv8(uint32_t *reg, CheckContext *check, const unsigned char *data, size_t blocks);
#endif

// The version crc32_update runs: slicing by eight at the start; the choice
// among the versions moves it.
extern CompressFn CRC32_IN_USE;
