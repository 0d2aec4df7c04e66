// quilk's entry point: every engine on the versions this processor runs.
#include "cli/quilk.h"
#include "platform/cpu_features.h"
#include "versions/race.h"
#include "versions/versions.h"

int main(int argc, char *argv[])
{
    engines_start(cpu_features_detected());
    return quilk_main(argc, argv);
}
