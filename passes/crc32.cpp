// CRC-32 of a file: the reflected CRC of IEEE 802.3 (and zlib), initial value
// all ones, final complement.
#include <cerrno>
#include <cstdio>

#include "passes/passes.h"

uint32_t crc32_update(uint32_t reg, const unsigned char *data, size_t length)
{
    for (size_t i = 0; i < length; i++)
        reg = (reg >> 8) ^ crc32_table[(reg ^ data[i]) & 0xFF];
    return reg;
}

int crc32_file(const char *name, uint32_t *crc)
{
    FILE *stream = std::fopen(name, "rb");
    if (stream == nullptr) {
        report_error(name, errno);
        return PASS_CANT_OPEN;
    }

    uint32_t reg = 0xFFFFFFFF;
    unsigned char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) != 0)
        reg = crc32_update(reg, buffer, n);

    // A CRC of part of the file must not pass for the file's CRC.
    if (std::ferror(stream)) {
        int error = errno;
        std::fclose(stream);
        report_error(name, error);
        return PASS_READ_ERROR;
    }
    std::fclose(stream);
    *crc = ~reg;
    return PASS_OK;
}
