// Choosing among an engine's versions: the portable start, the trial on the
// real input (when it closes, how often, on which bytes) and the choice from
// its times, given here as known costs where nothing real need be timed.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "digest/cpu_features.h"
#include "digest/md.h"
#include "passes/crc32.h"
#include "passes/pass_io.h"
#include "tests/engine_sets.h"
#include "tests/support.h"

namespace {

// Stand-ins for one engine's rows: the choice looks at needs and times only.
const EngineVersion PORTABLE = {ENGINE_MD5, "portable", 0, md5_compress_portable};
const EngineVersion FAST = {ENGINE_MD5, "fast", CPU_X86_AVX512VL, md5_compress_portable};
const EngineVersion FASTER = {ENGINE_MD5, "faster", CPU_X86_SHA, md5_compress_portable};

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
    };
    ASSERT_EQ(at_margin, 31.0);
    for (const Case &c : cases)
        EXPECT_EQ(fastest_version(c.times.data(), c.times.size()), c.expected) << c.why;
    EXPECT_EQ(fastest_version(nullptr, 0), nullptr);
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

TEST(EngineChoice, EveryEngineStartsOnItsPortableVersionWithATrialWhereItHasAChoice)
{
    for (unsigned features : {0u, cpu_features_detected(), ~0u}) {
        engines_start(features);
        for (int e = 0; e < ENGINE_COUNT; e++) {
            const Engine engine = static_cast<Engine>(e);
            EXPECT_EQ(version_in_use(engine), portable_version(engine)) << engine_name(engine);
            const EngineTrial *trial = engine_trial(engine);
            size_t allowed = 0;
            for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
                allowed += ENGINE_VERSIONS[i].engine == e && version_runs(&ENGINE_VERSIONS[i], features);
            EXPECT_EQ(trial->count, allowed) << engine_name(engine);
            EXPECT_EQ(trial->open, allowed >= 2) << engine_name(engine);
            EXPECT_EQ(trial->choices, 0u);
        }
    }
    engines_start(TEST_FEATURES);
}

TEST(EngineChoice, TrialKeepsEachCandidatesLeastTimeAndChoosesOnceAfterTheLastTurn)
{
    // Every row of this build allowed; the times are made up, nothing runs.
    engines_start(~0u);
    const Engine engine = engine_with_a_choice(~0u);
    if (engine == ENGINE_COUNT)
        GTEST_SKIP() << "this build has one version of each engine";
    const EngineTrial *trial = engine_trial(engine);
    ASSERT_EQ(trial->candidate[0], portable_version(engine));
    // The least time of each sits in the middle of its turns, and is the only
    // one by which the portable version wins: keeping the first, the last or
    // the mean would choose the other.
    const double portable_turns[TRIAL_ROUNDS] = {50, 10, 40, 60};
    const double other_turns[TRIAL_ROUNDS] = {20, 20, 12, 20};
    int recorded = 0;
    for (int round = 0; round < TRIAL_ROUNDS; round++)
        for (size_t k = 0; k < trial->count; k++) {
            const EngineVersion *turn = trial_version(engine);
            ASSERT_EQ(turn, trial->candidate[k]) << "round " << round;
            EXPECT_TRUE(trial->open) << recorded << " turns";
            EXPECT_EQ(trial->choices, 0u) << recorded << " turns";
            trial_record(turn, k == 0 ? portable_turns[round] : other_turns[round]);
            recorded++;
        }
    EXPECT_FALSE(trial->open);
    EXPECT_EQ(trial->choices, 1u);
    EXPECT_EQ(trial->best[0], 10);
    EXPECT_EQ(trial->best[1], 12);
    EXPECT_EQ(version_in_use(engine), portable_version(engine));
    EXPECT_EQ(trial_version(engine), nullptr);
    // A late time changes nothing: the choice is made once.
    trial_record(trial->candidate[1], 1);
    EXPECT_EQ(trial->choices, 1u);
    EXPECT_EQ(version_in_use(engine), portable_version(engine));

    // Reversed: the other candidate's least time wins it the engine.
    engines_start(~0u);
    for (int round = 0; round < TRIAL_ROUNDS; round++)
        for (size_t k = 0; k < trial->count; k++)
            trial_record(trial_version(engine), k == 0 ? other_turns[round] : portable_turns[round] / 2 + double(k));
    EXPECT_EQ(version_in_use(engine), trial->candidate[1]);
    EXPECT_EQ(trial->choices, 1u);
    engines_start(TEST_FEATURES);
}

