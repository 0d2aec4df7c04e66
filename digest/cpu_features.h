// What the processor has, read once: the features that the accelerated
// versions of the engines need (passes/engine_table.h says which needs what).
#pragma once

enum : unsigned {
    CPU_X86_SHA = 1u << 0,       // SHA extensions (SHA1RNDS4 and friends), with SSE4.1
    CPU_X86_PCLMUL = 1u << 1,    // carry-less multiplication (PCLMULQDQ), with SSE4.1
    CPU_X86_AVX512VL = 1u << 2,  // AVX-512F with AVX-512VL: ternary logic and rotates on xmm and ymm
    CPU_ARM_SHA1 = 1u << 3,      // ARMv8 SHA-1 instructions (SHA1C and friends)
    CPU_ARM_CRC32 = 1u << 4,     // ARMv8 CRC32 instructions
};

// The CPU_* bits of what this processor reports, as far as this build can
// use it: none where the build holds no accelerated code.
unsigned cpu_features_detected();

// A feature by the short name the tests and the benchmark use ("sha",
// "pclmul", "avx512vl", "arm-sha1", "arm-crc32"); 0 for any other name.
unsigned cpu_feature_named(const char *name);
const char *cpu_feature_name(unsigned feature);
