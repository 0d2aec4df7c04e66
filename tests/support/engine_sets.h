// The sets of engine versions that a case whose result depends on the
// versions in use runs under, once each:
//   all        every version this processor runs, the engines on what quilk
//              uses before measuring
//   portable   the portable versions alone
//   sha, avx2, arm_sha1, ...
//              one for each processor feature that a version in the table
//              needs (its name from platform/cpu_features.h, '-' written
//              '_'): each engine on its version that needs it, or on its
//              portable one, with no race open, so that a case feeding an
//              engine directly runs that version too; skipped where the
//              processor lacks it.
// Such a case is a TEST_P of a suite declared with ENGINE_SET_SUITE, so the
// test program lists every set itself: its CTest name ends in the set's.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct EngineSet {
    std::string name;
    unsigned features;  // what engines_start is given
    bool available;     // the processor has them
};
std::vector<EngineSet> engine_sets();
// How GoogleTest shows a set beside a case's name: by its name.
void PrintTo(const EngineSet &set, std::ostream *os);

class EngineSetTest : public testing::TestWithParam<EngineSet> {
protected:
    void SetUp() override;
    // Back to what the program starts with, for the cases that follow.
    void TearDown() override;
};

std::string engine_set_label(const testing::TestParamInfo<EngineSet> &info);

#define ENGINE_SET_SUITE(suite) \
    using suite = EngineSetTest; \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::ValuesIn(engine_sets()), engine_set_label)
