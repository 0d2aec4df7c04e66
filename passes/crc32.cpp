// CRC-32 of a file: the reflected CRC of IEEE 802.3 (and zlib), initial value
// all ones, final complement.
#include <cerrno>
#include <cstdio>

#include "digest/cpu_features.h"
#include "passes/passes.h"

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

uint32_t crc32_update_slicing(uint32_t reg, const unsigned char *data, size_t length)
{
    const SliceTables &t = CRC32_SLICES;
    for (; length >= 8; data += 8, length -= 8) {
        uint32_t one = reg ^ load_le32(data);
        uint32_t two = load_le32(data + 4);
        reg = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    return crc32_update_bytewise(reg, data, length);
}

uint32_t crc32_update(uint32_t reg, const unsigned char *data, size_t length)
{
#if QUILK_ARCH_X86
    if (ENGINE_CHOICE.crc32_pclmul)
        return crc32_update_pclmul(reg, data, length);
#endif
#if QUILK_ARCH_ARM64
    if (ENGINE_CHOICE.crc32_armv8)
        return crc32_update_armv8(reg, data, length);
#endif
    return crc32_update_slicing(reg, data, length);
}

int crc32_file(const char *name, uint32_t *crc, const FileIdentity *expected)
{
    // Reads of 64 KiB go around the stream's buffer, straight into the pass's.
    PassState state;
    pass_start(&state, PASS_CRC);
    int status = pass_file(name, PASS_PIECE_MAX, &state, expected);
    if (status == PASS_CANT_OPEN)
        report_error(name, errno);
    if (status != PASS_OK)
        return status;
    *crc = ~state.crc;
    return PASS_OK;
}
