// The self-test (-v) and the time trial (-t).
#include "cli/trial.h"

#include <cstdio>
#include <cstring>

#include "digest/check.h"
#include "digest/sha1.h"
#include "versions/race.h"
#include "versions/versions.h"
#include "platform/os.h"
#include "passes/passes.h"
#include "output/print.h"

namespace {

// FIPS 180-1, appendix A: "abc" and its digest.
const unsigned char ABC[3] = {'a', 'b', 'c'};
const uint32_t ABC_SHA[5] = {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D};

// The SHA-1 of "abc" through a version's fused call, beside a check of no
// consequence: "abc" padded as FIPS 180-1 pads it is one block.
void fused_abc(FusedFn fused, uint32_t words[5])
{
    unsigned char block[64] = {};
    std::memcpy(block, ABC, sizeof ABC);
    block[sizeof ABC] = 0x80;
    block[63] = 8 * sizeof ABC;
    CheckContext check;
    check_init(&check);
    ShaContext context;
    sha_init(&context);
    sha_update_beside(&context, &check, fused, block, 1);
    std::memcpy(words, context.state, 5 * sizeof *words);
}

} // namespace

int sha_self_test()
{
    // Each SHA-1 version this processor may run, those a file's pass
    // chooses among, through its compression and, where it has one, its
    // fused call: the words shown are the first wrong ones, or the right
    // ones. The version in use before is put back after.
    const EngineVersion *versions[MAX_CANDIDATES];
    const size_t count = engine_candidates(ENGINE_SHA1, versions);
    const EngineVersion *in_use = version_in_use(ENGINE_SHA1);
    const uint32_t *wrong = nullptr;
    uint32_t words[2][5];
    for (size_t v = 0; v < count && wrong == nullptr; v++) {
        use_version(versions[v]);
        ShaContext context;
        sha_init(&context);
        sha_update(&context, ABC, 8 * sizeof ABC);
        sha_final(&context);
        std::memcpy(words[0], context.state, sizeof words[0]);
        std::memcpy(words[1], ABC_SHA, sizeof words[1]);
        if (versions[v]->fused != nullptr)
            fused_abc(versions[v]->fused, words[1]);
        for (const uint32_t *got : words)
            if (wrong == nullptr && std::memcmp(got, ABC_SHA, sizeof ABC_SHA) != 0)
                wrong = got;
    }
    use_version(in_use);

    // The words are shown whatever they are, before the verdict.
    print_sha_digest(wrong != nullptr ? wrong : ABC_SHA);
    print_text(wrong == nullptr ? "\nPassed!\n" : "\nFailed!\n");
    return wrong == nullptr ? 0 : 1;
}

int sha_time_trial()
{
    // 1562 full buffers and one half buffer: exactly 10,000,000 bytes.
    unsigned char buffer[SHA_PIECE];
    std::memset(buffer, 0, sizeof buffer);

    ShaContext context;
    sha_init(&context);
    for (int i = 0; i < 1562; i++)
        sha_update(&context, buffer, SHA_PIECE * 8);
    sha_update(&context, buffer, SHA_PIECE / 2 * 8);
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
    // Room for either line: under 10^16 seconds, at most 10^10 bytes a second.
    char text[128];
    std::snprintf(text, sizeof text, "finished.\nSeconds to process test input: %.3f\n", elapsed * 0.001);
    print_text(text);
    // Under the clock's resolution the rate is only known to exceed
    // 10,000,000 bytes per millisecond; say so rather than divide by zero.
    if (elapsed_ms <= 0)
        std::snprintf(text, sizeof text, "Characters processed per second: over %.3f\n", 1e10);
    else
        std::snprintf(text, sizeof text, "Characters processed per second: %.3f\n", 1e10 / elapsed);
    print_text(text);
}

void time_trial_command()
{
    print_text("Performing 10,000,000 byte time trial...");
    // Visible before the run, even when the output goes to a pipe or a file.
    print_flush();

    // The version quilk would use for a file, chosen before the clock runs.
    race_on_own_pieces(ENGINE_SHA1);
    int64_t start = clock_ms();
    sha_time_trial();
    int64_t end = clock_ms();
    print_time_trial_result(end - start);
}
