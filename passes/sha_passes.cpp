// SHA-1 of a file and of a string.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "passes/passes.h"

namespace {

void copy_digest(const ShaContext *context, ShaDigest *digest)
{
    for (int i = 0; i < 5; i++)
        digest->word[i] = context->state[i];
}

} // namespace

int sha_file(const char *name, ShaDigest *digest)
{
    // Read-only, as every pass: a digest tool never asks for write access to
    // its inputs.
    char io_buffer[PASS_IO_BUFFER_SIZE];
    FILE *stream = pass_open(name, io_buffer);
    if (stream == nullptr)
        return PASS_CANT_OPEN;

    ShaContext context;
    sha_init(&context);

    // 100 SHA-1 blocks a read.
    unsigned char buffer[6400];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) != 0)
        sha_update(&context, buffer, static_cast<uint32_t>(n * 8));

    // A directory opens for reading here; only the read tells it apart.
    if (std::ferror(stream) && errno == EISDIR) {
        std::fclose(stream);
        return PASS_CANT_OPEN;
    }
    int status = pass_close(name, stream);
    if (status != PASS_OK)
        return status;
    sha_final(&context);
    copy_digest(&context, digest);
    return PASS_OK;
}

int sha_string(const char *text, ShaDigest *digest)
{
    ShaContext context;
    sha_init(&context);

    // The engine counts bits in 32 bits, so anything of 2^29 bytes or more
    // goes in several calls; a command-line word never comes near that.
    constexpr size_t max_piece = size_t(1) << 28;
    size_t length = std::strlen(text);
    do {
        size_t piece = length < max_piece ? length : max_piece;
        sha_update(&context, reinterpret_cast<const unsigned char *>(text),
                   static_cast<uint32_t>(piece * 8));
        text += piece;
        length -= piece;
    } while (length != 0);

    sha_final(&context);
    copy_digest(&context, digest);
    return 0;
}

void print_sha_digest(const uint32_t word[5])
{
    for (int i = 0; i < 5; i++)
        std::printf("%08" PRIX32 " ", word[i]);
}
