// Little-endian words from bytes, wherever they lie: one plain load on a
// little-endian host, a load and a byte swap on a big-endian one.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline uint32_t load_le32(const unsigned char *p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word);
    return word;
}
