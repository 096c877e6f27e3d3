#pragma once
// Per-instance copy of the 26 parameter values that the processing chain reads on the audio thread.

#include <array>
#include <atomic>

#include "plugin/Params.h"

namespace brelvo {

class ParamSnapshot {
public:
    // Any thread; entries are independent of each other.
    double Load(int index) const noexcept { return values[index].load(std::memory_order_relaxed); }
    // Thread of the change.
    double Exchange(int index, double value) noexcept
    {
        return values[index].exchange(value, std::memory_order_relaxed);
    }

private:
    std::array<std::atomic<double>, kNumParams> values{}; // the instance fills in the defaults
};

} // namespace brelvo
