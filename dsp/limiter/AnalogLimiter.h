#pragma once

// Not wired into the plug-in: the limiter family stands apart from the signal chain.

#include "dsp/limiter/SimpleLimiter.h"

namespace brelvo {

// Soft limiter: ratio 100 above the threshold with a 1 dB quadratic knee centred on it, and a 10 ms attack.
class AnalogLimiter : public SimpleLimiter {
public:
    // Set-up thread.
    void SetReleaseTime(double ms) noexcept override;
    // Set-up thread: the ceiling is also the threshold of the knee.
    void SetCeiling(double dB) noexcept override;
    // Set-up thread.
    void SetSampleRate(int rate) override;
    // Audio thread.
    double Detect(double peak) noexcept override;
    // Audio thread.
    double ComputeGain(double envelope) noexcept override;

    double GetThreshold() const noexcept { return threshold; }
    double GetKneeWidth() const noexcept { return kneeWidth; }
    double GetKneeLower() const noexcept { return kneeLower; }
    double GetKneeUpper() const noexcept { return kneeUpper; }
    const EnvelopeFollower& GetAnalogFollower() const noexcept { return analogFollower; }

private:
    void ResetKnee() noexcept;
    void SetCoefficients(int rate, double ms) noexcept;

    // Until the first SetCeiling these describe the 0 dB ceiling the limiter starts with.
    double kneeWidth = 1.0;
    double kneeLower = -0.5;
    double kneeUpper = 0.5;
    double threshold = 0.0;
    EnvelopeFollower analogFollower;
};

} // namespace brelvo
