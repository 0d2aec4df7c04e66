// quilk with every engine on its portable version, whatever the processor
// has, so that the program's own tests cover the portable code end to end.
#define main quilk_main
#include "cli/quilk.cpp"
#undef main

#include "digest/cpu_features.h"

int main(int argc, char *argv[])
{
    const CpuFeatures none = {};
    choose_engines(&none);
    return quilk_main(argc, argv);
}
