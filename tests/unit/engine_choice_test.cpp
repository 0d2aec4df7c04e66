// Choosing among an engine's versions: the portable start, the race on the
// real input (when it closes, how often, on which bytes) and the choice from
// its times, given here as known costs where nothing real need be timed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/trial.h"
#include "digest/check.h"
#include "digest/md.h"
#include "platform/cpu_features.h"
#include "versions/race.h"
#include "digest/crc32.h"
#include "passes/crc32_table.h"
#include "passes/pass_io.h"
#include "passes/passes.h"
#include "tests/support/support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Stand-ins for one engine's rows: the choice looks at needs and times only.
const EngineVersion PORTABLE = {ENGINE_MD5, "portable", 0, md5_compress_portable};
const EngineVersion FAST = {ENGINE_MD5, "fast", CPU_X86_AVX512VL, md5_compress_portable};
const EngineVersion FASTER = {ENGINE_MD5, "faster", CPU_X86_SHA, md5_compress_portable};
void fused_not_run(uint32_t *, CheckContext *, const unsigned char *, size_t)
{
}
// The portable compression fused with the check, as a real row is.
const EngineVersion FUSED_PORTABLE = {ENGINE_MD5, "portable, check fused", CPU_X86_AVX2, md5_compress_portable,
                                      fused_not_run};

TEST(EngineChoice, FastestMeasuredVersionWinsOnlyByTheMarginOrMore)
{
    struct Case {
        const char *why;
        std::vector<VersionTime> times;
        const EngineVersion *expected;
    };
    // 32 units for the portable version: the margin is one unit, exactly.
    const double portable = 32, at_margin = 32 * (1 - CHOICE_MARGIN);
    const Case cases[] = {
        {"twice as fast", {{&PORTABLE, portable}, {&FAST, portable / 2}}, &FAST},
        {"made slower on purpose: twice as slow", {{&PORTABLE, portable}, {&FAST, 2 * portable}}, &PORTABLE},
        {"the portable one listed last", {{&FAST, 2 * portable}, {&PORTABLE, portable}}, &PORTABLE},
        {"faster by exactly the margin", {{&PORTABLE, portable}, {&FAST, at_margin}}, &FAST},
        {"faster by a hair less than the margin", {{&PORTABLE, portable}, {&FAST, at_margin + 1e-9}}, &PORTABLE},
        {"faster within the margin, which noise can give", {{&PORTABLE, portable}, {&FAST, portable - 0.5}},
         &PORTABLE},
        {"a tie", {{&PORTABLE, portable}, {&FAST, portable}}, &PORTABLE},
        {"the fastest of three", {{&PORTABLE, portable}, {&FAST, 20}, {&FASTER, 10}}, &FASTER},
        {"one fast, one slow", {{&FASTER, 3 * portable}, {&PORTABLE, portable}, {&FAST, 20}}, &FAST},
        {"no portable time: the fastest", {{&FAST, 20}, {&FASTER, 22}}, &FAST},
        // A fused row of the portable compression is the portable code.
        {"the portable code fused, faster within the margin", {{&PORTABLE, portable}, {&FUSED_PORTABLE, portable - 0.5}},
         &FUSED_PORTABLE},
        {"the portable code fused, slower", {{&FUSED_PORTABLE, portable + 0.5}, {&PORTABLE, portable}}, &PORTABLE},
        {"another beats the faster portable code by the margin or not at all",
         {{&PORTABLE, portable}, {&FUSED_PORTABLE, portable - 0.5}, {&FAST, at_margin}}, &FUSED_PORTABLE},
    };
    ASSERT_EQ(at_margin, 31.0);
    for (const Case &c : cases)
        EXPECT_EQ(fastest_version(c.times.data(), c.times.size()), c.expected) << c.why;
    EXPECT_EQ(fastest_version(nullptr, 0), nullptr);
}

// An accelerated compression fused with the check, as the PCLMULQDQ row is.
void compress_not_run(uint32_t *, const unsigned char *, size_t)
{
}
const EngineVersion FAST_FUSED = {ENGINE_MD5, "fast, check fused", CPU_X86_AVX512VL, compress_not_run, fused_not_run};

