/*
 * Reads processor feature bits through CPUID and keeps one process-wide copy, filled by a static
 * initialiser that calls fillCpuFeatures.
 */
#include "filters/old/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace DspOld {

void fillCpuFeatures(CpuFeatures& features) noexcept
{
    // Reset first, so non-x86 builds and processors without leaf 1 report every flag as 0.
    features = CpuFeatures{};
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    // Leaf 0 returns the highest supported leaf in eax.
    if (eax < 1)
        return;
    __cpuid(1, eax, ebx, ecx, edx);
    features.mmx = (edx >> 23) & 1u;
    features.fxsr = (edx >> 24) & 1u;
    features.sse = (edx >> 25) & 1u;
    features.sse3 = ecx & 1u;
    features.ssse3 = (ecx >> 9) & 1u;
    features.sse41 = (ecx >> 19) & 1u;
    features.sse42 = (ecx >> 20) & 1u;
#endif
}

namespace {

CpuFeatures detectedCpuFeatures() noexcept
{
    CpuFeatures features;
    fillCpuFeatures(features);
    return features;
}

} // namespace

CpuFeatures cpuFeatures = detectedCpuFeatures();

} // namespace DspOld
