// The main of the in-process suites: the engines start as the program's do,
// on what this processor has.
#include <gtest/gtest.h>

#include "platform/cpu_features.h"
#include "versions/race.h"
#include "versions/versions.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    engines_start(cpu_features_detected());
    return RUN_ALL_TESTS();
}