TEST(EngineChoice, ATieWithinTheClocksResolutionGoesToTheFusedVersion)
{
    struct Case {
        const char *why;
        std::vector<VersionTime> times;
        double tie;
        const EngineVersion *expected;
    };
    // A CRC-32 turn of some 140 ns, on a clock of 10 ns steps.
    const Case cases[] = {
        {"one step slower: a tie", {{&PORTABLE, 1000}, {&FAST, 130}, {&FAST_FUSED, 140}}, 20, &FAST_FUSED},
        {"listed first, the fused one one step faster", {{&FAST_FUSED, 130}, {&FAST, 140}, {&PORTABLE, 1000}}, 20,
         &FAST_FUSED},
        {"beyond the tie: the faster", {{&PORTABLE, 1000}, {&FAST, 130}, {&FAST_FUSED, 160}}, 20, &FAST},
        {"no tie asked: the faster", {{&PORTABLE, 1000}, {&FAST, 130}, {&FAST_FUSED, 140}}, 0, &FAST},
        // The portable code, kept by the margin, gives way only to a fused
        // form of itself.
        {"the portable code fused, within the tie", {{&PORTABLE, 100}, {&FUSED_PORTABLE, 101}}, 2, &FUSED_PORTABLE},
        {"an accelerated fused one within the margin", {{&PORTABLE, 100}, {&FAST_FUSED, 99}}, 2, &PORTABLE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fastest_version(c.times.data(), c.times.size(), c.tie), c.expected) << c.why;
}

// The first engine for which features allow two or more versions in this
// build, or ENGINE_COUNT.
Engine engine_with_a_choice(unsigned features)
{
    for (int e = 0; e < ENGINE_COUNT; e++) {
        size_t rows = 0;
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            rows += ENGINE_VERSIONS[i].engine == e && version_runs(&ENGINE_VERSIONS[i], features);
        if (rows >= 2)
            return static_cast<Engine>(e);
    }
    return ENGINE_COUNT;
}

TEST(EngineChoice, EveryEngineStartsOnItsPortableVersionWithARaceWhereItHasAChoice)
{
    for (unsigned features : {0u, cpu_features_detected(), ~0u}) {
        engines_start(features);
        for (int e = 0; e < ENGINE_COUNT; e++) {
            const Engine engine = static_cast<Engine>(e);
            EXPECT_EQ(version_in_use(engine), portable_version(engine)) << engine_record(engine)->name;
            const EngineRace *race = engine_race(engine);
            size_t allowed = 0;
            for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
                allowed += ENGINE_VERSIONS[i].engine == e && version_runs(&ENGINE_VERSIONS[i], features);
            EXPECT_EQ(race->count, allowed) << engine_record(engine)->name;
            EXPECT_EQ(race->open, allowed >= 2) << engine_record(engine)->name;
            EXPECT_FALSE(race->chosen);
        }
    }
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, RaceKeepsEachCandidatesLeastTimeAndChoosesOnceAfterTheLastTurn)
{
    // Every row of this build allowed; the times are made up, nothing runs.
    engines_start(~0u);
    const Engine engine = engine_with_a_choice(~0u);
    if (engine == ENGINE_COUNT)
        GTEST_SKIP() << "this build has one version of each engine";
    const EngineRace *race = engine_race(engine);
    ASSERT_EQ(race->candidate[0], portable_version(engine));
    // The least time of each sits in the middle of its turns, and is the only
    // one by which the portable version wins: keeping the first, the last or
    // the mean would choose the other.
    // The first turn only warms a candidate up: the other's, the fastest of
    // all, would win it the engine if it counted.
    const double portable_turns[RACE_TURNS] = {30, 50, 10, 40, 60};
    const double other_turns[RACE_TURNS] = {1, 20, 20, 12, 20};
    static_assert(RACE_WARM_TURNS == 1, "the times above hold one warm-up turn");
    // The turns go round from the last row, the table's most capable.
    int recorded = 0;
    for (int round = 0; round < RACE_TURNS; round++)
        for (size_t i = 0; i < race->count; i++) {
            const size_t k = (race->count - 1 + i) % race->count;
            const EngineVersion *turn = race_version(engine);
            ASSERT_EQ(turn, race->candidate[k]) << "round " << round;
            EXPECT_TRUE(race->open) << recorded << " turns";
            EXPECT_FALSE(race->chosen) << recorded << " turns";
            race_record(turn, k == 0 ? portable_turns[round] : other_turns[round], RACE_PIECE);
            recorded++;
        }
    EXPECT_FALSE(race->open);
    EXPECT_TRUE(race->chosen);
    EXPECT_EQ(race->best[0], 10);
    EXPECT_EQ(race->best[1], 12);
    use_favoured(engine);
    EXPECT_EQ(version_in_use(engine), portable_version(engine));
    EXPECT_EQ(race_version(engine), nullptr);
    // A late time changes nothing: the choice is made once.
    race_record(race->candidate[1], 1, RACE_PIECE);
    use_favoured(engine);
    EXPECT_TRUE(race->chosen);
    EXPECT_EQ(version_in_use(engine), portable_version(engine));

    // Reversed: the other candidate's least time wins it the engine.
    engines_start(~0u);
    for (int round = 0; round < RACE_TURNS; round++)
        for (size_t i = 0; i < race->count; i++) {
            const size_t k = (race->count - 1 + i) % race->count;
            race_record(race_version(engine), k == 0 ? other_turns[round] : portable_turns[round] / 2 + double(k),
                        RACE_PIECE);
        }
    use_favoured(engine);
    EXPECT_EQ(version_in_use(engine), race->candidate[1]);
    EXPECT_TRUE(race->chosen);
    engines_start(cpu_features_detected());
}

// Stand-ins for a second version of every engine, on any processor: each
// runs the engine's portable compression and counts the bytes it ran. SLOW
// runs it 32 times over (on a copy of the state, but the last), so that a
// race of four turns each keeps TWIN whatever the machine is doing, and
// whatever SLOW ran beyond its turns ran where the race should not have
// put it.
size_t TWIN_BYTES[ENGINE_COUNT];
size_t SLOW_BYTES[ENGINE_COUNT];

void run_counted(Engine engine, size_t *bytes, int times, uint32_t *state, const unsigned char *data,
                 size_t blocks)
{
    const EngineVersion *portable = portable_version(engine);
    bytes[engine] += blocks * engine_record(engine)->block;
    for (int i = 1; i < times; i++) {
        uint32_t scratch[MAX_STATE_WORDS];
        std::memcpy(scratch, state, engine_record(engine)->state_words * sizeof scratch[0]);
        portable->compress(scratch, data, blocks);
    }
    portable->compress(state, data, blocks);
}

void twin_sha1(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_SHA1, TWIN_BYTES, 1, s, d, n); }
void twin_md5(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_MD5, TWIN_BYTES, 1, s, d, n); }
void twin_md4(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_MD4, TWIN_BYTES, 1, s, d, n); }
void twin_crc32(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_CRC32, TWIN_BYTES, 1, s, d, n); }
void twin_check(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_CHECK, TWIN_BYTES, 1, s, d, n); }
void slow_sha1(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_SHA1, SLOW_BYTES, 32, s, d, n); }
void slow_md5(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_MD5, SLOW_BYTES, 32, s, d, n); }
void slow_md4(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_MD4, SLOW_BYTES, 32, s, d, n); }
void slow_crc32(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_CRC32, SLOW_BYTES, 32, s, d, n); }
void slow_check(uint32_t *s, const unsigned char *d, size_t n) { run_counted(ENGINE_CHECK, SLOW_BYTES, 32, s, d, n); }

