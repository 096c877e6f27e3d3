#pragma once

#include <cstdint>

#if defined(__FAST_MATH__)
#error "The DSP must build without -ffast-math: its results are compared bit for bit."
#endif

// A hot loop marked BRELVO_HOT_CLONES is built twice, for x86-64-v3 (AVX2) and for any x86-64, and
// the loader picks one by the processor when the library is loaded. Both give the same bits: the
// build keeps floating-point contraction off (-ffp-contract=off), so no FMA enters either. The
// choice runs before ThreadSanitizer's runtime is up, so ThreadSanitizer builds keep the baseline
// only; BRELVO_CPU_BASELINE (a CMake option) does so for any build, to test the baseline path.
// A loop that needs intrinsics of its own in the x86-64-v3 build defines, where BRELVO_HOT_CLONES_ON
// is 1, two versions of one function, marked BRELVO_V3_VERSION and BRELVO_BASELINE_VERSION, and the
// loader picks in the same way; elsewhere the baseline version alone, unmarked.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) &&                \
    !defined(BRELVO_CPU_BASELINE)
#define BRELVO_HOT_CLONES_ON 1
#define BRELVO_HOT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#define BRELVO_V3_VERSION __attribute__((target("arch=x86-64-v3")))
#define BRELVO_BASELINE_VERSION __attribute__((target("default")))
#else
#define BRELVO_HOT_CLONES_ON 0
#define BRELVO_HOT_CLONES
#define BRELVO_BASELINE_VERSION
#endif

namespace DspOld {

// Processor capabilities from CPUID leaf 1. Only sse3 is read: it selects the
// two-channel SIMD processing path.
struct CpuFeatures {
    std::uint8_t mmx = 0;
    std::uint8_t fxsr = 0;
    std::uint8_t sse = 0;
    std::uint8_t sse3 = 0;
    std::uint8_t ssse3 = 0;
    std::uint8_t sse41 = 0;
    std::uint8_t sse42 = 0;
};

// Any thread. Fills a caller's record from the processor (all 0 on other processors).
void fillCpuFeatures(CpuFeatures& features) noexcept;

// The process-wide record, filled during static initialisation before any filter runs
// and only read afterwards (tests may clear a flag to force the general path).
extern CpuFeatures cpuFeatures;

} // namespace DspOld
