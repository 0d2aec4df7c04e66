// What every file pass shares: opening the file and reporting a failure.
#include <cerrno>
#include <cstring>

#include "passes/passes.h"

std::FILE *pass_open(const char *name, char *io_buffer)
{
    std::FILE *stream = std::fopen(name, "rb");
    if (stream != nullptr)
        std::setvbuf(stream, io_buffer, _IOFBF, PASS_IO_BUFFER_SIZE);
    return stream;
}

int pass_close(const char *name, std::FILE *stream)
{
    bool failed = std::ferror(stream) != 0;
    int error = errno;
    std::fclose(stream);
    if (!failed)
        return PASS_OK;
    report_error(name, error);
    return PASS_READ_ERROR;
}

void report_error(const char *name, int error)
{
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
}
