// SHA-1 of a file, the first pass over it, and of a string.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "passes/passes.h"
#include "passes/print.h"

namespace {

// 100 SHA-1 blocks an update.
constexpr size_t SHA_PIECE = 6400;

void copy_digest(const ShaContext *context, ShaDigest *digest)
{
    for (int i = 0; i < 5; i++)
        digest->word[i] = context->state[i];
}

// The file stands still but gave other than its size (/sys reports 4096
// bytes for a line of text): its bytes may differ at every read, so it is
// read once more, from the start of this same open, into all four.
int read_again_into_all(int fd, PassState *state)
{
    if (!os_rewind(fd))
        return errno != 0 ? errno : EIO;
    pass_start(state, FEED_ALL);
    return pass_read(fd, SHA_PIECE, UINT64_MAX, state);
}

} // namespace

bool must_read_once(const FileIdentity *opened)
{
    return !opened->regular || opened->size == 0;
}

int sha_file(const char *name, ShaDigest *digest, FirstPass *first)
{
    // Read-only, as every pass: a digest tool never asks for write access to
    // its inputs.
    FileIdentity opened;
    int fd = pass_open(name, false, &opened);
    if (fd < 0)
        return PASS_CANT_OPEN;

    // Decided from the open file, not the name, so that nothing can slip
    // in between.
    bool once = must_read_once(&opened);
    PassState state;
    pass_start(&state, once ? FEED_ALL : FEED_SHA1);
    int error = pass_read(fd, SHA_PIECE, UINT64_MAX, &state);
    // A regular file read once (size 0: /proc's, which keep their size and
    // times) is compared too: an empty file filled while it was read is
    // not the file it was, and its bytes may be no state it ever held.
    if (error == 0 && opened.regular) {
        FileIdentity ended;
        os_describe(fd, &ended);
        if (!same_file(&ended, &opened))
            return pass_close_changed(name, fd);
        if (!once && state.bytes != opened.size) {
            once = true;
            error = read_again_into_all(fd, &state);
        }
    }
    int status = pass_close(name, fd, error);
    if (status != PASS_OK)
        return status;

    sha_final(&state.sha);
    copy_digest(&state.sha, digest);
    if (first != nullptr) {
        first->read_once = once;
        first->identity = opened;
        if (once) {
            md5_final(&first->md5, &state.md5);
            md4_final(&first->md4, &state.md4);
            first->crc = ~state.crc;
        }
    }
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
