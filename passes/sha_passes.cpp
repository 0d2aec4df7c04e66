// SHA-1 of a file and of a string, and the first pass over a file.
#include <cstdio>
#include <cstring>

#include "passes/passes.h"

namespace {

// 100 SHA-1 blocks a read.
constexpr size_t SHA_PIECE = 6400;

void copy_digest(const ShaContext *context, ShaDigest *digest)
{
    for (int i = 0; i < 5; i++)
        digest->word[i] = context->state[i];
}

} // namespace

int sha_file_first(const char *name, FirstPass *first)
{
    // Read-only, as every pass: a digest tool never asks for write access to
    // its inputs.
    FileIdentity opened;
    std::FILE *stream = pass_open(name, false, &opened);
    if (stream == nullptr)
        return PASS_CANT_OPEN;

    // Decided from the open stream, not the name, so that nothing can slip
    // in between. A size of 0 is what /proc reports whatever it holds; for a
    // file that is truly empty, reading it once changes nothing.
    bool once = !opened.regular || opened.size == 0;
    PassState state;
    pass_start(&state, once ? PASS_ALL : PASS_SHA);
    int error = pass_read(stream, SHA_PIECE, &state);
    if (error == 0 && !once) {
        FileIdentity ended;
        file_identity(stream, &ended);
        if (!same_file(&ended, &opened))
            return pass_close_changed(name, stream);
        // The file stands still but gave other than its size (/sys reports
        // 4096 bytes for a line of text): its bytes may differ at every read,
        // so read it once more, from the start of this same open, into all four.
        if (state.bytes != opened.size) {
            once = true;
            std::rewind(stream);
            pass_start(&state, PASS_ALL);
            error = pass_read(stream, SHA_PIECE, &state);
        }
    }
    int status = pass_close(name, stream, error);
    if (status != PASS_OK)
        return status;

    sha_final(&state.sha);
    copy_digest(&state.sha, &first->sha);
    first->read_once = once;
    first->identity = opened;
    if (once) {
        md5_final(&first->md5, &state.md5);
        md4_final(&first->md4, &state.md4);
        first->crc = ~state.crc;
    }
    return PASS_OK;
}

int sha_file(const char *name, ShaDigest *digest)
{
    PassState state;
    pass_start(&state, PASS_SHA);
    int status = pass_file(name, SHA_PIECE, &state, nullptr);
    if (status != PASS_OK)
        return status;
    sha_final(&state.sha);
    copy_digest(&state.sha, digest);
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
