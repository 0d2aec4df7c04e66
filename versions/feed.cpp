// Feeding a pass's engines, and the races that feeding runs.
#include "versions/feed.h"

#include "platform/os.h"
#include "versions/race.h"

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

void pass_start(PassState *state, unsigned engines)
{
    state->engines = engines;
    state->bytes = 0;
    for (int e = 0; e < ENGINE_COUNT; e++)
        if (engines & feed_bit(static_cast<Engine>(e)))
            engine_record(static_cast<Engine>(e))->start(engine_context(state, static_cast<Engine>(e)));
}

void pass_start_check(PassState *state)
{
    if (race_version(ENGINE_CHECK) != nullptr)
        race_on_own_pieces(ENGINE_CHECK);
    state->engines |= FEED_CHECK;
    engine_record(ENGINE_CHECK)->start(engine_context(state, ENGINE_CHECK));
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
    // A warm-up turn reads no clock: its time is never judged, and a run
    // over one small file, all warm-up turns, then never faults in the
    // clock's page.
    const bool judged = race_turn_judged(engine);
    const int64_t start = judged ? os_clock_ns() : 0;
    feed_piece(state, engine, paired, before, bytes, length);
    race_record(version, judged ? double(os_clock_ns() - start) * 1e-9 : 0, length);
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

// The check beside one digest that has fused versions, as a pass of a
// regular file feeds them: each piece through the fused call of the
// version in use or whose turn it is, where it has one, or else into the
// engine and then the check. While the digest races a fused version, each
// candidate's time counts the check's, of the one version pass_start_check
// left in use.
void feed_beside_check(PassState *state, Engine engine, size_t piece, const unsigned char *bytes, size_t length)
{
    const bool fused_race = race_has_fused_candidate(engine);
    if (!fused_race && version_in_use(engine)->fused == nullptr) {
        feed_engines(state, feed_bit(engine), piece, bytes, length);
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
