#pragma once
// The two meters' peaks between one reading and the next: the audio thread gathers them over a block's
// slices and channels and raises every reader's held peaks after the block; a reader takes its own
// when it shows them, so a short transient between two readings is never lost, and one reader never
// takes a peak from another.

#include <algorithm>
#include <atomic>

namespace brelvo {

// Linear peaks, |block peak x make-up gain| of the input and the output stages (0: nothing yet).
struct MeterPeaks {
    double input = 0.0;
    double output = 0.0;

    // A peak that is no number raises nothing.
    void Raise(MeterPeaks p) noexcept
    {
        input = std::max(input, p.input);
        output = std::max(output, p.output);
    }
};

// One reader's peaks since it last took them, with one raiser, the audio thread. Wait-free and
// allocation-free on both sides: the audio thread stores a peak only above the held one, and the reader
// takes them with an exchange, leaving 0. A raise that met a peak the reader then took is no louder
// than that peak; one that stored after the exchange goes to the next reading. Sequentially consistent
// (as cheap as relaxed for these operations on x86), so a raise that begins after a reading has ended,
// by any other clock the two threads share, goes to the next reading.
class HeldMeterPeaks {
public:
    // Audio thread (the only one that raises), after every block.
    void Raise(MeterPeaks p) noexcept
    {
        RaiseTo(input, p.input);
        RaiseTo(output, p.output);
    }

    // Reader's thread: the largest peaks since the last Take.
    MeterPeaks Take() noexcept { return {input.exchange(0.0), output.exchange(0.0)}; }

private:
    static void RaiseTo(std::atomic<double>& held, double p) noexcept
    {
        if (p > held.load())
            held.store(p);
    }

    static_assert(std::atomic<double>::is_always_lock_free);
    std::atomic<double> input{0.0};
    std::atomic<double> output{0.0};
};

} // namespace brelvo
