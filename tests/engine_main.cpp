// The main of the engine suites. QUILK_TEST_ENGINES chooses the versions the
// engines run before any test does, so that one suite covers every version
// this processor can run:
//   (unset) or all   what quilk itself chooses here
//   portable         the portable code alone
//   sha, pclmul, avx512vl (x86), arm-sha1, arm-crc32 (ARM64)
//                    that feature alone, the portable code elsewhere
// A feature this processor lacks skips the whole run, reported as skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "digest/cpu_features.h"

namespace {

struct EngineSubset : testing::Environment {
    std::string wanted;
    explicit EngineSubset(const char *name) : wanted(name ? name : "all") {}

    void SetUp() override
    {
        CpuFeatures has = cpu_features_detected();
        CpuFeatures use = {};
        bool available = true;
        if (wanted == "all") {
            use = has;
        } else if (wanted == "sha") {
            use.has_sha = available = has.has_sha;
        } else if (wanted == "pclmul") {
            use.has_pclmul = available = has.has_pclmul;
        } else if (wanted == "avx512vl") {
            use.has_avx512vl = available = has.has_avx512vl;
        } else if (wanted == "arm-sha1") {
            use.has_arm_sha1 = available = has.has_arm_sha1;
        } else if (wanted == "arm-crc32") {
            use.has_arm_crc32 = available = has.has_arm_crc32;
        } else if (wanted != "portable") {
            FAIL() << "QUILK_TEST_ENGINES=" << wanted << " names no feature";
        }
        if (!available)
            GTEST_SKIP() << "this processor has no " << wanted;
        choose_engines(&use);
    }
};

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new EngineSubset(std::getenv("QUILK_TEST_ENGINES")));
    return RUN_ALL_TESTS();
}
