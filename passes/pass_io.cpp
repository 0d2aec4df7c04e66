// What the file passes share: opening and describing the file, the read
// loop, the first pass and the later ones with their comparisons, and the
// pass of one engine after the first or alone.
#include <cerrno>
#include <cstring>

#include "passes/check_key.h"
#include "passes/pass_io.h"

namespace {

// One file is open at a time, so one read buffer serves every pass. Static,
// not on the stack: quilk runs within the 64 KiB stack the usual tools are
// content with. On a page's boundary, as the bytes held: a read of 4 KiB
// then touches one page, and takes one fault the first time, not two.
alignas(4096) unsigned char READ_BUFFER[PASS_READ_SIZE];
// The bytes of the file held (PASS_HELD_SIZE), touched only as far as a
// file fills it.
alignas(4096) unsigned char HELD[PASS_HELD_SIZE];

// A read at bytes into the pass, kept or compared (PassHold).
void keep_or_compare(PassHold *hold, uint64_t at, const unsigned char *bytes, size_t length)
{
    if (!hold->compare) {
        if (at + length <= PASS_HELD_SIZE)
            std::memcpy(HELD + at, bytes, length);
        return;
    }
    hold->differs = hold->differs || at + length > hold->size || std::memcmp(HELD + at, bytes, length) != 0;
}

} // namespace

bool same_file(const FileIdentity *a, const FileIdentity *b)
{
    return a->regular == b->regular && a->device == b->device && a->inode == b->inode && a->size == b->size &&
           a->modified == b->modified && a->changed == b->changed;
}

