// MD5 and MD4 of a file, each printing its own line.
#include <cstdio>

#include "passes/passes.h"

namespace {

// The two passes differ only in the engine and the number in the tag.
int md_file(const char *name, int version)
{
    char io_buffer[PASS_IO_BUFFER_SIZE];
    FILE *stream = pass_open(name, io_buffer);
    if (stream == nullptr) {
        std::printf("%s can't be opened\n", name);
        return PASS_CANT_OPEN;
    }

    MdContext context;
    MdDigest digest;
    md_init(&context);

    // 16 blocks a read.
    unsigned char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) != 0) {
        if (version == 5)
            md5_update(&context, buffer, static_cast<uint32_t>(n));
        else
            md4_update(&context, buffer, static_cast<uint32_t>(n));
    }

    int status = pass_close(name, stream);
    if (status != PASS_OK)
        return status;
    if (version == 5)
        md5_final(&digest, &context);
    else
        md4_final(&digest, &context);

    std::printf("(MD%d)  %15s:   ", version, name);
    print_md_digest(&digest);
    std::printf("\n");
    return PASS_OK;
}

} // namespace

int md5_file(const char *name)
{
    return md_file(name, 5);
}

int md4_file(const char *name)
{
    return md_file(name, 4);
}

void print_md_digest(const MdDigest *digest)
{
    for (unsigned char byte : digest->bytes)
        std::printf("%02x", static_cast<unsigned>(byte));
}
