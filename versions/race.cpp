// The race among an engine's versions, after the Linux kernel's RAID-6 and
// XOR choosers (each candidate timed over the same amount of work, the
// fastest wins), but timed on the input itself.
#include "versions/race.h"

#include <cstring>

#include "platform/os.h"

namespace {

EngineRace RACES[ENGINE_COUNT];

} // namespace

void engines_start(unsigned features)
{
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const EngineVersion *candidates[MAX_CANDIDATES];
        size_t count = 0;
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            if (ENGINE_VERSIONS[i].engine == e && version_runs(&ENGINE_VERSIONS[i], features))
                candidates[count++] = &ENGINE_VERSIONS[i];
        race_open(static_cast<Engine>(e), candidates, count);
    }
}

const EngineRace *engine_race(Engine engine)
{
    return &RACES[engine];
}

size_t engine_candidates(Engine engine, const EngineVersion *out[MAX_CANDIDATES])
{
    const EngineRace &race = RACES[engine];
    for (size_t i = 0; i < race.count; i++)
        out[i] = race.candidate[i];
    if (race.count > 0)
        return race.count;
    out[0] = version_in_use(engine);
    return 1;
}

void race_open(Engine engine, const EngineVersion *const *candidates, size_t count)
{
    EngineRace &race = RACES[engine];
    race = EngineRace{};
    for (size_t i = 0; i < count && i < MAX_CANDIDATES; i++) {
        race.candidate[race.count++] = candidates[i];
        if (race.favoured == nullptr && candidates[i]->needs == 0)
            race.favoured = candidates[i];
    }
    if (race.favoured == nullptr)
        race.favoured = race.candidate[0];
    race.open = race.count >= 2;
    // The first turn goes to the last row, the engine's fused or widest
    // version: an input of one turn (a file of 4 KiB) is digested by it,
    // not by the portable version, whose turn comes next.
    race.turn = race.open ? race.count - 1 : 0;
    use_version(race.favoured);
}

const EngineVersion *race_version(Engine engine)
{
    const EngineRace &race = RACES[engine];
    return race.open ? race.candidate[race.turn] : nullptr;
}

bool race_turn_judged(Engine engine)
{
    const EngineRace &race = RACES[engine];
    return race.open && race.turns[race.turn] >= RACE_WARM_TURNS;
}

bool race_has_fused_candidate(Engine engine)
{
    const EngineRace &race = RACES[engine];
    for (size_t k = 0; race.open && k < race.count; k++)
        if (race.candidate[k]->fused != nullptr)
            return true;
    return false;
}

namespace {

// The turn under way has its RACE_PIECE bytes: its time for RACE_PIECE
// bytes, whatever the pieces added up to, kept where it is the candidate's
// best, unless the turn only warmed the candidate up; the next candidate's
// turn begins. Turns are taken in rotation, so
// that a slow moment (an interrupt, a change of clock) falls on one
// candidate's one turn.
void end_turn(EngineRace &race)
{
    const size_t k = race.turn;
    const double seconds_per_piece = race.turn_seconds * double(RACE_PIECE) / double(race.turn_bytes);
    if (race.turns[k] == RACE_WARM_TURNS || (race.turns[k] > RACE_WARM_TURNS && seconds_per_piece < race.best[k]))
        race.best[k] = seconds_per_piece;
    race.turns[k]++;
    race.turn_bytes = 0;
    race.turn_seconds = 0;
    race.turn = (k + 1) % race.count;
}

// The least time two readings of the clock can be told apart by: the least
// nonzero difference between readings in a row, over a few pairs (a clock
// of 1 ns whose reading takes 20 ns steps by 20). Asked once, at the first
// judged turn. A clock that does not move (a test's) gives 0.
double clock_step_seconds()
{
    static double step = -1;
    if (step < 0) {
        int64_t least = 0;
        for (int pair = 0; pair < 8; pair++) {
            const int64_t first = os_clock_ns();
            int64_t next = first;
            for (int i = 0; i < 1000 && next == first; i++)
                next = os_clock_ns();
            if (next > first && (least == 0 || next - first < least))
                least = next - first;
        }
        step = double(least) * 1e-9;
    }
    return step;
}

// What the times so far favour; times within two of the clock's steps of
// each other are a tie.
const EngineVersion *favourite(const EngineRace &race)
{
    VersionTime times[MAX_CANDIDATES];
    size_t timed = 0;
    for (size_t i = 0; i < race.count; i++)
        if (race.turns[i] > RACE_WARM_TURNS)
            times[timed++] = {race.candidate[i], race.best[i]};
    return timed == 0 ? nullptr : fastest_version(times, timed, 2 * clock_step_seconds());
}

// Closed once every candidate has had its last turn.
void close_when_run(EngineRace &race)
{
    for (size_t i = 0; i < race.count; i++)
        if (race.turns[i] < RACE_TURNS)
            return;
    race.open = false;
    race.chosen = true;
}

} // namespace

