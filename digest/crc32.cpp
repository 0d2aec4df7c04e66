// CRC-32 engine: the reflected CRC of IEEE 802.3 (and zlib), initial value
// all ones, final complement; sliced by eight, the tail a byte at a time.
#include "digest/crc32.h"

#include "digest/byte_order.h"

CompressFn CRC32_IN_USE = crc32_compress_slicing;

void crc32_compress_slicing(uint32_t *reg_in_out, const unsigned char *data, size_t length)
{
    const Crc32Tables &t = CRC32_TABLES;
    uint32_t reg = *reg_in_out;
    for (; length >= 8; data += 8, length -= 8) {
        uint32_t one = reg ^ load_le32(data);
        uint32_t two = load_le32(data + 4);
        reg = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    for (size_t i = 0; i < length; i++)
        reg = (reg >> 8) ^ t[0][(reg ^ data[i]) & 0xFF];
    *reg_in_out = reg;
}

uint32_t crc32_update(uint32_t reg, const unsigned char *data, size_t length)
{
    CRC32_IN_USE(&reg, data, length);
    return reg;
}
