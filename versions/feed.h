// Feeding a pass's engines: which engines a read feeds and their contexts,
// and the one call the read loop makes for each read (pass_feed), which
// cuts it into pieces, runs each on the version in use or, while the
// engine's race is open, on the candidate whose turn it is, timed in a
// judged turn (race.h), and feeds a digest beside the check through the
// fused call of its version where it has one (digest/compress.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "versions/versions.h"

// The engines a read can feed, as bits: one per engine, by its id.
constexpr unsigned feed_bit(Engine engine)
{
    return 1u << engine;
}
enum : unsigned {
    FEED_SHA1 = feed_bit(ENGINE_SHA1),
    FEED_MD5 = feed_bit(ENGINE_MD5),
    FEED_MD4 = feed_bit(ENGINE_MD4),
    FEED_CRC32 = feed_bit(ENGINE_CRC32),
    FEED_CHECK = feed_bit(ENGINE_CHECK),
    FEED_ALL = printed_engines(),  // every digest that has a line
};

// The engines a read feeds, and the context of each, which their records'
// calls take (versions/versions.h).
struct PassState {
    unsigned engines;  // FEED_* or'ed together
    EngineContexts contexts;
    uint64_t bytes;    // bytes read
};

inline void *engine_context(PassState *state, Engine engine)
{
    return engine_context(&state->contexts, engine);
}

// Starts the engines named in engines.
void pass_start(PassState *state, unsigned engines);

// One piece into one engine of state, by the version in use: what
// pass_feed runs each piece by (after choosing the version, while a race
// is open), and what the tests and the benchmark feed through, in pieces of
// their own (each within its record's bound: versions/versions.h).
void engine_feed(PassState *state, Engine engine, const unsigned char *bytes, size_t length);

// The engine's digest of what state has seen, in its standard byte form
// (its record's finish); gives its size, the record's digest_bytes.
size_t engine_finish(PassState *state, Engine engine, unsigned char digest[MAX_DIGEST_BYTES]);

// The check fed beside state's engines from now on: its race closed first,
// on pieces of its own (race.h), so that the digests racing fused versions
// beside it count the time of one version of the check; its turns (under
// 64 KiB in all) take microseconds, where waiting for them on the input
// would leave such a digest on its portable version meanwhile.
void pass_start_check(PassState *state);

// Feeds length bytes to every engine of state and counts them: to the
// digests in pieces of at most piece bytes, then to the check whole. While
// any digest fed here is racing, every digest's pieces are cut to
// RACE_PIECE bytes (the check's are cut only while its own race is open),
// and a racing engine's pieces each run on the candidate whose turn it is,
// timed but in a warm-up turn: feeding may move any engine it feeds onto
// another version (versions/race.h). One digest fed beside the check, as in
// every pass of a regular file, goes piece by piece with the check, through
// the fused call of its version where it has one (digest/compress.h), and
// its candidates' turns are timed with the check's work.
void pass_feed(PassState *state, size_t piece, const unsigned char *bytes, size_t length);