// TWIN needs a feature, as an accelerated version does; SLOW, none, as the
// portable one.
const EngineVersion TWINS[] = {
    {ENGINE_SHA1, "twin", CPU_X86_AVX2, twin_sha1},
    {ENGINE_MD5, "twin", CPU_X86_AVX2, twin_md5},
    {ENGINE_MD4, "twin", CPU_X86_AVX2, twin_md4},
    {ENGINE_CRC32, "twin", CPU_X86_AVX2, twin_crc32},
    {ENGINE_CHECK, "twin", CPU_X86_AVX2, twin_check},
};
const EngineVersion SLOWS[] = {
    {ENGINE_SHA1, "slow", 0, slow_sha1},
    {ENGINE_MD5, "slow", 0, slow_md5},
    {ENGINE_MD4, "slow", 0, slow_md4},
    {ENGINE_CRC32, "slow", 0, slow_crc32},
    {ENGINE_CHECK, "slow", 0, slow_check},
};
static_assert(std::size(TWINS) == ENGINE_COUNT && std::size(SLOWS) == ENGINE_COUNT, "a twin and a slow stand-in for every engine");

// Opens every engine's race between SLOW and TWIN (TWIN's turn first
// where twin_first: the last candidate's), with the counts at zero.
void open_counted_races(bool twin_first)
{
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const EngineVersion *twin = &TWINS[e], *slow = &SLOWS[e];
        const EngineVersion *candidates[2] = {twin_first ? slow : twin, twin_first ? twin : slow};
        race_open(static_cast<Engine>(e), candidates, 2);
        TWIN_BYTES[e] = 0;
        SLOW_BYTES[e] = 0;
    }
}

// What the times of a race's first turns favour.
const EngineVersion *favoured_by_times(const EngineRace *race)
{
    VersionTime times[MAX_CANDIDATES];
    for (size_t k = 0; k < race->count; k++)
        times[k] = {race->candidate[k], race->best[k]};
    return fastest_version(times, race->count);
}

// What the engine's race must show once closed: TWIN kept, RACE_TURNS
// turns each, and SLOW run for its turns alone, each of at least
// RACE_PIECE bytes and at most turn_most.
void expect_closed_on_twin(Engine engine, size_t turn_most)
{
    const EngineRace *race = engine_race(engine);
    EXPECT_FALSE(race->open) << engine_record(engine)->name;
    EXPECT_TRUE(race->chosen) << engine_record(engine)->name;
    EXPECT_EQ(version_in_use(engine), &TWINS[engine]) << engine_record(engine)->name;
    EXPECT_EQ(*engine_record(engine)->compress_in_use, TWINS[engine].compress) << engine_record(engine)->name;
    for (size_t k = 0; k < race->count; k++)
        EXPECT_EQ(race->turns[k], RACE_TURNS) << engine_record(engine)->name << " " << race->candidate[k]->name;
    EXPECT_GE(SLOW_BYTES[engine], RACE_TURNS * RACE_PIECE) << engine_record(engine)->name;
    EXPECT_LE(SLOW_BYTES[engine], RACE_TURNS * turn_most) << engine_record(engine)->name;
}

