// The main of the in-process suites: the engines start as the program's do,
// on what this processor has.
#include <gtest/gtest.h>

#include "passes/cpu_features.h"
#include "passes/engine_table.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    engines_start(cpu_features_detected());
    return RUN_ALL_TESTS();
}
