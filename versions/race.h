// The choice among an engine's versions, by a race on the input itself.
//
// The choice is by what runs fastest on this processor, not by what it
// has: a feature says what a processor can run, not what runs fastest on
// it. Each engine starts on its portable version. While an engine's race
// is open, the passes time its candidates in turn on the real input, one
// turn a span of at least RACE_PIECE bytes made of the pieces as they come
// (pass_feed, feed.cpp), whatever their size; between turns, and wherever
// the engine is fed outside a pass, it runs the version the times so far
// favour. Each candidate's first turn warms it up and is not judged: the
// first wide-vector instructions of a process run slow on some processors
// (the AVX-512 units waking). The turns go round from the last candidate,
// where the table puts an engine's fused or widest version, so that an
// input of one turn is digested by it rather than by the portable version.
// Once every candidate has had RACE_TURNS turns, the fastest is kept for
// the rest of the process's life. So the race costs only the difference
// between the versions over a few spans, and closes within the first
// 2 * RACE_PIECE * RACE_TURNS * MAX_CANDIDATES bytes of its engine's input
// that the passes feed it (200 KiB with five candidates, as SHA-1 and
// CRC-32 have on x86).
#pragma once

#include <cstddef>

#include "versions/versions.h"

// Allows the versions that features permit (cpu_features_detected() for the
// program, 0 for the portable versions alone), puts each engine on its
// portable version, and opens a race for every engine that has two or more
// allowed versions.
void engines_start(unsigned features);

// The least length of one turn: long enough for a version to reach its
// pace and for the clock to resolve it, short enough that a slow
// candidate's few turns cost nothing one can see. And the turns each
// candidate gets: RACE_WARM_TURNS not judged, then RACE_ROUNDS of which it
// keeps its best. A pass cuts its pieces to RACE_PIECE bytes while a race
// is open, so a turn is under 2 * RACE_PIECE bytes.
constexpr size_t RACE_PIECE = 4096;
constexpr int RACE_WARM_TURNS = 1;
constexpr int RACE_ROUNDS = 4;
constexpr int RACE_TURNS = RACE_WARM_TURNS + RACE_ROUNDS;

// One engine's race: its candidates (the allowed rows, in table order), the
// least time each took for RACE_PIECE bytes, how many turns each has had,
// the turn under way and the version that runs between turns.
struct EngineRace {
    bool open;
    bool chosen;       // the race has closed and chosen
    size_t count;
    size_t turn;       // the candidate whose turn is under way or next
    const EngineVersion *candidate[MAX_CANDIDATES];
    double best[MAX_CANDIDATES];
    int turns[MAX_CANDIDATES];
    size_t turn_bytes;     // bytes of the turn under way timed so far
    double turn_seconds;   // and their time
    const EngineVersion *favoured;  // what the times so far favour
};
// The race as it stands, for the tests and the benchmark to look at; the
// program asks through the calls below.
const EngineRace *engine_race(Engine engine);

// The versions the engine chooses among in this run (its race's
// candidates, in table order; the one it runs where it has only one) into
// out; gives their count. For the self-test, which runs each.
size_t engine_candidates(Engine engine, const EngineVersion *out[MAX_CANDIDATES]);

// Opens a race of the engine over count candidates (at most
// MAX_CANDIDATES; engines_start gives the allowed rows, a test may give its
// own) and puts the engine on the first portable one, or the first.
void race_open(Engine engine, const EngineVersion *const *candidates, size_t count);

// The version that is to digest the engine's next piece, timed, or null
// once its choice is made.
const EngineVersion *race_version(Engine engine);

// Whether the engine's race is open with a fused version (digest/compress.h)
// among its candidates.
bool race_has_fused_candidate(Engine engine);

// Whether the turn under way in the engine's open race is judged: a
// warm-up turn's time is never looked at, so its pieces need no clock.
bool race_turn_judged(Engine engine);

// Records that version (the one race_version gave) took seconds for bytes
// of the engine's input. Once the pieces of a turn reach RACE_PIECE bytes,
// the turn ends and the next candidate's begins, and the times so far
// favour a version (fastest_version); after the last turn the race closes.
void race_record(const EngineVersion *version, double seconds, size_t bytes);

// Puts the version the times favour in use: between turns, and for good
// once the race has closed.
void use_favoured(Engine engine);

// Closes the engine's race on pieces of its own instead of the input's:
// for what digests no input (the time trial), and for the check before the
// digests beside it race with its time counted (feed.h).
void race_on_own_pieces(Engine engine);

// The version to use among one engine's timed candidates: the fastest,
// unless it beats the portable code by less than CHOICE_MARGIN of the
// portable code's time, so that noise never puts a version slower than the
// portable one in use. The portable code is the faster of the portable
// version and a fused one of its compression (which gains at most the
// check's time, often less than the margin). A power of two, so that the
// margin itself is exact. Times within tie seconds of the fastest (the
// clock's resolution, in a race) are a tie, which goes to a fused version:
// it does the check's work in the same loop.
constexpr double CHOICE_MARGIN = 1.0 / 32;
struct VersionTime {
    const EngineVersion *version;
    double seconds;
};
const EngineVersion *fastest_version(const VersionTime *times, size_t count, double tie = 0);
