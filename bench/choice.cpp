// The version each engine's race keeps over one file, as quilk's four passes
// over it choose: for counting the choices of many runs, each in a process
// of its own as quilk's are (bench/choice.py).
//   quilk_choice FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "passes/passes.h"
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
    // The passes print their lines: to /dev/null.
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    ShaDigest sha;
    FirstPass first;
    uint32_t crc = 0;
    const bool done = sha_file(argv[1], &sha, &first) == PASS_OK && md5_file(argv[1], &first) == PASS_OK &&
                      md4_file(argv[1], &first) == PASS_OK && crc32_file(argv[1], &crc, &first) == PASS_OK;
    dup2(saved, 1);
    if (!done) {
        std::fprintf(stderr, "a pass over %s failed\n", argv[1]);
        return 1;
    }
    for (int e = 0; e < ENGINE_COUNT; e++)
        std::printf("%s: %s%s\n", engine_record(static_cast<Engine>(e))->name,
                    version_in_use(static_cast<Engine>(e))->name,
                    engine_race(static_cast<Engine>(e))->open ? " (race still open)" : "");
    return 0;
}
