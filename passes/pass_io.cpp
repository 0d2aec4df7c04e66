// What the file passes share: opening and describing the file, the read
// loop, the first pass and the later ones with their comparisons, and the
// pass of one engine after the first or alone.
#include <cerrno>
#include <cstring>

#include "versions/race.h"
#include "versions/versions.h"
#include "passes/check_key.h"
#include "passes/pass_io.h"

namespace {

// One file is open at a time, so one read buffer serves every pass. Static,
// not on the stack: quilk runs within the 64 KiB stack the usual tools are
// content with.
alignas(64) unsigned char READ_BUFFER[PASS_READ_SIZE];

} // namespace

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

// One piece into the engine and the check, which have seen the same bytes,
// at before bytes into the pass: through the fused call of the version in
// use where it has one, for the whole blocks the piece holds from a
// block's boundary on.
void feed_pair(PassState *state, Engine engine, uint64_t before, const unsigned char *bytes, size_t length)
{
    const FusedFn fused = version_in_use(engine)->fused;
    size_t head = length;
    if (fused != nullptr) {
        const size_t to_boundary = size_t((64 - before % 64) % 64);
        head = to_boundary < length ? to_boundary : length;
    }
    engine_feed(state, engine, bytes, head);
    engine_feed(state, ENGINE_CHECK, bytes, head);
    if (head == length)
        return;
    const size_t blocks = (length - head) / 64;
    engine_record(engine)->feed_beside(engine_context(state, engine),
                                       static_cast<CheckContext *>(engine_context(state, ENGINE_CHECK)), fused,
                                       bytes + head, blocks);
    const size_t done = head + 64 * blocks;
    engine_feed(state, engine, bytes + done, length - done);
    engine_feed(state, ENGINE_CHECK, bytes + done, length - done);
}

// One piece into the engine, and where it is paired with the check, at
// before bytes into the pass, into both (feed_pair).
void feed_piece(PassState *state, Engine engine, bool paired, uint64_t before, const unsigned char *bytes,
                size_t length)
{
    if (paired)
        feed_pair(state, engine, before, bytes, length);
    else
        engine_feed(state, engine, bytes, length);
}

// A piece of an engine still racing goes to the candidate whose turn it
// is, timed (with the check's work where paired), and the favoured version
// is back in use after it (versions/race.h); the digest is the same
// whichever runs it.
void feed_in_race(PassState *state, Engine engine, bool paired, uint64_t before, const unsigned char *bytes,
                  size_t length)
{
    const EngineVersion *version = race_version(engine);
    if (version == nullptr) {
        feed_piece(state, engine, paired, before, bytes, length);
        return;
    }
    use_version(version);
    int64_t start = os_clock_ns();
    feed_piece(state, engine, paired, before, bytes, length);
    race_record(version, double(os_clock_ns() - start) * 1e-9, length);
    use_favoured(engine);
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
                feed_in_race(state, static_cast<Engine>(e), false, 0, bytes + at, n);
    }
}

} // namespace

namespace {

// Whether the engine is racing a fused version.
bool racing_fused(Engine engine)
{
    const EngineRace *race = engine_race(engine);
    for (size_t k = 0; race->open && k < race->count; k++)
        if (race->candidate[k]->fused != nullptr)
            return true;
    return false;
}

// The check beside one digest that has fused versions, as a pass of a
// regular file feeds them: each piece through the fused call of the
// version in use or whose turn it is, where it has one, or else into the
// engine and then the check. While the digest races a fused version, each
// candidate's time counts the check's, and it waits on its favoured
// version as long as the check's own race is open, so that the check's
// time is that of one version.
void feed_beside_check(PassState *state, Engine engine, size_t piece, const unsigned char *bytes, size_t length)
{
    const bool fused_race = racing_fused(engine);
    if (!fused_race && version_in_use(engine)->fused == nullptr) {
        feed_engines(state, feed_bit(engine), piece, bytes, length);
        feed_engines(state, FEED_CHECK, length, bytes, length);
        return;
    }
    if (fused_race && race_version(ENGINE_CHECK) != nullptr) {
        for (size_t at = 0; at < length; at += piece)
            engine_feed(state, engine, bytes + at, length - at < piece ? length - at : piece);
        feed_engines(state, FEED_CHECK, length, bytes, length);
        return;
    }
    if (fused_race)
        piece = piece < RACE_PIECE ? piece : RACE_PIECE;
    for (size_t at = 0; at < length; at += piece)
        feed_in_race(state, engine, true, state->bytes + at, bytes + at, length - at < piece ? length - at : piece);
}

// The one digest that engines feed beside the check, where its record can
// feed fused versions; ENGINE_COUNT otherwise.
Engine paired_with_check(unsigned engines)
{
    for (int e = 0; e < ENGINE_COUNT; e++)
        if (engines == (feed_bit(static_cast<Engine>(e)) | FEED_CHECK) &&
            engine_record(static_cast<Engine>(e))->feed_beside != nullptr)
            return static_cast<Engine>(e);
    return ENGINE_COUNT;
}

} // namespace

void pass_feed(PassState *state, size_t piece, const unsigned char *bytes, size_t length)
{
    const Engine paired = paired_with_check(state->engines);
    if (paired != ENGINE_COUNT) {
        feed_beside_check(state, paired, piece, bytes, length);
    } else {
        feed_engines(state, state->engines & ~unsigned(FEED_CHECK), piece, bytes, length);
        // The check has no piece size of its own: it takes the bytes whole,
        // in one call where no race cuts them, so that its vectors run long.
        if (state->engines & FEED_CHECK)
            feed_engines(state, FEED_CHECK, length, bytes, length);
    }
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

int pass_read(int fd, size_t piece, uint64_t limit, PassState *state, uint64_t size)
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
        if (size_t(got) < want && state->bytes == size)
            break;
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

// The key drawn, and the check's race closed on pieces of its own, before
// the first file that is read again. The digests fed beside the check race
// their versions with its time counted, which must be that of one version,
// and its turns (under 64 KiB in all) take microseconds, where waiting for
// them on the input would leave the digest fed beside it on its portable
// version meanwhile.
void key_check_once()
{
    static bool keyed = false;
    if (!keyed) {
        check_key_draw();
        race_on_own_pieces(ENGINE_CHECK);
    }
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
    if (*fed_all) {
        pass_start(state, FEED_ALL);
    } else {
        key_check_once();
        start_check(state);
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
    int error = pass_read(fd, piece, UINT64_MAX, state, opened->regular ? opened->size : UINT64_MAX);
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
    if (!*fed_all)
        engine_finish(state, ENGINE_CHECK, expected->check);
    return closed(fd, PASS_OK);
}

PassEnd pass_again(const char *name, size_t piece, PassState *state, const PassExpected *expected)
{
    int fd = os_open_read(name, true);
    if (fd < 0)
        return {PASS_CANT_OPEN, errno};
    start_check(state);
    // Reads bounded by one byte beyond the size: whatever replaced the file
    // (a device that never ends) costs no more than the file would have, and
    // a file that grew gives that byte. A read that comes back short at the
    // size is the end, in the same call.
    const uint64_t size = expected->identity.size;
    int error = pass_read(fd, piece, size + 1, state, size);
    // The same count of bytes with the same check are the first pass's
    // bytes: the pass's lines then describe what every other line does,
    // whichever file gave them (a copy renamed over the name gives the
    // same lines), and no description is asked for.
    unsigned char check[MAX_DIGEST_BYTES];
    engine_finish(state, ENGINE_CHECK, check);
    if (error == 0 && state->bytes == size &&
        std::memcmp(check, expected->check, CHECK_BYTES) == 0)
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
