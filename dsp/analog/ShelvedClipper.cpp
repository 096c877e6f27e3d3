/*
 * Runs the shelf-boosted soft clipper. The constructor designs the four shelves for the default
 * rate. Process lifts the lows, clips half the saturating curve to a unit range, then applies the
 * mirror cuts.
 */
#include "dsp/analog/ShelvedClipper.h"

#include "dsp/analog/Saturator.h"

#include <cmath>
#include <cstdint>

namespace brelvo {

ShelvedClipper::ShelvedClipper() noexcept
{
    SetSampleRate(sampleRate);
}

void ShelvedClipper::SetSampleRate(int rate) noexcept
{
    sampleRate = rate;
    const double sr = rate;
    boostLow.setup(120 / sr, 10, 1.4);
    boostMid.setup(850 / sr, 6, 0.4);
    cutLow.setup(120 / sr, -10, 1.4);
    cutMid.setup(850 / sr, -6, 0.4);
}

void ShelvedClipper::Process(double* x, int n) noexcept
{
    if (n <= 0)
        return;
    const auto frames = static_cast<std::uint64_t>(n);
    boostLow.process(frames, x, 0);
    boostMid.process(frames, x, 0);
    for (int i = 0; i < n; ++i) {
        const double y = 0.5 * SaturatorShape(x[i]);
        // This is the ClipToUnit form on 2y, so the result is SaturatorShape clipped to [-1, 1].
        // For example, y = 0.3 gives 0.8 - 0.2 = 0.6.
        x[i] = std::abs(y + 0.5) - std::abs(y - 0.5);
    }
    cutLow.process(frames, x, 0);
    cutMid.process(frames, x, 0);
}

} // namespace brelvo
