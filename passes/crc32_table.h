// The CRC-32 table (IEEE 802.3, reflected): entry i is the CRC register
// after shifting the byte i through it. The engine's first table
// (digest/crc32.h), under the name the CRC-32 pass's algorithm gives it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "digest/crc32.h"

inline constexpr const std::array<uint32_t, 256> &crc32_table = CRC32_TABLES[0];

// The CRC-32 a byte at a time, straight from the table: the reference every
// version of the engine is held to.
inline uint32_t crc32_update_bytewise(uint32_t reg, const unsigned char *data, size_t length)
{
    for (size_t i = 0; i < length; i++)
        reg = (reg >> 8) ^ crc32_table[(reg ^ data[i]) & 0xFF];
    return reg;
}
