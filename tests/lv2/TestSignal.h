#pragma once
// Test material for the host tests: tones, noise, silence and values below the 32-bit normal
// range, the same for every run.

#include <cmath>
#include <cstdint>
#include <vector>

namespace brelvo::lv2test {

inline std::vector<float> TestSignal(int channel, std::size_t frames)
{
    std::vector<float> x(frames);
    std::uint32_t noise = 0x12345678u + static_cast<std::uint32_t>(channel);
    for (std::size_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double n = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const std::size_t phase = i % 6000;
        double v = 0.0;
        if (phase < 3000) {
            v = 0.6 * std::sin(0.031 * static_cast<double>(i) * (channel + 1)) + 0.2 * n;
        } else if (phase < 4000) {
            v = 1.2 * std::sin(0.2 * static_cast<double>(i)); // beyond full scale
        } else if (phase < 5000) {
            v = 0.0; // silence, where decaying filters would leave subnormals behind
        } else {
            v = 1e-39 * n; // subnormal input
        }
        x[i] = static_cast<float>(v);
    }
    return x;
}

// A sample a host must never receive.
inline bool Unusable(float x)
{
    return !std::isfinite(x) || std::fpclassify(x) == FP_SUBNORMAL;
}

} // namespace brelvo::lv2test
