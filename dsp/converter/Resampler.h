#pragma once

#include <atomic>

namespace brelvo {

// Sample-rate reduction without changing the sample count: walks the block at source
// samples per target sample and, where the walk jumps over samples, rewrites the sample
// just before the landing point from its neighbours. The fractional position carries on
// from block to block.
class Resampler {
public:
    enum Mode { None = 0, SampleAndHold = 1, Linear = 2, Cubic = 3 };

    // Audio thread. Rewrites samples of x in place; a step that is not finite and
    // positive leaves the block unchanged.
    void process(double* x, int n) noexcept;

    // Audio thread, or while no block runs (the converter's rate set-up).
    void setStep(double newStep) noexcept { step = newStep; }
    // Audio thread, or while no block runs: the walk starts afresh, as after construction.
    void reset() noexcept
    {
        phase = 0.0;
        previousLast = 0.0;
    }
    double getStep() const noexcept { return step; }
    double getPhase() const noexcept { return phase; }

    // Any thread: read anew at every rewrite. Values other than 1 to 3 act as None.
    void setMode(int newMode) noexcept { mode.store(newMode, std::memory_order_relaxed); }
    int getMode() const noexcept { return mode.load(std::memory_order_relaxed); }

private:
    // Inlined into the walk: a call per landing costs more than the rewrite.
    [[gnu::always_inline]] inline void rewrite(double* x, int h, double f) const noexcept;

    double step = 1.0;
    double phase = 0.0;
    std::atomic<int> mode{None};
    // Last output sample of the previous block: the cubic's knot before index 0.
    double previousLast = 0.0;
};

} // namespace brelvo