TEST(EngineChoice, TurnsAreSpansOfPiecesOfAnySizeEachRunByTheCandidateWhoseTurnItIs)
{
    const std::string input = pattern_bytes(200000, 7);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(input.data());
    for (size_t piece : {size_t(1), size_t(1000), size_t(1024), RACE_PIECE, size_t(6400), size_t(262144)}) {
        open_counted_races(false);
        const EngineRace *race = engine_race(ENGINE_MD5);
        PassState state;
        pass_start(&state, FEED_MD5);
        // Each turn's pieces run on its candidate alone: the first turn's
        // on SLOW, the second's on TWIN, and nothing on the other.
        const size_t per_piece = piece < RACE_PIECE ? piece : RACE_PIECE;
        const size_t turn = (RACE_PIECE + per_piece - 1) / per_piece * per_piece;
        pass_feed(&state, piece, bytes, turn);
        EXPECT_EQ(SLOW_BYTES[ENGINE_MD5] + TWIN_BYTES[ENGINE_MD5], turn / 64 * 64) << piece;
        EXPECT_EQ(TWIN_BYTES[ENGINE_MD5], 0u) << piece;
        EXPECT_EQ(race->turns[1], 1) << piece;
        EXPECT_EQ(race->turns[0], 0) << piece;
        pass_feed(&state, piece, bytes + turn, turn);
        EXPECT_EQ(SLOW_BYTES[ENGINE_MD5] + TWIN_BYTES[ENGINE_MD5], 2 * turn / 64 * 64) << piece;
        EXPECT_LE(SLOW_BYTES[ENGINE_MD5], turn) << piece;
        EXPECT_EQ(race->turns[0], 1) << piece;
        EXPECT_TRUE(race->open) << piece;
        // The rest in reads of 65536 bytes, as pass_read gives them.
        for (size_t at = 2 * turn; at < input.size(); at += 65536)
            pass_feed(&state, piece, bytes + at, std::min<size_t>(65536, input.size() - at));
        expect_closed_on_twin(ENGINE_MD5, turn);
        // Blocks that straddle two turns run on the turn they complete.
        EXPECT_NEAR(double(SLOW_BYTES[ENGINE_MD5]), double(RACE_TURNS * turn), 64.0 * RACE_TURNS) << piece;
        EXPECT_EQ(state.bytes, input.size());
        unsigned char digest[MAX_DIGEST_BYTES];
        engine_finish(&state, ENGINE_MD5, digest);
        EXPECT_EQ(bytes_hex(digest, 16), md5_of(input)) << piece;
    }
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, AWarmUpTurnIsNotTimedAndAJudgedOneIs)
{
    // 1 KiB pieces into MD5's race: each candidate's warm-up turn counts
    // its bytes and no time; the first judged turn's piece (SLOW's, 32
    // times the portable code over 1 KiB) has a time.
    open_counted_races(false);
    const EngineRace *race = engine_race(ENGINE_MD5);
    const std::string input = pattern_bytes(1024, 9);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(input.data());
    PassState state;
    pass_start(&state, FEED_MD5);
    for (int piece = 0; piece < 2 * RACE_WARM_TURNS * int(RACE_PIECE / 1024); piece++) {
        ASSERT_FALSE(race_turn_judged(ENGINE_MD5)) << "piece " << piece;
        pass_feed(&state, 1024, bytes, input.size());
        EXPECT_EQ(race->turn_seconds, 0) << "piece " << piece;
    }
    ASSERT_TRUE(race_turn_judged(ENGINE_MD5));
    ASSERT_EQ(race_version(ENGINE_MD5), &SLOWS[ENGINE_MD5]);
    pass_feed(&state, 1024, bytes, input.size());
    EXPECT_EQ(race->turn_bytes, 1024u);
    EXPECT_GT(race->turn_seconds, 0);
    engines_start(cpu_features_detected());
}

// A fused stand-in for MD5: the fused contract (digest/compress.h) kept by
// the portable compression and check_update, which takes the same bytes at
// a 64-byte boundary as a fused loop does, the bytes it ran counted.
size_t FUSED_BYTES;
void fused_md5(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    FUSED_BYTES += 64 * blocks;
    portable_version(ENGINE_MD5)->compress(state, data, blocks);
    check_update(check, data, 64 * blocks);
}
const EngineVersion FUSED_TWIN = {ENGINE_MD5, "fused twin", CPU_X86_AVX2, twin_md5, fused_md5};

