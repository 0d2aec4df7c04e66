// quilk with every engine on its portable version, whatever the processor
// has, so that the program's own tests cover the portable code end to end.
#include "cli/quilk.h"
#include "versions/race.h"
#include "versions/versions.h"

int main(int argc, char *argv[])
{
    engines_start(0);
    return quilk_main(argc, argv);
}
