// The SHA-1 engine's known-answer self-test and its time trial.
#pragma once

#include <cstdint>

// Prints the engine's digest of "abc" and a verdict line; 0 when it matches
// FIPS 180-1, 1 otherwise.
int sha_self_test();

// SHA-1 of 10,000,000 zero bytes; prints nothing, always 0.
int sha_time_trial();

// The -t command: announces the trial, times sha_time_trial and prints the
// seconds and the throughput.
void time_trial_command();

// The two result lines for a time trial that took elapsed_ms milliseconds.
void print_time_trial_result(int64_t elapsed_ms);
