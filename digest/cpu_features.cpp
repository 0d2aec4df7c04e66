#include "digest/cpu_features.h"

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

EngineChoice choice_for(const CpuFeatures *features)
{
    EngineChoice choice = {};
    choice.sha_shani = features->has_sha;
    choice.sha_armv8 = features->has_arm_sha1;
    choice.crc32_pclmul = features->has_pclmul;
    choice.crc32_armv8 = features->has_arm_crc32;
    choice.md5_avx512 = features->has_avx512vl;
    choice.md4_avx512 = features->has_avx512vl;
    return choice;
}

EngineChoice chosen_at_start()
{
    CpuFeatures features = cpu_features_detected();
    return choice_for(&features);
}

} // namespace

CpuFeatures cpu_features_detected()
{
    CpuFeatures features = {};
#if QUILK_ARCH_X86
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return features;
    bool sse41 = ecx & (1u << 19);
    bool osxsave = ecx & (1u << 27);
    features.has_pclmul = sse41 && (ecx & (1u << 1));
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        features.has_sha = sse41 && (ebx & (1u << 29));
        // AVX-512F (bit 16) and VL (bit 31), with the SSE, AVX, opmask and
        // upper-ZMM state enabled by the system (XCR0 bits 1, 2, 5, 6, 7).
        features.has_avx512vl = (ebx & (1u << 16)) && (ebx & (1u << 31)) && osxsave && os_saves(0xE6);
    }
#endif
#if QUILK_ARCH_ARM64 && defined(__linux__)
    // What the kernel says the processor has; elsewhere the portable code.
    unsigned long hwcap = getauxval(AT_HWCAP);
    features.has_arm_sha1 = hwcap & HWCAP_SHA1;
    features.has_arm_crc32 = hwcap & HWCAP_CRC32;
#endif
    return features;
}

// Before it is filled, every engine reads it as all portable, which is right too.
EngineChoice ENGINE_CHOICE = chosen_at_start();

void choose_engines(const CpuFeatures *features)
{
    ENGINE_CHOICE = choice_for(features);
}
