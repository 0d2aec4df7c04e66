// The processor features that choose between the portable code and the
// accelerated versions, and the one place that makes the choice: once at
// start-up from what the processor reports, and again in the tests with any
// subset of it.
#pragma once

struct CpuFeatures {
    bool has_sha;         // x86 SHA extensions (SHA1RNDS4 and friends), with SSE4.1
    bool has_pclmul;      // x86 carry-less multiplication (PCLMULQDQ), with SSE4.1
    bool has_avx512vl;    // AVX-512F with AVX-512VL: ternary logic and rotates on xmm and ymm
    bool has_arm_sha1;    // ARMv8 SHA-1 instructions (SHA1C and friends)
    bool has_arm_crc32;   // ARMv8 CRC32 instructions
};

// What this processor reports, as far as this build can use it: all false
// where the build holds no accelerated code.
CpuFeatures cpu_features_detected();

// The version of each engine in use.
struct EngineChoice {
    bool sha_shani;     // SHA-1 with the x86 SHA extensions
    bool sha_armv8;     // SHA-1 with the ARMv8 SHA-1 instructions
    bool md5_avx512;    // MD5 with AVX-512VL
    bool md4_avx512;    // MD4 with AVX-512VL
    bool crc32_pclmul;  // CRC-32 by carry-less multiplication
    bool crc32_armv8;   // CRC-32 with the ARMv8 CRC32 instructions
};
extern EngineChoice ENGINE_CHOICE;

// Chooses every engine's version from features, the portable one where a
// feature is missing.
void choose_engines(const CpuFeatures *features);
