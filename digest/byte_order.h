// 32-bit words from bytes and back, in either byte order, wherever they
// lie. The little-endian load is one plain load on a little-endian host, a
// load and a byte swap on a big-endian one.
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

inline uint32_t load_be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void store_le32(unsigned char *p, uint32_t word)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(word >> (8 * i));
}

inline void store_be32(unsigned char *p, uint32_t word)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(word >> (24 - 8 * i));
}
