// Asks the processor or the system for its features, and names them.
#include "platform/cpu_features.h"

#include <cstring>

#if QUILK_ARCH_X86
#include <cpuid.h>
#endif
#if QUILK_ARCH_ARM64 && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
static_assert(ARM64_HWCAP_ASIMD == HWCAP_ASIMD && ARM64_HWCAP_SHA1 == HWCAP_SHA1 && ARM64_HWCAP_CRC32 == HWCAP_CRC32);
#endif
#if QUILK_ARCH_ARM64 && defined(__APPLE__)
#include <sys/sysctl.h>
#endif
#if QUILK_ARCH_ARM64 && defined(_WIN32)
#include <windows.h>
#endif

namespace {

struct FeatureName {
    unsigned feature;
    const char *name;
};

constexpr FeatureName FEATURE_NAMES[] = {
    {CPU_X86_SHA, "sha"},          {CPU_X86_PCLMUL, "pclmul"},       {CPU_X86_AVX512VL, "avx512vl"},
    {CPU_ARM_SHA1, "arm-sha1"},    {CPU_ARM_CRC32, "arm-crc32"},     {CPU_X86_VPCLMUL, "vpclmul"},
    {CPU_X86_SSSE3, "ssse3"},      {CPU_X86_AVX2, "avx2"},           {CPU_ARM_NEON, "arm-neon"},
};

#if QUILK_ARCH_X86
X86Report read_x86()
{
    X86Report report{};
    unsigned eax, ebx, ecx, edx;
    // The highest leaf asked once: each CPUID exits to the hypervisor in a
    // virtual machine (about 3 us each under nested KVM), and __get_cpuid
    // would ask it again for every leaf.
    const unsigned highest = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
    if (highest < 1)
        return report;
    __cpuid(1, eax, ebx, ecx, edx);
    report.leaf1_ecx = ecx;
    if (highest >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        report.leaf7_ebx = ebx;
        report.leaf7_ecx = ecx;
    }
    // XGETBV faults unless the system has set OSXSAVE.
    if (report.leaf1_ecx & (1u << 27)) {
        unsigned low, high;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        report.xcr0 = uint64_t(high) << 32 | low;
    }
    return report;
}
#endif

#if QUILK_ARCH_ARM64 && defined(__APPLE__)
// Whether a hw.optional key says yes; a key this system lacks, or any
// other failure, says no.
bool apple_sysctl(const char *name)
{
    int value = 0;
    size_t size = sizeof value;
    return sysctlbyname(name, &value, &size, nullptr, 0) == 0 && value != 0;
}
#endif

} // namespace

unsigned cpu_features_from_x86(const X86Report &report)
{
    unsigned features = 0;
    const bool sse41 = report.leaf1_ecx & (1u << 19);
    if (sse41 && (report.leaf1_ecx & (1u << 1)))
        features |= CPU_X86_PCLMUL;
    if (sse41 && (report.leaf7_ebx & (1u << 29)))
        features |= CPU_X86_SHA;
    if (report.leaf1_ecx & (1u << 9))
        features |= CPU_X86_SSSE3;
    // A register state the system has not said it saves (XCR0, readable
    // once it sets OSXSAVE) makes its instructions fault, whatever CPUID
    // says.
    const bool osxsave = report.leaf1_ecx & (1u << 27);
    // AVX2 (leaf 7 EBX bit 5) with AVX (leaf 1 ECX bit 28), BMI1 and BMI2
    // (bits 3 and 8), and the SSE and AVX state saved (XCR0 bits 1, 2).
    constexpr uint64_t avx_state = 0x06;
    const bool ymm_saved = osxsave && (report.xcr0 & avx_state) == avx_state;
    constexpr uint32_t avx2_bmi = (1u << 5) | (1u << 3) | (1u << 8);
    if ((report.leaf1_ecx & (1u << 28)) && (report.leaf7_ebx & avx2_bmi) == avx2_bmi && ymm_saved)
        features |= CPU_X86_AVX2;
    // AVX-512F (bit 16) and VL (bit 31), with the SSE, AVX, opmask and both
    // halves of the upper ZMM state saved (XCR0 bits 1, 2, 5, 6, 7).
    constexpr uint64_t avx512_state = 0xE6;
    const bool zmm_saved = osxsave && (report.xcr0 & avx512_state) == avx512_state;
    const bool avx512f = report.leaf7_ebx & (1u << 16);
    if (avx512f && (report.leaf7_ebx & (1u << 31)) && zmm_saved)
        features |= CPU_X86_AVX512VL;
    // VPCLMULQDQ (leaf 7 ECX bit 10) on zmm needs AVX-512F and the saved
    // state; what is too short for it goes to the PCLMULQDQ version.
    if ((report.leaf7_ecx & (1u << 10)) && avx512f && zmm_saved && (features & CPU_X86_PCLMUL))
        features |= CPU_X86_VPCLMUL;
    return features;
}

unsigned cpu_features_from_hwcap(unsigned long hwcap)
{
    unsigned features = 0;
    if (hwcap & ARM64_HWCAP_ASIMD)
        features |= CPU_ARM_NEON;
    if (hwcap & ARM64_HWCAP_SHA1)
        features |= CPU_ARM_SHA1;
    if (hwcap & ARM64_HWCAP_CRC32)
        features |= CPU_ARM_CRC32;
    return features;
}

unsigned cpu_features_from_windows_arm(const WindowsArmReport &report)
{
    // Windows reports the ARMv8 cryptographic extension as one feature,
    // SHA-1's instructions among them; it runs only where NEON is.
    unsigned features = CPU_ARM_NEON;
    if (report.crypto)
        features |= CPU_ARM_SHA1;
    if (report.crc32)
        features |= CPU_ARM_CRC32;
    return features;
}

unsigned cpu_features_detected()
{
#if QUILK_ARCH_X86
    return cpu_features_from_x86(read_x86());
#elif QUILK_ARCH_ARM64 && defined(__linux__)
    return cpu_features_from_hwcap(getauxval(AT_HWCAP));
#elif QUILK_ARCH_ARM64 && defined(__APPLE__)
    // Apple's "Determining instruction set characteristics": the
    // hw.optional.arm.FEAT_* keys from macOS 12, hw.optional.armv8_crc32
    // from macOS 11. macOS 11 has no key for SHA-1: there the portable
    // version runs. Every Apple processor has NEON.
    unsigned features = CPU_ARM_NEON;
    if (apple_sysctl("hw.optional.arm.FEAT_SHA1"))
        features |= CPU_ARM_SHA1;
    if (apple_sysctl("hw.optional.armv8_crc32") || apple_sysctl("hw.optional.arm.FEAT_CRC32"))
        features |= CPU_ARM_CRC32;
    return features;
#elif QUILK_ARCH_ARM64 && defined(_WIN32)
    return cpu_features_from_windows_arm({IsProcessorFeaturePresent(WINDOWS_ARM_CRYPTO) != 0,
                                          IsProcessorFeaturePresent(WINDOWS_ARM_CRC32) != 0});
#else
    // Elsewhere (the BSDs on ARM64 among them, which are not read) the
    // portable code.
    return 0;
#endif
}

unsigned cpu_feature_named(const char *name)
{
    for (const FeatureName &f : FEATURE_NAMES)
        if (std::strcmp(f.name, name) == 0)
            return f.feature;
    return 0;
}

const char *cpu_feature_name(unsigned feature)
{
    for (const FeatureName &f : FEATURE_NAMES)
        if (f.feature == feature)
            return f.name;
    return "?";
}
