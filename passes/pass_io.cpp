// What every file pass shares: opening and describing the file, the read
// loop, and the checks at its end.
#include <cerrno>

#include "passes/engine_table.h"
#include "passes/pass_io.h"
#include "passes/print.h"

namespace {

// One file is open at a time, so one read buffer serves every pass. Static,
// not on the stack: quilk runs within the 64 KiB stack the usual tools are
// content with.
unsigned char READ_BUFFER[PASS_READ_SIZE];

} // namespace

void engine_feed(PassState *state, Engine engine, const unsigned char *bytes, size_t length)
{
    engine_record(engine)->feed(state, bytes, length);
}

size_t engine_finish(PassState *state, Engine engine, unsigned char digest[MAX_DIGEST_BYTES])
{
    const EngineRecord *record = engine_record(engine);
    record->finish(state, digest);
    return record->digest_bytes;
}

namespace {

// A piece of an engine still on trial goes to the candidate whose turn it
// is, timed, and the favoured version is back in use after it
// (engine_table.h); the digest is the same whichever runs it.
void feed_on_trial(PassState *state, Engine engine, const unsigned char *bytes, size_t length)
{
    const EngineVersion *version = trial_version(engine);
    if (version == nullptr) {
        engine_feed(state, engine, bytes, length);
        return;
    }
    use_version(version);
    int64_t start = os_clock_ns();
    engine_feed(state, engine, bytes, length);
    trial_record(version, double(os_clock_ns() - start) * 1e-9, length);
}

} // namespace

void pass_feed(PassState *state, size_t piece, const unsigned char *bytes, size_t length)
{
    // While an engine fed here is on trial, its pieces are the trial's.
    for (int e = 0; e < ENGINE_COUNT; e++)
        if ((state->engines & feed_bit(static_cast<Engine>(e))) && trial_version(static_cast<Engine>(e)) != nullptr)
            piece = piece < TRIAL_PIECE ? piece : TRIAL_PIECE;
    for (size_t at = 0; at < length; at += piece) {
        size_t n = length - at < piece ? length - at : piece;
        for (int e = 0; e < ENGINE_COUNT; e++)
            if (state->engines & feed_bit(static_cast<Engine>(e)))
                feed_on_trial(state, static_cast<Engine>(e), bytes + at, n);
    }
    state->bytes += length;
}

bool same_file(const FileIdentity *a, const FileIdentity *b)
{
    return a->regular == b->regular && a->device == b->device && a->inode == b->inode && a->size == b->size &&
           a->modified == b->modified && a->changed == b->changed;
}

int pass_open(const char *name, bool no_wait, FileIdentity *identity)
{
    int fd = os_open_read(name, no_wait);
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
            engine_record(static_cast<Engine>(e))->start(state);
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

int pass_close(const char *name, int fd, int read_error)
{
    os_close(fd);
    if (read_error == 0)
        return PASS_OK;
    report_error(name, read_error);
    return PASS_READ_ERROR;
}

bool must_read_once(const FileIdentity *opened)
{
    return !opened->regular || opened->size == 0;
}

int pass_file(const char *name, size_t piece, PassState *state, PassFileFacts *facts)
{
    const FileIdentity *expected = facts->expected;
    // A pass that expects the file an earlier one read must not wait on
    // what replaced it: a FIFO that nobody writes.
    int fd = pass_open(name, expected != nullptr, &facts->opened);
    if (fd < 0)
        return PASS_CANT_OPEN;
    // Compared before reading, too: what replaced the file may be a FIFO
    // that nobody writes.
    if (expected != nullptr && (!same_file(&facts->opened, expected) || os_watch_changed()))
        return pass_close_changed(name, fd);
    // The first pass decides from the open file, not the name, so that
    // nothing can slip in between.
    const FileIdentity *described = expected != nullptr ? expected : &facts->opened;
    if (expected == nullptr) {
        facts->fed_all = must_read_once(&facts->opened);
        // A file read again is watched from its first read to its last
        // pass's end: a write that ends meanwhile may have moved no time
        // that a description shows (it moved them as it began, or within
        // the same tick of a coarse clock).
        os_watch(facts->fed_all ? nullptr : name, &facts->opened);
    }
    if (facts->fed_all)
        pass_start(state, FEED_ALL);
    int error = pass_read(fd, piece, expected != nullptr ? expected->size : UINT64_MAX, state);
    // A regular file read once (size 0: /proc's, which keep their size and
    // times) is compared too: an empty file filled while it was read is
    // not the file it was, and its bytes may be no state it ever held.
    if (error == 0 && described->regular) {
        FileIdentity ended;
        os_describe(fd, &ended);
        if (!same_file(&ended, described) || os_watch_changed())
            return pass_close_changed(name, fd);
        if (!facts->fed_all && state->bytes != described->size) {
            if (expected != nullptr)
                return pass_close_changed(name, fd);
            // The file stands still but gave other than its size (/sys
            // reports 4096 bytes for a line of text): its bytes may differ
            // at every read, so it is read once more, from the start of this
            // same open, into all four.
            facts->fed_all = true;
            if (!os_rewind(fd)) {
                error = errno != 0 ? errno : EIO;
            } else {
                pass_start(state, FEED_ALL);
                error = pass_read(fd, piece, UINT64_MAX, state);
            }
        }
    }
    return pass_close(name, fd, error);
}

int pass_close_changed(const char *name, int fd)
{
    os_close(fd);
    report(name, "file changed while being read");
    return PASS_CHANGED;
}