void race_record(const EngineVersion *version, double seconds, size_t bytes)
{
    EngineRace &race = RACES[version->engine];
    if (!race.open || race.candidate[race.turn] != version)
        return;
    race.turn_bytes += bytes;
    race.turn_seconds += seconds;
    if (race.turn_bytes >= RACE_PIECE) {
        end_turn(race);
        // Until a judged turn, the version favoured from the start.
        if (const EngineVersion *favoured = favourite(race))
            race.favoured = favoured;
        close_when_run(race);
    }
}

void use_favoured(Engine engine)
{
    use_version(RACES[engine].favoured);
}

void race_on_own_pieces(Engine engine)
{
    static unsigned char piece[RACE_PIECE];
    for (size_t i = 0; i < RACE_PIECE; i++)
        piece[i] = static_cast<unsigned char>(i * 167 + (i >> 8));
    // Any state will do: each version takes the same words.
    uint32_t state[MAX_STATE_WORDS];
    static_assert(sizeof state == sizeof SHA_INITIAL);
    std::memcpy(state, SHA_INITIAL, sizeof state);
    while (const EngineVersion *version = race_version(engine)) {
        int64_t start = os_clock_ns();
        version->compress(state, piece, RACE_PIECE / engine_record(engine)->block);
        race_record(version, double(os_clock_ns() - start) * 1e-9, RACE_PIECE);
        use_favoured(engine);
        // The state feeds the next piece: no call can be left out.
        piece[0] ^= static_cast<unsigned char>(state[0]);
    }
}

namespace {

// The portable code: the portable version, or a fused one that runs its
// compression with the check beside it (timed with the check's work, as the
// portable one is then).
bool runs_portable_code(const EngineVersion *version)
{
    const EngineVersion *portable = portable_version(version->engine);
    return version->needs == 0 ||
           (version->fused != nullptr && portable != nullptr && version->compress == portable->compress);
}

} // namespace

const EngineVersion *fastest_version(const VersionTime *times, size_t count, double tie)
{
    const VersionTime *portable = nullptr;
    const VersionTime *fastest = nullptr;
    for (size_t i = 0; i < count; i++) {
        if (runs_portable_code(times[i].version) && (portable == nullptr || times[i].seconds < portable->seconds))
            portable = &times[i];
        if (fastest == nullptr || times[i].seconds < fastest->seconds)
            fastest = &times[i];
    }
    if (fastest == nullptr)
        return nullptr;
    const VersionTime *winner =
        portable != nullptr && fastest->seconds > portable->seconds * (1 - CHOICE_MARGIN) ? portable : fastest;
    // A tie with the winner goes to a fused version, which runs the check
    // in the same loop: the clock cannot show the difference, the work can.
    // The portable code gives way only to a fused form of itself.
    const bool portable_won = runs_portable_code(winner->version);
    for (size_t i = 0; i < count && winner->version->fused == nullptr; i++)
        if (times[i].version->fused != nullptr && times[i].seconds <= winner->seconds + tie &&
            (!portable_won || runs_portable_code(times[i].version)))
            winner = &times[i];
    return winner->version;
}
