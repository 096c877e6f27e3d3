#pragma once

// Not wired into the plug-in: the limiter family stands apart from the signal chain.

#include "dsp/limiter/SimpleLimiter.h"

namespace brelvo {

// Hard limiter that holds each peak for a while before the release starts. Two holds restart half a hold
// length apart, so one of them always covers the last half hold length.
class TransparentLimiter : public SimpleLimiter {
public:
    // Set-up thread: also restarts the hold counters.
    void SetSampleRate(int rate) override;
    // Audio thread.
    double Detect(double peak) noexcept override;

    int GetHoldLength() const noexcept { return holdLength; }

private:
    // Audio thread: one peak hold that restarts from 0 after `holdLength` frames.
    double Hold(double peak, double& hold, int& counter) noexcept;

    int holdLength = 0;
    double hold1 = 0.0;
    double hold2 = 0.0;
    int counter1 = 0;
    int counter2 = 0;
};

} // namespace brelvo
