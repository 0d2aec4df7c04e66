// CRC-32 engine: the reflected CRC of IEEE 802.3 (and zlib), initial value
// all ones, final complement; a byte at a time and sliced by eight.
#include "passes/crc32.h"

namespace {

// Slicing by eight: table k gives the effect of a byte followed by k zero
// bytes, so eight bytes take eight independent lookups instead of a chain.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SliceTables make_slice_tables()
{
    SliceTables t{};
    t[0] = crc32_table;
    for (size_t k = 1; k < 8; k++)
        for (size_t i = 0; i < 256; i++)
            t[k][i] = (t[k - 1][i] >> 8) ^ crc32_table[t[k - 1][i] & 0xFF];
    return t;
}

constexpr SliceTables CRC32_SLICES = make_slice_tables();

inline uint32_t load_le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t crc32_update_bytewise(uint32_t reg, const unsigned char *data, size_t length)
{
    for (size_t i = 0; i < length; i++)
        reg = (reg >> 8) ^ crc32_table[(reg ^ data[i]) & 0xFF];
    return reg;
}

CompressFn CRC32_IN_USE = crc32_compress_slicing;

void crc32_compress_slicing(uint32_t *reg_in_out, const unsigned char *data, size_t length)
{
    const SliceTables &t = CRC32_SLICES;
    uint32_t reg = *reg_in_out;
    for (; length >= 8; data += 8, length -= 8) {
        uint32_t one = reg ^ load_le32(data);
        uint32_t two = load_le32(data + 4);
        reg = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    *reg_in_out = crc32_update_bytewise(reg, data, length);
}

uint32_t crc32_update(uint32_t reg, const unsigned char *data, size_t length)
{
    CRC32_IN_USE(&reg, data, length);
    return reg;
}