TEST(EngineChoice, AFusedVersionRacesTheUnfusedWithTheChecksTimeOnceTheChecksRaceHasClosed)
{
    // The check races SLOW against TWIN, MD5 SLOW against a fused TWIN. The
    // pass closes the check's race on its own pieces before any read.
    open_counted_races(true);
    const EngineVersion *md5[2] = {&SLOWS[ENGINE_MD5], &FUSED_TWIN};
    race_open(ENGINE_MD5, md5, 2);
    FUSED_BYTES = 0;
    const EngineRace *race = engine_race(ENGINE_MD5);
    const std::string input = pattern_bytes(1 << 20, 5);
    const auto *bytes = reinterpret_cast<const unsigned char *>(input.data());
    PassState state;
    pass_start(&state, FEED_MD5);
    pass_start_check(&state);
    ASSERT_FALSE(engine_race(ENGINE_CHECK)->open);
    EXPECT_EQ(version_in_use(ENGINE_CHECK), &TWINS[ENGINE_CHECK]);
    size_t at = 0;
    for (; at < input.size(); at += 65536)
        pass_feed(&state, PASS_READ_SIZE, bytes + at, std::min<size_t>(65536, input.size() - at));
    // Then the fused one wins (SLOW runs 32 times over, with the check's
    // time as much a part of its turns as of the fused one's), and runs
    // the rest.
    EXPECT_TRUE(race->chosen);
    EXPECT_EQ(version_in_use(ENGINE_MD5), &FUSED_TWIN);
    EXPECT_GT(FUSED_BYTES, input.size() / 2);
    unsigned char digest[MAX_DIGEST_BYTES], check[MAX_DIGEST_BYTES];
    engine_finish(&state, ENGINE_MD5, digest);
    engine_finish(&state, ENGINE_CHECK, check);
    EXPECT_EQ(bytes_hex(digest, 16), md5_of(input));
    CheckContext plain;
    check_init(&plain);
    check_update(&plain, bytes, input.size());
    unsigned char plain_check[CHECK_BYTES];
    check_final(plain_check, &plain);
    EXPECT_EQ(bytes_hex(check, CHECK_BYTES), bytes_hex(plain_check, CHECK_BYTES));
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, BetweenTurnsTheFavouredVersionRunsNotTheLastTimed)
{
    open_counted_races(true);
    PassState state;
    pass_start(&state, FEED_SHA1);
    // A warm-up turn each, then one judged turn each.
    const std::string input = pattern_bytes((RACE_WARM_TURNS + 1) * 2 * RACE_PIECE, 3);
    pass_feed(&state, RACE_PIECE, reinterpret_cast<const unsigned char *>(input.data()), input.size());
    const EngineRace *race = engine_race(ENGINE_SHA1);
    ASSERT_TRUE(race->open);
    ASSERT_EQ(race->turns[0], RACE_WARM_TURNS + 1);
    // SLOW had the last turn; what runs now, and what comes from outside a
    // pass, is what the one judged turn each favours: TWIN, unless the
    // machine stalled TWIN's turn.
    ASSERT_EQ(race->favoured, favoured_by_times(race));
    EXPECT_EQ(*engine_record(ENGINE_SHA1)->compress_in_use, race->favoured->compress);
    ShaDigest digest;
    sha_string(input.c_str(), &digest);
    if (race->favoured == &TWINS[ENGINE_SHA1]) {
        EXPECT_EQ(SLOW_BYTES[ENGINE_SHA1], (RACE_WARM_TURNS + 1) * RACE_PIECE);
    }
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, TurnsOfUnequalLengthAreComparedPer4KiB)
{
    // FAST took 20 s for two pieces' worth, PORTABLE 12 s for one: per
    // RACE_PIECE bytes FAST is the faster, 10 against 12.
    // FAST, the last row, has the first turn.
    const EngineVersion *candidates[2] = {&PORTABLE, &FAST};
    race_open(ENGINE_MD5, candidates, 2);
    const EngineRace *race = engine_race(ENGINE_MD5);
    for (int warm = 0; warm < RACE_WARM_TURNS; warm++) {
        race_record(&FAST, 1000, RACE_PIECE);
        race_record(&PORTABLE, 1000, RACE_PIECE);
    }
    race_record(&FAST, 20, 2 * RACE_PIECE);
    race_record(&PORTABLE, 12, RACE_PIECE);
    EXPECT_EQ(race->best[1], 10);
    EXPECT_EQ(race->best[0], 12);
    EXPECT_EQ(race->favoured, &FAST);
    engines_start(cpu_features_detected());
}

