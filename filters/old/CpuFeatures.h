#pragma once

#include <cstdint>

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
