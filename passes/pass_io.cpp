// What the file passes share: opening and describing the file, the read
// loop, the first pass and the later ones with their comparisons.
#include <cerrno>
#include <cstring>

#include "versions/race.h"
#include "versions/versions.h"
#include "passes/check_key.h"
#include "passes/pass_io.h"
#include "passes/print.h"

namespace {

// One file is open at a time, so one read buffer serves every pass. Static,
// not on the stack: quilk runs within the 64 KiB stack the usual tools are
// content with.
alignas(64) unsigned char READ_BUFFER[PASS_READ_SIZE];

} // namespace

void *engine_context(PassState *state, Engine engine)
{
    switch (engine) {
    case ENGINE_SHA1: return &state->sha;
    case ENGINE_MD5: return &state->md5;
    case ENGINE_MD4: return &state->md4;
    case ENGINE_CRC32: return &state->crc;
    case ENGINE_CHECK: return &state->check;
    case ENGINE_COUNT: break;
    }
    return nullptr;
}

void engine_feed(PassState *state, Engine engine, const unsigned char *bytes, size_t length)
{
    engine_record(engine)->feed(engine_context(state, engine), bytes, length);
}

size_t engine_finish(PassState *state, Engine engine, unsigned char digest[MAX_DIGEST_BYTES])
{
    const EngineRecord *record = engine_record(engine);
    record->finish(engine_context(state, engine), digest);
    return record->digest_bytes;
}

namespace {

// A piece of an engine still racing goes to the candidate whose turn it
// is, timed, and the favoured version is back in use after it
// (versions/race.h); the digest is the same whichever runs it.
void feed_in_race(PassState *state, Engine engine, const unsigned char *bytes, size_t length)
{
    const EngineVersion *version = race_version(engine);
    if (version == nullptr) {
        engine_feed(state, engine, bytes, length);
        return;
    }
    use_version(version);
    int64_t start = os_clock_ns();
    engine_feed(state, engine, bytes, length);
    race_record(version, double(os_clock_ns() - start) * 1e-9, length);
}

} // namespace

namespace {

// Feeds length bytes to the engines named in engines, in pieces of at most
// piece bytes, each piece to every engine before the next. While any of
// them is racing, every one's pieces are cut to the race's.
void feed_engines(PassState *state, unsigned engines, size_t piece, const unsigned char *bytes, size_t length)
{
    for (int e = 0; e < ENGINE_COUNT; e++)
        if ((engines & feed_bit(static_cast<Engine>(e))) && race_version(static_cast<Engine>(e)) != nullptr)
            piece = piece < RACE_PIECE ? piece : RACE_PIECE;
    for (size_t at = 0; at < length; at += piece) {
        size_t n = length - at < piece ? length - at : piece;
        for (int e = 0; e < ENGINE_COUNT; e++)
            if (engines & feed_bit(static_cast<Engine>(e)))
                feed_in_race(state, static_cast<Engine>(e), bytes + at, n);
    }
}

} // namespace

void pass_feed(PassState *state, size_t piece, const unsigned char *bytes, size_t length)
{
    feed_engines(state, state->engines & ~unsigned(FEED_CHECK), piece, bytes, length);
    // The check has no piece size of its own: it takes the bytes whole, in
    // one call where no race cuts them, so that its vectors run long.
    if (state->engines & FEED_CHECK)
        feed_engines(state, FEED_CHECK, length, bytes, length);
    state->bytes += length;
}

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

void pass_start(PassState *state, unsigned engines)
{
    state->engines = engines;
    state->bytes = 0;
    for (int e = 0; e < ENGINE_COUNT; e++)
        if (engines & feed_bit(static_cast<Engine>(e)))
            engine_record(static_cast<Engine>(e))->start(engine_context(state, static_cast<Engine>(e)));
}

int pass_read(int fd, size_t piece, uint64_t limit, PassState *state)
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
        pass_feed(state, piece, READ_BUFFER, static_cast<size_t>(got));
    }
    return 0;
}

