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
    for (unsigned feature = 1; feature != 0; feature <<= 1)
        if (needed & feature) {
            std::string name = cpu_feature_name(feature);
            std::replace(name.begin(), name.end(), '-', '_');
            // The feature, with what the rows that need it need beside it
            // (ARMv8 SHA-1 runs on NEON).
            unsigned features = feature;
            for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
                if (ENGINE_VERSIONS[i].needs & feature)
                    features |= ENGINE_VERSIONS[i].needs;
            sets.push_back({name, features, (has & features) == features});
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
    if (GetParam().name == "all" || GetParam().name == "portable")
        return;
    // A feature's set: each engine on its version that needs the feature,
    // or on its portable one, with no race to move it, so that whatever
    // feeds an engine runs the version the set is named for.
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const EngineVersion *version = portable_version(static_cast<Engine>(e));
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            if (ENGINE_VERSIONS[i].engine == e && (ENGINE_VERSIONS[i].needs & GetParam().features) != 0 &&
                version_runs(&ENGINE_VERSIONS[i], GetParam().features))
                version = &ENGINE_VERSIONS[i];
        race_open(static_cast<Engine>(e), &version, 1);
    }
}

void EngineSetTest::TearDown()
{
    engines_start(cpu_features_detected());
}

std::string engine_set_label(const testing::TestParamInfo<EngineSet> &info)
{
    return info.param.name;
}
