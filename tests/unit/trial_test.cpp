// The self-test's output and the time trial's arithmetic and layout.
#include <gtest/gtest.h>

#include "cli/trial.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The digest is that of "abc" in upper case. A space follows each of the five words, the last
// included, so the line ends in a space before its newline.
TEST(SelfTest, SoundEnginePasses)
{
    CaptureStdout();
    EXPECT_EQ(sha_self_test(), 0);
    EXPECT_EQ(GetCapturedStdout(), "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \nPassed!\n");
}

TEST(TimeTrial, ResultLines)
{
    struct Case {
        int64_t ms;
        const char *text;
    };
    const Case cases[] = {
        {2500, "finished.\nSeconds to process test input: 2.500\nCharacters processed per second: 4000000.000\n"},
        {1234, "finished.\nSeconds to process test input: 1.234\nCharacters processed per second: 8103727.715\n"},
        {1, "finished.\nSeconds to process test input: 0.001\nCharacters processed per second: 10000000000.000\n"},
        // Under the clock's resolution: a lower bound, never inf.
        {0, "finished.\nSeconds to process test input: 0.000\nCharacters processed per second: over 10000000000.000\n"},
    };
    for (const Case &c : cases) {
        CaptureStdout();
        print_time_trial_result(c.ms);
        EXPECT_EQ(GetCapturedStdout(), c.text) << c.ms << " ms";
    }
}

} // namespace