namespace {

// The check fed beside state's engines from now on.
void start_check(PassState *state)
{
    state->engines |= FEED_CHECK;
    engine_record(ENGINE_CHECK)->start(engine_context(state, ENGINE_CHECK));
}

void key_check_once()
{
    static bool keyed = false;
    if (!keyed)
        check_key_draw();
    keyed = true;
}

// Closes a pass's file after its reads. A read error (read_error, an errno)
// is reported and gives PASS_READ_ERROR, so that the digest of part of a file
// never passes for the file's; otherwise PASS_OK.
int close_pass(const char *name, int fd, int read_error)
{
    os_close(fd);
    if (read_error == 0)
        return PASS_OK;
    report_error(name, read_error);
    return PASS_READ_ERROR;
}

// Closes a file found changed and reports it as "NAME: file changed while
// being read"; gives PASS_CHANGED.
int close_changed(const char *name, int fd)
{
    os_close(fd);
    report(name, "file changed while being read");
    return PASS_CHANGED;
}

bool must_read_once(const FileIdentity *opened)
{
    return !opened->regular || opened->size == 0;
}

} // namespace

int pass_first(const char *name, size_t piece, PassState *state, bool *fed_all, PassExpected *expected)
{
    int fd = pass_open(name, &expected->identity);
    if (fd < 0)
        return PASS_CANT_OPEN;
    const FileIdentity *opened = &expected->identity;
    *fed_all = must_read_once(opened);
    if (*fed_all) {
        pass_start(state, FEED_ALL);
    } else {
        key_check_once();
        start_check(state);
    }
    int error = pass_read(fd, piece, UINT64_MAX, state);
    if (error == 0 && opened->regular) {
        // Described again at the end, so that a change the description shows
        // while the first pass reads gets no line at all; the later passes'
        // checks see the rest. A regular file read once (size 0: /proc's,
        // which keep their size and times) has no later pass to compare
        // with: an empty file filled while it was read is not the file it
        // was, and its bytes may be no state it ever held.
        FileIdentity ended;
        os_describe(fd, &ended);
        if (!same_file(&ended, opened))
            return close_changed(name, fd);
        if (!*fed_all && state->bytes != opened->size) {
            // The file stands still but gave other than its size (/sys
            // reports 4096 bytes for a line of text): its bytes may differ
            // at every read, so it is read once more, from the start of this
            // same open, into all four.
            *fed_all = true;
            if (!os_rewind(fd)) {
                error = errno != 0 ? errno : EIO;
            } else {
                pass_start(state, FEED_ALL);
                error = pass_read(fd, piece, UINT64_MAX, state);
                // Described at its end as the first read was: a change the
                // description shows meanwhile gets no line either.
                os_describe(fd, &ended);
                if (error == 0 && !same_file(&ended, opened))
                    return close_changed(name, fd);
            }
        }
    }
    if (error == 0 && !*fed_all)
        engine_finish(state, ENGINE_CHECK, expected->check);
    return close_pass(name, fd, error);
}

int pass_again(const char *name, size_t piece, PassState *state, const PassExpected *expected)
{
    int fd = os_open_read(name, true);
    if (fd < 0)
        return PASS_CANT_OPEN;
    start_check(state);
    // Reads bounded by the size, so that whatever replaced the file (a
    // device that never ends) costs no more than the file would have.
    int error = pass_read(fd, piece, expected->identity.size, state);
    // The description at the end, not the open: what replaced the file is
    // told from it either way, and the check sees any change of the bytes.
    FileIdentity ended;
    os_describe(fd, &ended);
    if (!same_file(&ended, &expected->identity))
        return close_changed(name, fd);
    if (error != 0)
        return close_pass(name, fd, error);
    unsigned char check[MAX_DIGEST_BYTES];
    engine_finish(state, ENGINE_CHECK, check);
    if (state->bytes != expected->identity.size || std::memcmp(check, expected->check, CHECK_BYTES) != 0)
        return close_changed(name, fd);
    return close_pass(name, fd, 0);
}
