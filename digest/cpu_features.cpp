#include "digest/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

CpuFeatures read_cpu_features()
{
    CpuFeatures features = {false, false};
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return features;
    bool sse41 = ecx & (1u << 19);
    features.has_pclmul = sse41 && (ecx & (1u << 1));
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        features.has_sha = sse41 && (ebx & (1u << 29));
#endif
    return features;
}

} // namespace

const CpuFeatures CPU_FEATURES = read_cpu_features();
