// Choosing among an engine's versions: the order before anything is
// measured, and the choice from measured times, given here as known costs
// so that nothing real is timed.
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

#include "digest/cpu_features.h"
#include "digest/md.h"
#include "tests/engine_sets.h"

namespace {

// Stand-ins for one engine's rows: the choice looks at needs and times only.
const EngineVersion PORTABLE = {ENGINE_MD5, "portable", 0, md5_compress_portable};
const EngineVersion FAST = {ENGINE_MD5, "fast", CPU_X86_AVX512VL, md5_compress_portable};
const EngineVersion FASTER = {ENGINE_MD5, "faster", CPU_X86_SHA, md5_compress_portable};

TEST(EngineChoice, FastestMeasuredVersionWinsOnlyByMoreThanTheMargin)
{
    struct Case {
        const char *why;
        std::vector<VersionTime> times;
        const EngineVersion *expected;
    };
    const double barely = 1 - CHOICE_MARGIN / 2, clearly = 1 - 2 * CHOICE_MARGIN;
    const Case cases[] = {
        {"twice as fast", {{&PORTABLE, 1.0}, {&FAST, 0.5}}, &FAST},
        {"made slower on purpose: twice as slow", {{&PORTABLE, 1.0}, {&FAST, 2.0}}, &PORTABLE},
        {"the portable one listed last", {{&FAST, 2.0}, {&PORTABLE, 1.0}}, &PORTABLE},
        {"faster within the margin, which noise can give", {{&PORTABLE, 1.0}, {&FAST, barely}}, &PORTABLE},
        {"faster beyond the margin", {{&PORTABLE, 1.0}, {&FAST, clearly}}, &FAST},
        {"a tie", {{&PORTABLE, 1.0}, {&FAST, 1.0}}, &PORTABLE},
        {"the fastest of three", {{&PORTABLE, 1.0}, {&FAST, 0.6}, {&FASTER, 0.3}}, &FASTER},
        {"one fast, one slow", {{&FASTER, 3.0}, {&PORTABLE, 1.0}, {&FAST, 0.6}}, &FAST},
        {"no portable time: the fastest", {{&FAST, 0.6}, {&FASTER, 0.7}}, &FAST},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fastest_version(c.times.data(), c.times.size()), c.expected) << c.why;
    EXPECT_EQ(fastest_version(nullptr, 0), nullptr);
}

TEST(EngineChoice, StartUsesTheLastRowEachEngineMayRun)
{
    const unsigned has = cpu_features_detected();
    for (unsigned features : {0u, has}) {
        engines_start(features);
        for (int e = 0; e < ENGINE_COUNT; e++) {
            const EngineVersion *expected = nullptr;
            for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
                if (ENGINE_VERSIONS[i].engine == e && version_runs(&ENGINE_VERSIONS[i], features))
                    expected = &ENGINE_VERSIONS[i];
            EXPECT_EQ(version_in_use(static_cast<Engine>(e)), expected) << engine_name(static_cast<Engine>(e));
            if (features == 0) {
                EXPECT_EQ(expected->needs, 0u);
            }
        }
    }
    engines_start(TEST_FEATURES);
}

TEST(EngineChoice, MeasurementTimesTheAllowedCandidatesAndChoosesAmongThem)
{
    const unsigned has = cpu_features_detected();
    double seconds[64];
    ASSERT_LE(ENGINE_VERSION_COUNT, 64u);

    // The portable versions alone: nothing to choose, nothing timed or changed.
    engines_start(0);
    engines_measure(seconds);
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        EXPECT_EQ(seconds[i], 0) << ENGINE_VERSIONS[i].name;
    engines_choose_by_measurement();
    for (int e = 0; e < ENGINE_COUNT; e++)
        EXPECT_EQ(version_in_use(static_cast<Engine>(e))->needs, 0u);

    // Everything this processor has: each engine with several versions has
    // every one timed, and ends on one it may run. What was chosen is shown.
    engines_start(has);
    engines_measure(seconds);
    engines_choose_by_measurement();
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
        const EngineVersion *v = &ENGINE_VERSIONS[i];
        size_t rows = 0;
        for (size_t j = 0; j < ENGINE_VERSION_COUNT; j++)
            rows += ENGINE_VERSIONS[j].engine == v->engine && version_runs(&ENGINE_VERSIONS[j], has);
        EXPECT_EQ(seconds[i] > 0, version_runs(v, has) && rows > 1) << engine_name(v->engine) << " " << v->name;
        if (seconds[i] > 0)
            std::cout << engine_name(v->engine) << " " << v->name << ": "
                      << MEASURE_BYTES / seconds[i] / 1e6 << " MB/s\n";
    }
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const EngineVersion *chosen = version_in_use(static_cast<Engine>(e));
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(version_runs(chosen, has));
        std::cout << engine_name(static_cast<Engine>(e)) << " chosen: " << chosen->name << "\n";
    }
    engines_start(TEST_FEATURES);
}

} // namespace
