#pragma once

// Not wired into the plug-in: the limiter family stands apart from the signal chain.

#include "dsp/EnvelopeFollower.h"
#include "dsp/limiter/Limiter.h"

namespace brelvo {

// Hard limiter: the envelope jumps to any higher peak and falls by 60 dB in the release time.
class SimpleLimiter : public Limiter {
public:
    // Set-up thread.
    void SetReleaseTime(double ms) noexcept override;
    // Set-up thread.
    void SetSampleRate(int rate) override;
    // Audio thread.
    double Detect(double peak) noexcept override;
    // Audio thread: brings the envelope down to the ceiling.
    double ComputeGain(double envelope) noexcept override;

    const EnvelopeFollower& GetFollower() const noexcept { return follower; }

protected:
    EnvelopeFollower follower;
};

} // namespace brelvo
