// quilk's entry point: every engine on the versions this processor runs.
#include "cli/quilk.h"
#include "passes/cpu_features.h"
#include "passes/engine_table.h"

int main(int argc, char *argv[])
{
    engines_start(cpu_features_detected());
    return quilk_main(argc, argv);
}