// A stand-in that counts its calls, as the only version of MD5 (no race).
int MD5_CALLS = 0;
void counted_md5(uint32_t *s, const unsigned char *d, size_t n)
{
    MD5_CALLS++;
    md5_compress_portable(s, d, n);
}
const EngineVersion COUNTED_MD5 = {ENGINE_MD5, "counted", 0, counted_md5};
// The same, as an accelerated version would be, for a race of two.
const EngineVersion COUNTED_MD5_TOO = {ENGINE_MD5, "counted too", 1u << 31, counted_md5};

// A fused SHA-1 stand-in that counts the blocks it takes.
size_t FUSED_BLOCKS = 0;
void counted_sha_check(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    FUSED_BLOCKS += blocks;
    check_update(check, data, 64 * blocks);
    sha_compress_portable(state, data, blocks);
}
const EngineVersion COUNTED_FUSED_SHA1 = {ENGINE_SHA1, "counted fused", 0, sha_compress_portable, counted_sha_check};

TEST(EngineChoice, APieceFromABlockBoundaryGoesWholeThroughTheFusedCall)
{
    const EngineVersion *only = &COUNTED_FUSED_SHA1;
    race_open(ENGINE_SHA1, &only, 1);
    const EngineVersion *check = portable_version(ENGINE_CHECK);
    race_open(ENGINE_CHECK, &check, 1);
    const std::string input = pattern_bytes(64 * 10 + 5, 6);
    const auto *bytes = reinterpret_cast<const unsigned char *>(input.data());
    // At the pass's start, and 64 bytes into it: every whole block fused.
    for (size_t before : {size_t(0), size_t(64)}) {
        PassState state;
        pass_start(&state, FEED_SHA1 | FEED_CHECK);
        pass_feed(&state, 6400, bytes, before);
        FUSED_BLOCKS = 0;
        pass_feed(&state, 6400, bytes + before, 64 * 9 + 5);
        EXPECT_EQ(FUSED_BLOCKS, 9u) << before << " bytes before";
    }
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, TheFirstPassOfARegularFileClosesTheChecksRaceOnItsOwnPieces)
{
    // A file just too large to be held, far smaller than the check race's
    // turns: the race is closed all the same once the first pass has run,
    // not left to the input. A held file feeds no check, and leaves it open.
    ScratchDir dir;
    for (size_t size : {PASS_HELD_SIZE, PASS_HELD_SIZE + 1}) {
        open_counted_races(false);
        ASSERT_TRUE(engine_race(ENGINE_CHECK)->open);
        write_file(dir.file("f"), pattern_bytes(size, 2));
        ShaDigest digest;
        FirstPass first;
        ASSERT_EQ(sha_file(dir.file("f").c_str(), &digest, &first), PASS_OK);
        EXPECT_EQ(first.expected.held, size <= PASS_HELD_SIZE) << size;
        EXPECT_EQ(engine_race(ENGINE_CHECK)->open, first.expected.held) << size;
        EXPECT_EQ(TWIN_BYTES[ENGINE_CHECK] + SLOW_BYTES[ENGINE_CHECK] == 0, first.expected.held) << size;
    }
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, PiecesAreCutOnlyWhileAnEngineFedHasItsRaceOpen)
{
    // SHA-1's race open, MD5's closed: an MD5 pass's read goes to MD5 whole.
    open_counted_races(false);
    const EngineVersion *only[1] = {&COUNTED_MD5};
    race_open(ENGINE_MD5, only, 1);
    ASSERT_TRUE(engine_race(ENGINE_SHA1)->open);
    ASSERT_FALSE(engine_race(ENGINE_MD5)->open);
    const std::string input = pattern_bytes(PASS_READ_SIZE, 4);
    PassState state;
    pass_start(&state, FEED_MD5);
    MD5_CALLS = 0;
    pass_feed(&state, PASS_READ_SIZE, reinterpret_cast<const unsigned char *>(input.data()), input.size());
    EXPECT_EQ(MD5_CALLS, 1);

    // MD5's own race: its reads cut to RACE_PIECE while it is open, and
    // whole again once it has closed.
    const EngineVersion *two[2] = {&COUNTED_MD5, &COUNTED_MD5_TOO};
    race_open(ENGINE_MD5, two, 2);
    pass_start(&state, FEED_MD5);
    MD5_CALLS = 0;
    pass_feed(&state, PASS_READ_SIZE, reinterpret_cast<const unsigned char *>(input.data()), RACE_PIECE * 4);
    EXPECT_EQ(MD5_CALLS, 4);
    for (int reads = 0; engine_race(ENGINE_MD5)->open && reads < 100; reads++)
        pass_feed(&state, PASS_READ_SIZE, reinterpret_cast<const unsigned char *>(input.data()), input.size());
    ASSERT_FALSE(engine_race(ENGINE_MD5)->open);
    MD5_CALLS = 0;
    pass_feed(&state, PASS_READ_SIZE, reinterpret_cast<const unsigned char *>(input.data()), input.size());
    EXPECT_EQ(MD5_CALLS, 1);
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, AStreamThatEndsWithinATurnIsFinishedByTheFavouredVersion)
{
    // TWIN's turn first, SLOW (needing nothing) favoured until the times say
    // otherwise: 100 bytes run a block on TWIN, timed; the last block, with
    // the padding, is no turn's, and runs on SLOW.
    open_counted_races(true);
    ASSERT_EQ(engine_race(ENGINE_MD5)->favoured, &SLOWS[ENGINE_MD5]);
    const std::string input = pattern_bytes(100, 5);
    PassState state;
    pass_start(&state, FEED_MD5);
    pass_feed(&state, 1024, reinterpret_cast<const unsigned char *>(input.data()), input.size());
    EXPECT_EQ(TWIN_BYTES[ENGINE_MD5], 64u);
    EXPECT_EQ(SLOW_BYTES[ENGINE_MD5], 0u);
    unsigned char digest[MAX_DIGEST_BYTES];
    engine_finish(&state, ENGINE_MD5, digest);
    EXPECT_EQ(TWIN_BYTES[ENGINE_MD5], 64u);
    EXPECT_EQ(SLOW_BYTES[ENGINE_MD5], 64u);
    EXPECT_EQ(bytes_hex(digest, 16), md5_of(input));
    engines_start(cpu_features_detected());
}

