#pragma once

// Not wired into the plug-in: nothing in the program creates a waveshaper.

#include "filters/old/BiquadShelf.h"

#include <array>

namespace brelvo {

// Saturation stage: input gain, optional +3 dB high-shelf pre-emphasis, one of five fixed transfer curves and
// the matching -3 dB de-emphasis, with the peak and the deepest output/input ratio of the last block.
// The owner keeps Process and the setters apart.
class Waveshaper {
public:
    static constexpr int kMaxChannels = 10; // one pair of shelves per channel

    // Transfer curves; any other value leaves the samples as they are.
    enum Curve : int { kHardClip = 0, kTanh = 1, kSine = 2, kAlgebraic = 3, kErf = 4 };

    // Set-up thread: designs the shelves at 4500 Hz; their state runs on.
    void SetSampleRate(int rate) noexcept;
    // Set-up thread.
    void SetGainDb(double dB) noexcept;
    // Set-up thread: held to 1..10.
    void SetChannels(int count) noexcept;
    // Set-up thread.
    void SetCurve(int shape) noexcept { curve = shape; }
    // Set-up thread.
    void SetEmphasis(bool on) noexcept { emphasis = on; }

    // Audio thread: shapes n samples of each channel in place; returns the channel count.
    int Process(double* const* ch, int n) noexcept;

    // Owner's thread, between blocks: measurements of the last Process, in dB.
    double GetMinRatioDb() const noexcept;
    double GetPeakDb() const noexcept;

    double GetGain() const noexcept { return gain; }
    int GetChannels() const noexcept { return channels; }
    int GetCurve() const noexcept { return curve; }
    bool GetEmphasis() const noexcept { return emphasis; }

private:
    double Shape(double x) const noexcept;

    double gain = 1.0;
    double minRatio = 1.0;
    int channels = 1;
    double peak = 0.0;
    bool emphasis = false;
    int curve = kHardClip; // the safe choice until a curve is set
    std::array<DspOld::BiquadHighShelf<1>, kMaxChannels> preEmphasis;
    std::array<DspOld::BiquadHighShelf<1>, kMaxChannels> deEmphasis;
};

} // namespace brelvo
