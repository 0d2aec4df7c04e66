// The main of the engine suites. QUILK_TEST_ENGINES chooses the set of
// versions before any test runs, so that one suite covers every version this
// processor can run:
//   (unset) or all   every version; the engines on what quilk uses before
//                    measuring
//   portable         the portable versions alone
//   sha, pclmul, avx512vl (x86), arm-sha1, arm-crc32 (ARM64)
//                    the versions that need that feature, the portable
//                    ones elsewhere
// A feature this processor lacks skips the whole run: the exit status 77,
// which CTest reports as skipped, not passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "passes/cpu_features.h"
#include "tests/engine_sets.h"

namespace {

constexpr int SKIPPED = 77;
std::string SET_NAME = "all";

} // namespace

unsigned TEST_FEATURES = 0;

bool version_under_test(const EngineVersion *version)
{
    if (!version_runs(version, TEST_FEATURES))
        return false;
    if (SET_NAME == "all")
        return true;
    if (SET_NAME == "portable")
        return version->needs == 0;
    return (version->needs & TEST_FEATURES) != 0;
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const char *text = std::getenv("QUILK_TEST_ENGINES"))
        SET_NAME = text;
    const unsigned has = cpu_features_detected();
    if (SET_NAME == "all") {
        TEST_FEATURES = has;
    } else if (SET_NAME != "portable") {
        unsigned feature = cpu_feature_named(SET_NAME.c_str());
        if (feature == 0) {
            std::fprintf(stderr, "QUILK_TEST_ENGINES=%s names no feature\n", SET_NAME.c_str());
            return 2;
        }
        if ((has & feature) == 0) {
            std::printf("skipped: this processor has no %s\n", SET_NAME.c_str());
            return SKIPPED;
        }
        TEST_FEATURES = feature;
    }
    engines_start(TEST_FEATURES);
    return RUN_ALL_TESTS();
}
