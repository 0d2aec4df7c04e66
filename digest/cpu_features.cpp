// Reads the processor's features once, from CPUID on x86 and the kernel's
// hardware capabilities on ARM64, and names them.
#include "digest/cpu_features.h"

#include <cstring>

#if QUILK_ARCH_X86
#include <cpuid.h>
#endif
#if QUILK_ARCH_ARM64 && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace {

// Whether the operating system saves the given parts of the register file
// (XCR0): without that, the instructions fault whatever CPUID says.
#if QUILK_ARCH_X86
bool os_saves(unsigned mask)
{
    unsigned eax, edx;
    __asm__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (eax & mask) == mask;
}
#endif

struct FeatureName {
    unsigned feature;
    const char *name;
};

constexpr FeatureName FEATURE_NAMES[] = {
    {CPU_X86_SHA, "sha"},          {CPU_X86_PCLMUL, "pclmul"},       {CPU_X86_AVX512VL, "avx512vl"},
    {CPU_ARM_SHA1, "arm-sha1"},    {CPU_ARM_CRC32, "arm-crc32"},
};

} // namespace

unsigned cpu_features_detected()
{
    unsigned features = 0;
#if QUILK_ARCH_X86
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return features;
    bool sse41 = ecx & (1u << 19);
    bool osxsave = ecx & (1u << 27);
    if (sse41 && (ecx & (1u << 1)))
        features |= CPU_X86_PCLMUL;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        if (sse41 && (ebx & (1u << 29)))
            features |= CPU_X86_SHA;
        // AVX-512F (bit 16) and VL (bit 31), with the SSE, AVX, opmask and
        // upper-ZMM state enabled by the system (XCR0 bits 1, 2, 5, 6, 7).
        if ((ebx & (1u << 16)) && (ebx & (1u << 31)) && osxsave && os_saves(0xE6))
            features |= CPU_X86_AVX512VL;
    }
#endif
#if QUILK_ARCH_ARM64 && defined(__linux__)
    // What the kernel says the processor has; elsewhere the portable code.
    unsigned long hwcap = getauxval(AT_HWCAP);
    if (hwcap & HWCAP_SHA1)
        features |= CPU_ARM_SHA1;
    if (hwcap & HWCAP_CRC32)
        features |= CPU_ARM_CRC32;
#endif
    return features;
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