// Bytes in a pipe, read through /dev/fd as a shell's process substitution
// gives them. What the pipe can hold is in it before the reader starts, so
// that it comes in one read; a thread writes anything more.
struct PipeInput {
    int fds[2] = {-1, -1};
    std::thread writer;
    explicit PipeInput(const std::string &bytes)
    {
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        if (bytes.size() <= 65536) {
            if (write(fds[1], bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                throw std::runtime_error("write to a pipe failed");
            close(fds[1]);
            return;
        }
        writer = std::thread([this, bytes] {
            for (size_t at = 0; at < bytes.size();) {
                ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
                if (n <= 0)
                    break;
                at += size_t(n);
            }
            close(fds[1]);
        });
    }
    std::string name() const { return "/dev/fd/" + std::to_string(fds[0]); }
    ~PipeInput()
    {
        if (writer.joinable())
            writer.join();
        close(fds[0]);
    }
};

TEST(EngineChoice, EachPassClosesItsEnginesRaceOnARegularFileAndOnAPipe)
{
    const std::string input = pattern_bytes(size_t(1) << 20, 11);
    ScratchDir dir;
    const std::string path = dir.file("one-mebibyte");
    write_file(path, input);

    // A regular file: each pass closes its own engine's race, and no other.
    open_counted_races(false);
    ShaDigest sha;
    FirstPass first;
    ASSERT_EQ(sha_file(path.c_str(), &sha, &first), PASS_OK);
    EXPECT_EQ(sha_hex(sha.word), sha_of(input));
    expect_closed_on_twin(ENGINE_SHA1, RACE_PIECE);
    EXPECT_TRUE(engine_race(ENGINE_MD5)->open);
    CaptureStdout();
    EXPECT_EQ(md5_file(path.c_str(), &first), PASS_OK);
    EXPECT_EQ(md4_file(path.c_str(), &first), PASS_OK);
    const std::string lines = GetCapturedStdout();
    EXPECT_NE(lines.find(md5_of(input)), std::string::npos) << lines;
    EXPECT_NE(lines.find(md4_of(input)), std::string::npos) << lines;
    expect_closed_on_twin(ENGINE_MD5, RACE_PIECE);
    expect_closed_on_twin(ENGINE_MD4, RACE_PIECE);
    EXPECT_TRUE(engine_race(ENGINE_CRC32)->open);
    // The CRC-32 pass's reads of 256 KiB are cut to RACE_PIECE while its
    // race is open: four reads would not close it otherwise.
    uint32_t crc = 0;
    EXPECT_EQ(crc32_file(path.c_str(), &crc, &first), PASS_OK);
    EXPECT_EQ(crc, ~crc32_update_bytewise(0xFFFFFFFF, reinterpret_cast<const unsigned char *>(input.data()),
                                          input.size()));
    expect_closed_on_twin(ENGINE_CRC32, RACE_PIECE);

    // A pipe is read once, into all four: every race closes on it. Its
    // reads may end anywhere, so a turn is up to twice RACE_PIECE.
    open_counted_races(false);
    {
        PipeInput pipe_input(input);
        ASSERT_EQ(sha_file(pipe_input.name().c_str(), &sha, &first), PASS_OK);
    }
    EXPECT_TRUE(first.has_every_digest);
    EXPECT_EQ(sha_hex(sha.word), sha_of(input));
    EXPECT_EQ(bytes_hex(first.digest[ENGINE_MD5], 16), md5_of(input));
    // The check is not fed: an input read once has nothing to compare.
    for (int e = 0; e < ENGINE_COUNT; e++)
        if (FEED_ALL & feed_bit(static_cast<Engine>(e)))
            expect_closed_on_twin(static_cast<Engine>(e), 2 * RACE_PIECE - 1);
    EXPECT_EQ(engine_race(ENGINE_CHECK)->turns[0] + engine_race(ENGINE_CHECK)->turns[1], 0);
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, ARaceLeftOpenByAShortStreamClosesOnTheRegularFileAfterIt)
{
    // As quilk <(head -c 16384 /dev/zero) big.iso: a warm-up turn and a
    // judged one each, then a file of 1 MiB through the four passes.
    open_counted_races(true);
    ShaDigest sha;
    FirstPass first;
    {
        PipeInput pipe_input(std::string((RACE_WARM_TURNS + 1) * 2 * RACE_PIECE, '\0'));
        ASSERT_EQ(sha_file(pipe_input.name().c_str(), &sha, &first), PASS_OK);
    }
    for (int e = 0; e < ENGINE_COUNT; e++) {
        if (!(FEED_ALL & feed_bit(static_cast<Engine>(e))))
            continue;  // the check: not fed on an input read once
        const EngineRace *race = engine_race(static_cast<Engine>(e));
        EXPECT_TRUE(race->open) << engine_record(static_cast<Engine>(e))->name;
        EXPECT_EQ(race->turns[0], RACE_WARM_TURNS + 1) << engine_record(static_cast<Engine>(e))->name;
        EXPECT_EQ(race->turns[1], RACE_WARM_TURNS + 1) << engine_record(static_cast<Engine>(e))->name;
        // TWIN's turn was first, SLOW's last; the favoured one (TWIN,
        // unless the machine stalled its judged turn) is what the next file
        // starts on.
        EXPECT_EQ(race->favoured, favoured_by_times(race));
        EXPECT_EQ(*engine_record(static_cast<Engine>(e))->compress_in_use, race->favoured->compress)
            << engine_record(static_cast<Engine>(e))->name;
    }
    ScratchDir dir;
    const std::string path = dir.file("after");
    write_file(path, pattern_bytes(size_t(1) << 20, 5));
    ASSERT_EQ(sha_file(path.c_str(), &sha, &first), PASS_OK);
    CaptureStdout();
    EXPECT_EQ(md5_file(path.c_str(), &first), PASS_OK);
    EXPECT_EQ(md4_file(path.c_str(), &first), PASS_OK);
    GetCapturedStdout();
    uint32_t crc = 0;
    EXPECT_EQ(crc32_file(path.c_str(), &crc, &first), PASS_OK);
    for (int e = 0; e < ENGINE_COUNT; e++)
        expect_closed_on_twin(static_cast<Engine>(e), 2 * RACE_PIECE - 1);
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, TimeTrialClosesTheSha1RaceBeforeItsRun)
{
    // With SLOW favoured until the race closes, the 10,000,000 bytes run on
    // TWIN only if the race closed first: the bytes and the padding block.
    open_counted_races(false);
    CaptureStdout();
    time_trial_command();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind("Performing 10,000,000 byte time trial...finished.\n", 0), 0u) << out;
    expect_closed_on_twin(ENGINE_SHA1, RACE_PIECE);
    EXPECT_EQ(SLOW_BYTES[ENGINE_SHA1], RACE_TURNS * RACE_PIECE);
    EXPECT_EQ(TWIN_BYTES[ENGINE_SHA1], RACE_TURNS * RACE_PIECE + 10000000 + 64);

    // And with this processor's own versions, where it has two or more.
    engines_start(cpu_features_detected());
    CaptureStdout();
    time_trial_command();
    GetCapturedStdout();
    const EngineRace *race = engine_race(ENGINE_SHA1);
    EXPECT_FALSE(race->open);
    EXPECT_EQ(race->chosen, race->count >= 2);
    engines_start(cpu_features_detected());
}

TEST(EngineChoice, RaceOnOwnPiecesClosesEveryRaceOnARunnableVersion)
{
    const unsigned has = cpu_features_detected();
    engines_start(has);
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const Engine engine = static_cast<Engine>(e);
        race_on_own_pieces(engine);
        const EngineRace *race = engine_race(engine);
        EXPECT_FALSE(race->open) << engine_record(engine)->name;
        EXPECT_EQ(race->chosen, race->count >= 2) << engine_record(engine)->name;
        EXPECT_TRUE(version_runs(version_in_use(engine), has)) << engine_record(engine)->name;
    }
    engines_start(cpu_features_detected());
}

} // namespace