int pass_open(const char *name, FileIdentity *identity)
{
    int fd = os_open_read(name, false);
    if (fd < 0)
        return -1;
    os_describe(fd, identity);
    // A directory opens for reading on Linux; it has no bytes to digest.
    if (identity->directory) {
        os_close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

int pass_read(int fd, size_t piece, uint64_t limit, PassState *state, uint64_t size, PassHold *hold)
{
    // Asking for no more than the limit leaves out the read that would only
    // find the end.
    while (state->bytes < limit) {
        size_t want = limit - state->bytes < sizeof READ_BUFFER ? size_t(limit - state->bytes) : sizeof READ_BUFFER;
        long got = os_read(fd, READ_BUFFER, want);
        if (got < 0)
            return errno != 0 ? errno : EIO;
        if (got == 0)
            break;
        if (hold != nullptr)
            keep_or_compare(hold, state->bytes, READ_BUFFER, static_cast<size_t>(got));
        pass_feed(state, piece, READ_BUFFER, static_cast<size_t>(got));
        if (size_t(got) < want && state->bytes == size)
            break;
    }
    return 0;
}

namespace {

// The check's key drawn before the first file that is read again.
void key_once()
{
    static bool keyed = false;
    if (!keyed)
        check_key_draw();
    keyed = true;
}

// Closes a pass's file and says how the pass ended.
PassEnd closed(int fd, int status, int error = 0)
{
    os_close(fd);
    return {status, error};
}

bool must_read_once(const FileIdentity *opened)
{
    return !opened->regular || opened->size == 0;
}

// Whether the open file is still described as it was at its open.
bool described_as_opened(int fd, const FileIdentity *opened)
{
    FileIdentity ended;
    os_describe(fd, &ended);
    return same_file(&ended, opened);
}

// A regular file that stands still but gave other than its size (/sys
// reports 4096 bytes for a line of text): its bytes may differ at every
// read, so it is read once more, from the start of the same open, into all
// four. Returns 0 or the errno of the call that failed.
int read_again_from_start(int fd, size_t piece, PassState *state)
{
    if (!os_rewind(fd))
        return errno != 0 ? errno : EIO;
    pass_start(state, FEED_ALL);
    return pass_read(fd, piece, UINT64_MAX, state);
}

} // namespace

PassEnd pass_first(const char *name, size_t piece, PassState *state, bool *fed_all, PassExpected *expected)
{
    int fd = pass_open(name, &expected->identity);
    if (fd < 0)
        return {PASS_CANT_OPEN, errno};
    const FileIdentity *opened = &expected->identity;
    *fed_all = must_read_once(opened);
    expected->held = !*fed_all && opened->size <= PASS_HELD_SIZE;
    if (*fed_all) {
        pass_start(state, FEED_ALL);
    } else if (!expected->held) {
        key_once();
        pass_start_check(state);
    }
    // Each read of a regular file is described again at its end, so that a
    // change the description shows meanwhile gets no line at all; the later
    // passes' checks see the rest. A regular file read once (size 0: /proc's,
    // which keep their size and times) has no later pass to compare with: an
    // empty file filled while it was read is not the file it was, and its
    // bytes may be no state it ever held.
    // A read that comes back short at the size is the end of a regular
    // file, as in the later passes: the read that would only find the end
    // is saved.
    // Bytes beyond PASS_HELD_SIZE are not kept: the file then gave more
    // than its size, and is read again into all four.
    PassHold keep = {false, 0, false};
    int error = pass_read(fd, piece, UINT64_MAX, state, opened->regular ? opened->size : UINT64_MAX,
                          expected->held ? &keep : nullptr);
    if (error == 0 && opened->regular && !described_as_opened(fd, opened))
        return closed(fd, PASS_CHANGED);
    if (error == 0 && !*fed_all && state->bytes != opened->size) {
        *fed_all = true;
        error = read_again_from_start(fd, piece, state);
        if (error == 0 && !described_as_opened(fd, opened))
            return closed(fd, PASS_CHANGED);
    }
    if (error != 0)
        return closed(fd, PASS_READ_ERROR, error);
    if (!*fed_all && !expected->held)
        engine_finish(state, ENGINE_CHECK, expected->check);
    return closed(fd, PASS_OK);
}

PassEnd pass_again(const char *name, size_t piece, PassState *state, const PassExpected *expected)
{
    int fd = os_open_read(name, true);
    if (fd < 0)
        return {PASS_CANT_OPEN, errno};
    if (!expected->held)
        pass_start_check(state);
    // Reads bounded by one byte beyond the size: whatever replaced the file
    // (a device that never ends) costs no more than the file would have, and
    // a file that grew gives that byte. A read that comes back short at the
    // size is the end, in the same call.
    const uint64_t size = expected->identity.size;
    PassHold compare = {true, size, false};
    int error = pass_read(fd, piece, size + 1, state, size, expected->held ? &compare : nullptr);
    // The same count of bytes with the same bytes held, or the same check,
    // are the first pass's bytes: the pass's lines then describe what every
    // other line does, whichever file gave them (a copy renamed over the
    // name gives the same lines), and no description is asked for.
    bool same = !compare.differs;
    if (!expected->held) {
        unsigned char check[MAX_DIGEST_BYTES];
        engine_finish(state, ENGINE_CHECK, check);
        same = std::memcmp(check, expected->check, CHECK_BYTES) == 0;
    }
    if (error == 0 && state->bytes == size && same)
        return closed(fd, PASS_OK);
    // Otherwise the description tells a file that went (another one, a
    // directory, a FIFO under the name) from the same file that failed.
    if (!described_as_opened(fd, &expected->identity) || error == 0)
        return closed(fd, PASS_CHANGED);
    return closed(fd, PASS_READ_ERROR, error);
}

PassEnd pass_later(const char *name, Engine engine, size_t piece, const FirstPass *first,
                   unsigned char digest[MAX_DIGEST_BYTES])
{
    if (first->has_every_digest) {
        std::memcpy(digest, first->digest[engine], engine_record(engine)->digest_bytes);
        return {PASS_OK, 0};
    }
    PassState state;
    pass_start(&state, feed_bit(engine));
    const PassEnd end = pass_again(name, piece, &state, &first->expected);
    if (end.status == PASS_OK)
        engine_finish(&state, engine, digest);
    return end;
}

PassEnd pass_alone(const char *name, Engine engine, size_t piece, unsigned char digest[MAX_DIGEST_BYTES])
{
    PassState state;
    pass_start(&state, feed_bit(engine));
    bool fed_all = false;
    PassExpected expected;
    const PassEnd end = pass_first(name, piece, &state, &fed_all, &expected);
    if (end.status == PASS_OK)
        engine_finish(&state, engine, digest);
    return end;
}
