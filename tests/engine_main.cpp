// The main of the engine suites. QUILK_TEST_ENGINES chooses the versions the
// engines run before any test does, so that one suite covers every version
// this processor can run:
//   (unset) or all   what quilk itself chooses here
//   portable         the portable code alone
//   sha, pclmul, avx512vl (x86), arm-sha1, arm-crc32 (ARM64)
//                    that feature alone, the portable code elsewhere
// A feature this processor lacks skips the whole run: the exit status 77,
// which CTest reports as skipped, not passed. What quilk chose at start-up,
// before any of this, stays in ENGINE_CHOICE_AT_START.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "digest/cpu_features.h"

namespace {

constexpr int SKIPPED = 77;

struct Subset {
    const char *name;
    bool CpuFeatures::*feature;
};

const Subset SUBSETS[] = {
    {"sha", &CpuFeatures::has_sha},
    {"pclmul", &CpuFeatures::has_pclmul},
    {"avx512vl", &CpuFeatures::has_avx512vl},
    {"arm-sha1", &CpuFeatures::has_arm_sha1},
    {"arm-crc32", &CpuFeatures::has_arm_crc32},
};

} // namespace

EngineChoice ENGINE_CHOICE_AT_START;

int main(int argc, char **argv)
{
    ENGINE_CHOICE_AT_START = ENGINE_CHOICE;
    testing::InitGoogleTest(&argc, argv);
    const char *text = std::getenv("QUILK_TEST_ENGINES");
    const std::string wanted = text != nullptr ? text : "all";
    const CpuFeatures has = cpu_features_detected();
    CpuFeatures use = {};
    if (wanted == "all") {
        use = has;
    } else if (wanted != "portable") {
        const Subset *subset = nullptr;
        for (const Subset &s : SUBSETS)
            if (wanted == s.name)
                subset = &s;
        if (subset == nullptr) {
            std::fprintf(stderr, "QUILK_TEST_ENGINES=%s names no feature\n", wanted.c_str());
            return 2;
        }
        if (!(has.*subset->feature)) {
            std::printf("skipped: this processor has no %s\n", subset->name);
            return SKIPPED;
        }
        use.*subset->feature = true;
    }
    choose_engines(&use);
    return RUN_ALL_TESTS();
}
