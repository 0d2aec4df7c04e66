// The version each engine's race keeps over one file, as quilk's walk over
// it chooses: for counting the choices of many runs, each in a process
// of its own as quilk's are (bench/choice.py).
//   quilk_choice FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/quilk.h"
#include "platform/cpu_features.h"
#include "versions/race.h"
#include "versions/versions.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quilk_choice FILE\n");
        return 2;
    }
    engines_start(cpu_features_detected());
    // The program's own walk over the file, its lines to /dev/null.
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const int status = quilk_main(argc, argv);
    dup2(saved, 1);
    if (status != 0) {
        std::fprintf(stderr, "quilk %s gave status %d\n", argv[1], status);
        return 1;
    }
    for (int e = 0; e < ENGINE_COUNT; e++)
        std::printf("%s: %s%s\n", engine_record(static_cast<Engine>(e))->name,
                    version_in_use(static_cast<Engine>(e))->name,
                    engine_race(static_cast<Engine>(e))->open ? " (race still open)" : "");
    return 0;
}
