// What the processor has, as far as the accelerated versions of the engines
// care (the table of versions above says which version needs what): asked of
// the processor (x86: CPUID and XCR0) or the system (ARM64: the kernel's
// hardware capabilities on Linux, sysctl on macOS, IsProcessorFeaturePresent
// on Windows) at each call of
// cpu_features_detected, which the program makes once, and decoded by pure
// functions that the tests drive with made-up reports. Beside the
// operating-system layer (os.h), in the platform room.
#pragma once

#include <cstdint>

enum : unsigned {
    CPU_X86_SHA = 1u << 0,       // SHA extensions (SHA1RNDS4 and friends), with SSE4.1
    CPU_X86_PCLMUL = 1u << 1,    // carry-less multiplication (PCLMULQDQ), with SSE4.1
    CPU_X86_AVX512VL = 1u << 2,  // AVX-512F with AVX-512VL: ternary logic and rotates on xmm and ymm
    CPU_ARM_SHA1 = 1u << 3,      // ARMv8 SHA-1 instructions (SHA1C and friends)
    CPU_ARM_CRC32 = 1u << 4,     // ARMv8 CRC32 instructions
    CPU_X86_VPCLMUL = 1u << 5,   // VPCLMULQDQ on zmm (with AVX-512F), and PCLMULQDQ with SSE4.1
    CPU_X86_SSSE3 = 1u << 6,     // SSSE3 (PSHUFB, PALIGNR)
    CPU_X86_AVX2 = 1u << 7,      // AVX2 with BMI1 and BMI2 (ANDN, RORX), the YMM state saved
    CPU_ARM_NEON = 1u << 8,      // Advanced SIMD (NEON), which every ARMv8-A processor that runs a general-purpose system has
};

// What an x86 processor reports: CPUID leaf 1's ECX, leaf 7 (sub-leaf 0)'s
// EBX and ECX where the processor has leaf 7 (else 0), and XCR0, the
// register state the operating system saves (0 where OSXSAVE says XGETBV
// may not run).
struct X86Report {
    uint32_t leaf1_ecx;
    uint32_t leaf7_ebx;
    uint32_t leaf7_ecx;
    uint64_t xcr0;
};
unsigned cpu_features_from_x86(const X86Report &report);

// The ARM64 hardware capability word (AT_HWCAP, from Linux's getauxval);
// the bits are the Linux kernel's ABI.
constexpr unsigned long ARM64_HWCAP_ASIMD = 1ul << 1;
constexpr unsigned long ARM64_HWCAP_SHA1 = 1ul << 5;
constexpr unsigned long ARM64_HWCAP_CRC32 = 1ul << 7;
unsigned cpu_features_from_hwcap(unsigned long hwcap);

// What Windows reports of an ARM64 processor (IsProcessorFeaturePresent):
// the ARMv8 cryptographic extension (PF_ARM_V8_CRYPTO_INSTRUCTIONS_AVAILABLE)
// and the CRC32 instructions (PF_ARM_V8_CRC32_INSTRUCTIONS_AVAILABLE), by the
// numbers of winnt.h.
constexpr unsigned WINDOWS_ARM_CRYPTO = 30, WINDOWS_ARM_CRC32 = 31;
struct WindowsArmReport {
    bool crypto;
    bool crc32;
};
unsigned cpu_features_from_windows_arm(const WindowsArmReport &report);

// The CPU_* bits of this processor that this build can use: none where the
// build holds no accelerated code. x86 asks the processor (CPUID, on every
// system); ARM64 asks the system, and gets none where it is not asked (the
// BSDs).
unsigned cpu_features_detected();

// A feature by its short name, and a feature's name ("sha", "pclmul",
// "avx512vl", "arm-sha1", "arm-crc32", "vpclmul", "ssse3", "avx2",
// "arm-neon"; "?" for
// no single feature): what the tests' sets of versions are named by, '-'
// written '_' (tests/support/engine_sets.h). cpu_feature_named gives 0 for
// any other name.
unsigned cpu_feature_named(const char *name);
const char *cpu_feature_name(unsigned feature);
