// CRC-32 of a file: the reflected CRC of IEEE 802.3 (and zlib), initial value
// all ones, final complement.
#include <cerrno>
#include <cstdio>

#include "passes/passes.h"

int crc32_file(const char *name, uint32_t *crc)
{
    FILE *stream = std::fopen(name, "rb");
    if (stream == nullptr) {
        report_error(name, errno);
        return PASS_CANT_OPEN;
    }

    uint32_t reg = 0xFFFFFFFF;
    int c;
    while ((c = std::getc(stream)) != EOF)
        reg = (reg >> 8) ^ crc32_table[(reg ^ static_cast<uint32_t>(c)) & 0xFF];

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
