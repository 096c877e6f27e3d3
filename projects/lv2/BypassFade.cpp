#include "projects/lv2/BypassFade.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "filters/old/CpuFeatures.h"

namespace brelvo::lv2 {

namespace {

// Host values below the 32-bit normal range are written as 0, so no host ever sees a subnormal.
float ToHostSample(double x) noexcept
{
    const auto f = static_cast<float>(x);
    return std::fabs(f) < FLT_MIN ? 0.0f : f;
}

// The host's samples for the plug-in, and the plug-in's back for the host: every frame of every cycle
// passes both, so they are built for the processor at hand too.
BRELVO_HOT_CLONES void Widen(const float* from, double* to, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
}

BRELVO_HOT_CLONES void ToHost(const double* from, float* to, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        to[i] = ToHostSample(from[i]);
}

} // namespace

BypassFade::BypassFade(int channels_, int maxFrames, int maxLatency, int fadeFrames)
    : channels(channels_), history(maxLatency), step(1.0 / std::max(fadeFrames, 1))
{
    for (int c = 0; c < channels; ++c)
        lines[c].assign(static_cast<std::size_t>(history + maxFrames), 0.0);
}

void BypassFade::Restart() noexcept
{
    for (int c = 0; c < channels; ++c)
        std::fill(lines[c].begin(), lines[c].end(), 0.0);
    running = false;
}

void BypassFade::TakeInput(const float* const* in, double* const* slices, int nFrames) noexcept
{
    const bool steadyWet = SteadyWet();
    // The history becomes the last `history` frames heard, as Mix would leave it after the whole slice.
    const int kept = std::min(nFrames, history);
    for (int c = 0; c < channels; ++c) {
        const float* from = in[c];
        double* slice = slices[c];
        double* line = lines[c].data();
        Widen(from, slice, nFrames);
        if (steadyWet) {
            std::copy(line + kept, line + history, line);
            std::copy(slice + nFrames - kept, slice + nFrames, line + history - kept);
        } else {
            std::copy(slice, slice + nFrames, line + history);
        }
    }
}

void BypassFade::Mix(const double* const* processed, float* const* out, int nFrames, int latency) noexcept
{
    if (SteadyWet()) {
        // TakeInput kept the history already.
        for (int c = 0; c < channels; ++c)
            ToHost(processed[c], out[c], nFrames);
        running = true;
        return;
    }
    const int delay = std::clamp(latency, 0, history);
    double fadeEnd = mix;
    for (int c = 0; c < channels; ++c) {
        const double* wet = processed[c];
        const double* dry = lines[c].data() + history - delay;
        if (mix == target) {
            ToHost(dry, out[c], nFrames);
        } else {
            // A straight line between the two: they are nearly the same signal, so their sum neither
            // swells nor clicks.
            double g = mix;
            for (int i = 0; i < nFrames; ++i) {
                g = target > g ? std::min(g + step, target) : std::max(g - step, target);
                out[c][i] = ToHostSample(dry[i] + g * (wet[i] - dry[i]));
            }
            fadeEnd = g;
        }
        // The slice's last frames become the history of the next one.
        std::copy(lines[c].begin() + nFrames, lines[c].begin() + nFrames + history, lines[c].begin());
    }
    mix = fadeEnd;
    running = true;
}

} // namespace brelvo::lv2
