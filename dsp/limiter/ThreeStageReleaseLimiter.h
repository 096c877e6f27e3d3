#pragma once

// Not wired into the plug-in: the limiter family stands apart from the signal chain.

#include "dsp/limiter/SimpleLimiter.h"

#include <array>

namespace brelvo {

// Hard limiter whose release is the mean of three followers at 1, 0.6 and 0.3 times the release time.
class ThreeStageReleaseLimiter : public SimpleLimiter {
public:
    // Set-up thread.
    void SetReleaseTime(double ms) noexcept override;
    // Set-up thread.
    void SetSampleRate(int rate) override;
    // Audio thread.
    double Detect(double peak) noexcept override;

    const std::array<EnvelopeFollower, 3>& GetFollowers() const noexcept { return followers; }

private:
    void SetFallCoefficients(int rate, double ms) noexcept;

    std::array<EnvelopeFollower, 3> followers{};
};

} // namespace brelvo
