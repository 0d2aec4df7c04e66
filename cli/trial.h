// The SHA-1 engine's known-answer self-test and its time trial.
#pragma once

#include <cstdint>

// Digests "abc" by each SHA-1 version this processor may run and prints
// the digest (the first wrong one, if any) and a verdict line: Passed! and
// 0 when every version gives FIPS 180-1's, Failed! and 1 otherwise.
int sha_self_test();

// SHA-1 of 10,000,000 zero bytes; prints nothing, always 0.
int sha_time_trial();

// The -t command: announces the trial, times sha_time_trial and prints the
// seconds and the throughput.
void time_trial_command();

// The two result lines for a time trial that took elapsed_ms milliseconds.
void print_time_trial_result(int64_t elapsed_ms);
