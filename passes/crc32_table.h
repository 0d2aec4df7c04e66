// The CRC-32 table (IEEE 802.3, reflected): entry i is the CRC register
// after shifting the byte i through it. The engine's first table
// (digest/crc32.h), under the name of the classic byte-at-a-time CRC-32's
// table. The CRC-32 pass runs the engine's versions, not this loop; the
// tests and the fuzz target hold the versions to crc32_update_bytewise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "digest/crc32.h"

inline constexpr const std::array<uint32_t, 256> &crc32_table = CRC32_TABLES[0];

// The CRC-32 a byte at a time, straight from the table: the reference the
// slicing version is held to at every length, alignment and register
// (tests/unit/passes_test.cpp), and the versions in use through a pass
// (engine_choice_test.cpp, the fuzz target).
inline uint32_t crc32_update_bytewise(uint32_t reg, const unsigned char *data, size_t length)
{
    for (size_t i = 0; i < length; i++)
        reg = (reg >> 8) ^ crc32_table[(reg ^ data[i]) & 0xFF];
    return reg;
}
