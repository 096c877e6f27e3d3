#pragma once

// Not wired into the plug-in: the limiter family stands apart from the signal chain.

#include "dsp/limiter/SimpleDelay.h"

#include <ebur128.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace brelvo {

// Peak limiter base: runs a block frame by frame, measures each frame's true peak and lets the subclass turn
// it into an envelope and a gain. The first five virtual operations keep this order.
//
// Only SetChannels may run while another thread is in ProcessBlock: the meter mutex keeps the meter replacement
// apart from the frame additions, and the block keeps the channel count it started with. SetSampleRate replaces
// the meter the same way but also re-times the subclass's followers, so like every other setter it must wait
// until the block is done.
class Limiter {
public:
    static constexpr int kMaxChannels = 8; // one meter frame holds eight values
    static constexpr int kDelayLines = 11; // ten channels and one more
    static constexpr double kMaxLookaheadMs = 8.0;

    Limiter();
    Limiter(const Limiter&) = delete;
    Limiter& operator=(const Limiter&) = delete;

    // Set-up thread.
    virtual void SetReleaseTime(double ms) noexcept = 0;
    // Set-up thread.
    virtual void SetCeiling(double dB) noexcept;
    // Set-up thread: replaces the meter (allocates). Throws std::system_error if the meter mutex cannot be locked.
    virtual void SetSampleRate(int rate);
    // Audio thread: the envelope of a frame's peak.
    virtual double Detect(double peak) noexcept = 0;
    // Audio thread: the gain factor for an envelope.
    virtual double ComputeGain(double envelope) noexcept = 0;
    // Releases the meter. Virtual so that a limiter can be owned through this base.
    virtual ~Limiter();

    // Set-up thread.
    void SetInputGain(double dB) noexcept;
    // Set-up thread: the coefficients follow at the next SetReleaseTime or SetSampleRate.
    void StoreReleaseTime(double ms) noexcept { releaseTime = ms; }
    // Set-up thread: negative counts mean "not set", counts above eight become eight; replaces the meter.
    void SetChannels(int channels);
    // Set-up thread: sizes the delay lines (allocates).
    void SetLookahead(double ms);

    // Audio thread: limits `frames` frames of the channel-count channels in place. Allocates only when the
    // meter is missing; a block that finds no meter and cannot create one is left untouched.
    void ProcessBlock(double* const* channels, int frames);

    // Any thread: readouts of the last processed block, in dB.
    double GetGainReductionDb() const noexcept;
    double GetPeakDb() const noexcept;
    double GetEnvelopeDb() const noexcept;

    double GetInputGain() const noexcept { return inputGain; }
    double GetCeiling() const noexcept { return ceiling; }
    double GetReleaseTime() const noexcept { return releaseTime; }
    int GetSampleRate() const noexcept { return sampleRate.load(std::memory_order_relaxed); }
    int GetChannels() const noexcept { return channelCount.load(std::memory_order_relaxed); }
    double GetLookahead() const noexcept { return lookahead; }
    const SimpleDelay& GetDelayLine(int index) const noexcept { return delayLines[index]; }
    // Any thread.
    bool HasMeter() const;

protected:
    double ceiling = 1.0;
    double releaseTime = 500.0;

private:
    struct MeterDeleter {
        void operator()(ebur128_state* state) const noexcept { ebur128_destroy(&state); }
    };
    using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

    Meter CreateMeter() const noexcept;
    void ReplaceMeter();
    bool EnsureMeter();
    double AddFrame(const std::array<double, kMaxChannels>& frame, int channels);

    double inputGain = 1.0;
    std::atomic<int> sampleRate{0};
    Meter meter;
    mutable std::mutex meterMutex;
    std::atomic<double> smallestGain{1.0};
    std::atomic<double> largestPeak{0.0};
    double lookahead = 5.0;
    std::atomic<double> largestEnvelope{0.0};
    double offset = 1e-15;
    std::atomic<int> channelCount{-1};
    std::array<SimpleDelay, kDelayLines> delayLines{};
};

} // namespace brelvo
