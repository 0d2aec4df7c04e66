// What every file pass shares: opening the file and reporting a failure.
#include <cstring>

#include "passes/passes.h"

std::FILE *pass_open(const char *name, char *io_buffer)
{
    std::FILE *stream = std::fopen(name, "rb");
    if (stream != nullptr)
        std::setvbuf(stream, io_buffer, _IOFBF, PASS_IO_BUFFER_SIZE);
    return stream;
}

void report_error(const char *name, int error)
{
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(error));
}
