#include "dsp/converter/Resampler.h"

#include "filters/old/CpuFeatures.h"

#include <cmath>

namespace brelvo {

BRELVO_HOT_CLONES void Resampler::process(double* x, int n) noexcept
{
    // Locals: the rewrites store to x, which could otherwise alias the members and force
    // them through memory at every step.
    const double s = step;
    // Step 0 never advances and a negative or non-finite one never lands sensibly.
    if (!(s > 0.0) || !std::isfinite(s))
        return;
    double pos = phase;
    double fraction = phase;
    int prev = -1;
    int h = 0;
    while (h < n) {
        // Only a jump of two or more samples leaves one to estimate.
        if (h - prev >= 2)
            rewrite(x, h, pos - h);
        pos += s;
        // Floor in double first: a landing far past the block must not overflow an int.
        const double landing = std::floor(pos);
        fraction = pos - landing;
        if (landing >= n)
            break;
        prev = h;
        h = static_cast<int>(landing);
    }
    phase = fraction;
    if (n > 0)
        previousLast = x[n - 1];
}

void Resampler::rewrite(double* x, int h, double f) const noexcept
{
    switch (mode.load(std::memory_order_relaxed)) {
    case SampleAndHold: x[h - 1] = x[h]; break;
    case Linear:
        // A rewrite always has h >= 2: the first landing of a block never rewrites.
        x[h - 1] = x[h - 2] + f * (x[h] - x[h - 2]);
        break;
    case Cubic: {
        // Natural cubic spline through (h-3, a), (h-2, b), (h, c), evaluated at h-1.
        // The first rewrite of a block may need the knot before index 0: the previous
        // block's last sample.
        const double a = h >= 3 ? x[h - 3] : previousLast;
        x[h - 1] = (-2.0 * a + 7.0 * x[h - 2] + 3.0 * x[h]) / 8.0;
        break;
    }
    default: x[h - 1] = 0.0; break;
    }
}

} // namespace brelvo