TEST(EngineChoice, TrialRunsOnTheEnginesOwnFullPiecesOfInputAndClosesAfterTheLast)
{
    const unsigned has = cpu_features_detected();
    const Engine engine = engine_with_a_choice(has);
    if (engine == ENGINE_COUNT)
        GTEST_SKIP() << "this processor runs one version of each engine";
    engines_start(has);
    const EngineTrial *trial = engine_trial(engine);
    const size_t turns = trial->count * TRIAL_ROUNDS;
    const std::string input = pattern_bytes(turns * TRIAL_PIECE + 3 * TRIAL_PIECE, 7);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(input.data());

    // Another engine's input and pieces short of TRIAL_PIECE count for nothing.
    const Engine other = static_cast<Engine>((engine + 1) % ENGINE_COUNT);
    PassState elsewhere;
    pass_start(&elsewhere, feed_bit(other));
    pass_feed(&elsewhere, 65536, bytes, 8 * TRIAL_PIECE);
    PassState state;
    pass_start(&state, feed_bit(engine));
    pass_feed(&state, 65536, bytes, TRIAL_PIECE - 1);
    pass_feed(&state, TRIAL_PIECE - 1, bytes + TRIAL_PIECE - 1, 2 * (TRIAL_PIECE - 1));
    size_t at = 3 * (TRIAL_PIECE - 1);
    for (size_t k = 0; k < trial->count; k++)
        EXPECT_EQ(trial->turns[k], 0) << trial->candidate[k]->name;
    EXPECT_TRUE(trial->open);

    // Then each full piece is one turn, whatever size the caller's pieces
    // and reads are; the trial closes with the last turn, not before.
    for (size_t turn = 0; turn < turns; turn++) {
        EXPECT_TRUE(trial->open) << turn << " turns";
        pass_feed(&state, 65536, bytes + at, TRIAL_PIECE);
        at += TRIAL_PIECE;
    }
    EXPECT_FALSE(trial->open);
    EXPECT_EQ(trial->choices, 1u);
    for (size_t k = 0; k < trial->count; k++)
        EXPECT_EQ(trial->turns[k], TRIAL_ROUNDS) << trial->candidate[k]->name;
    pass_feed(&state, 65536, bytes + at, input.size() - at);
    EXPECT_EQ(trial->choices, 1u);
    EXPECT_EQ(state.bytes, input.size());

    // And the digest is the input's, whichever versions ran its pieces.
    std::string expected;
    std::string got;
    MdDigest md;
    switch (engine) {
    case ENGINE_SHA1:
        sha_final(&state.sha);
        got = sha_hex(state.sha.state);
        expected = sha_of(input);
        break;
    case ENGINE_MD5:
        md5_final(&md, &state.md5);
        got = md_hex(md);
        expected = md5_of(input);
        break;
    case ENGINE_MD4:
        md4_final(&md, &state.md4);
        got = md_hex(md);
        expected = md4_of(input);
        break;
    case ENGINE_CRC32:
        got = std::to_string(~state.crc);
        expected = std::to_string(~crc32_update_bytewise(0xFFFFFFFF, bytes, input.size()));
        break;
    case ENGINE_COUNT:
        break;
    }
    EXPECT_EQ(got, expected) << engine_name(engine);
    std::cout << engine_name(engine) << " chosen here: " << version_in_use(engine)->name << "\n";
    engines_start(TEST_FEATURES);
}

TEST(EngineChoice, TrialApartClosesEveryTrialOnARunnableVersion)
{
    const unsigned has = cpu_features_detected();
    engines_start(has);
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const Engine engine = static_cast<Engine>(e);
        trial_run_apart(engine);
        const EngineTrial *trial = engine_trial(engine);
        EXPECT_FALSE(trial->open) << engine_name(engine);
        EXPECT_EQ(trial->choices, trial->count >= 2 ? 1u : 0u) << engine_name(engine);
        EXPECT_TRUE(version_runs(version_in_use(engine), has)) << engine_name(engine);
    }
    engines_start(TEST_FEATURES);
}

} // namespace
