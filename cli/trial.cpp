// The self-test (-v) and the time trial (-t).
#include "cli/trial.h"

#include <cstdio>
#include <cstring>

#include "digest/sha1.h"
#include "versions/race.h"
#include "versions/versions.h"
#include "platform/os.h"
#include "passes/print.h"

int sha_self_test()
{
    static const unsigned char message[3] = {'a', 'b', 'c'};
    // FIPS 180-1, appendix A.
    static const uint32_t expected[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D};

    ShaContext context;
    sha_init(&context);
    sha_update(&context, message, 24);
    sha_final(&context);

    // The words are shown whatever they are, before the verdict.
    print_sha_digest(context.state);
    for (int i = 0; i < 5; i++) {
        if (context.state[i] != expected[i]) {
            std::printf("\nFailed!\n");
            note_output_error();
            return 1;
        }
    }
    std::printf("\nPassed!\n");
    note_output_error();
    return 0;
}

int sha_time_trial()
{
    // 1562 full buffers and one half buffer: exactly 10,000,000 bytes.
    unsigned char buffer[6400];
    std::memset(buffer, 0, sizeof buffer);

    ShaContext context;
    sha_init(&context);
    for (int i = 0; i < 1562; i++)
        sha_update(&context, buffer, 51200);
    sha_update(&context, buffer, 25600);
    return sha_final(&context);
}

namespace {

// Wall time in whole milliseconds, from a clock that never steps back.
int64_t clock_ms()
{
    return os_clock_ns() / 1000000;
}

} // namespace

void print_time_trial_result(int64_t elapsed_ms)
{
    double elapsed = static_cast<double>(elapsed_ms);
    std::printf("finished.\nSeconds to process test input: %.3f\n", elapsed * 0.001);
    // Under the clock's resolution the rate is only known to exceed
    // 10,000,000 bytes per millisecond; say so rather than divide by zero.
    if (elapsed_ms <= 0)
        std::printf("Characters processed per second: over %.3f\n", 1e10);
    else
        std::printf("Characters processed per second: %.3f\n", 1e10 / elapsed);
    note_output_error();
}

void time_trial_command()
{
    std::printf("Performing 10,000,000 byte time trial...");
    // Visible before the run, even when the output goes to a pipe or a file.
    std::fflush(stdout);
    note_output_error();

    // The version quilk would use for a file, chosen before the clock runs.
    race_on_own_pieces(ENGINE_SHA1);
    int64_t start = clock_ms();
    sha_time_trial();
    int64_t end = clock_ms();
    print_time_trial_result(end - start);
}
