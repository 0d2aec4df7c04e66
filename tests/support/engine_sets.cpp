/*
 * Turns the version table into a list of feature sets for parameterised cases, which start the
 * engines on their set and put them back on the detected features afterwards.
 */
#include "tests/support/engine_sets.h"

#include <algorithm>

#include "platform/cpu_features.h"
#include "versions/race.h"
#include "versions/versions.h"

std::vector<EngineSet> engine_sets()
{
    const unsigned has = cpu_features_detected();
    std::vector<EngineSet> sets = {{"all", has, true}, {"portable", 0, true}};
    unsigned needed = 0;
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        needed |= ENGINE_VERSIONS[i].needs;
    // The single bit is shifted out at the top and becomes 0, which ends the loop; a feature that
    // several versions need is listed once, as needed holds their union.
    for (unsigned feature = 1; feature != 0; feature <<= 1)
        if (needed & feature) {
            std::string name = cpu_feature_name(feature);
            // GoogleTest takes only letters, digits and underscores in a parameter's name.
            std::replace(name.begin(), name.end(), '-', '_');
            sets.push_back({name, feature, (has & feature) != 0});
        }
    return sets;
}

void PrintTo(const EngineSet &set, std::ostream *os)
{
    *os << set.name;
}

void EngineSetTest::SetUp()
{
    if (!GetParam().available)
        GTEST_SKIP() << "this processor has no " << GetParam().name;
    engines_start(GetParam().features);
}

void EngineSetTest::TearDown()
{
    engines_start(cpu_features_detected());
}

std::string engine_set_label(const testing::TestParamInfo<EngineSet> &info)
{
    return info.param.name;
}
