/*
 * Runs a block frame by frame: offset, input gain, a libebur128 meter's true peak, then the
 * subclass's Detect and ComputeGain, with the gain applied in place. Set-up calls replace the
 * shared meter under meterMutex, and ProcessBlock builds it when it is missing. Per-block extremes
 * go to atomics that any thread reads back in dB.
 */
#include "dsp/limiter/Limiter.h"

#include <algorithm>
#include <cmath>

namespace brelvo {

namespace {

// True-peak and histogram modes: per-frame true peaks without keeping a growing loudness history.
constexpr int kMeterMode = EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
static_assert(kMeterMode == 113);

double DbToFactor(double dB) noexcept
{
    // Gives 10^(dB/20) as an exponential: 20 dB gives exp(2.3026), about 10, and -6 dB about
    // 0.501.
    return std::exp(dB * 0.1151292546497);
}
double FactorToDb(double v) noexcept
{
    // The sign is dropped, and a zero factor gives negative infinity, which is what a silent
    // block's peak reads.
    return 8.685889638065037 * std::log(std::fabs(v));
}

} // namespace

Limiter::Limiter() = default;

Limiter::~Limiter() = default;

void Limiter::SetCeiling(double dB) noexcept
{
    ceiling = DbToFactor(dB);
}

void Limiter::SetSampleRate(int rate)
{
    sampleRate.store(rate, std::memory_order_relaxed);
    ReplaceMeter();
}

void Limiter::SetInputGain(double dB) noexcept
{
    inputGain = DbToFactor(dB);
}

void Limiter::SetChannels(int channels)
{
    // Every negative count becomes -1, which ProcessBlock skips on, and 12 becomes 8. A count of 0
    // stays, and CreateMeter then builds no meter.
    channelCount.store(std::clamp(channels, -1, kMaxChannels), std::memory_order_relaxed);
    ReplaceMeter();
}

void Limiter::SetLookahead(double ms)
{
    // A negative or NaN time would give the delay lines negative sizes.
    lookahead = ms >= 0.0 ? std::min(ms, kMaxLookaheadMs) : 0.0;
    // The lines take the rate and channel count current at this call, and neither setter resizes
    // them later, so this call must follow both.
    const int rate = GetSampleRate();
    auto size = [&](SimpleDelay& line) {
        line.SetSampleRate(rate);
        line.SetLength(lookahead + 1.0);
        line.SetDelayTime(lookahead);
    };
    const int channels = GetChannels();
    for (int c = 0; c < channels; ++c) {
        size(delayLines[c]);
    }
    // The last line is sized whatever the count. At 5 ms and 48000 Hz, a line is ceil(48000 * 6 /
    // 1000) = 288 samples long with a delay of 240.
    size(delayLines[kDelayLines - 1]);
}

void Limiter::ProcessBlock(double* const* ch, int frames)
{
    // These are reset first, so a block skipped below reads 0 dB reduction and a peak and envelope
    // of negative infinity.
    smallestGain.store(1.0, std::memory_order_relaxed);
    largestEnvelope.store(0.0, std::memory_order_relaxed);
    largestPeak.store(0.0, std::memory_order_relaxed);

    const int channels = GetChannels();
    if (channels < 0 || !EnsureMeter()) {
        return;
    }
    // The sign flips on each processed block, so the first block adds -1e-15, the next +1e-15,
    // always before the input gain.
    offset = -offset;

    double lowestGain = 1.0;
    double highestPeak = 0.0;
    double highestEnvelope = 0.0;
    std::array<double, kMaxChannels> frame{};
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double x = (ch[c][i] + offset) * inputGain;
            ch[c][i] = x;
            frame[c] = x;
        }
        // The meter and Detect see the gained sample, and g multiplies that same stored value
        // below, so each frame is measured and then limited.
        const double peak = AddFrame(frame, channels);
        highestPeak = std::max(highestPeak, peak);
        const double e = Detect(peak);
        const double g = ComputeGain(e);
        for (int c = 0; c < channels; ++c) {
            ch[c][i] *= g;
        }
        lowestGain = std::min(lowestGain, g);
        highestEnvelope = std::max(highestEnvelope, e);
    }

    smallestGain.store(lowestGain, std::memory_order_relaxed);
    largestPeak.store(highestPeak, std::memory_order_relaxed);
    largestEnvelope.store(highestEnvelope, std::memory_order_relaxed);
}

double Limiter::GetGainReductionDb() const noexcept
{
    return FactorToDb(smallestGain.load(std::memory_order_relaxed));
}

double Limiter::GetPeakDb() const noexcept
{
    return FactorToDb(largestPeak.load(std::memory_order_relaxed));
}

double Limiter::GetEnvelopeDb() const noexcept
{
    return FactorToDb(largestEnvelope.load(std::memory_order_relaxed));
}

bool Limiter::HasMeter() const
{
    std::lock_guard lock(meterMutex);
    return meter != nullptr;
}

Limiter::Meter Limiter::CreateMeter() const noexcept
{
    // No meter before the channel count and the rate are known; the library rejects other bad values itself.
    const int channels = GetChannels();
    const int rate = GetSampleRate();
    if (channels < 1 || rate < 1) {
        return nullptr;
    }
    return Meter(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), kMeterMode));
}

void Limiter::ReplaceMeter()
{
    std::lock_guard lock(meterMutex);
    // The old state is freed before the new one is built, both under the lock, so AddFrame never
    // uses a freed meter. If creation fails, the meter stays null.
    meter.reset();
    meter = CreateMeter();
}

bool Limiter::EnsureMeter()
{
    std::lock_guard lock(meterMutex);
    if (!meter) {
        meter = CreateMeter();
    }
    return meter != nullptr;
}

double Limiter::AddFrame(const std::array<double, kMaxChannels>& frame, int channels)
{
    std::lock_guard lock(meterMutex);
    if (!meter) {
        // The meter was replaced by one that failed to build: the sample peak is the closest safe figure.
        double peak = 0.0;
        for (int c = 0; c < channels; ++c) {
            peak = std::max(peak, std::fabs(frame[c]));
        }
        return peak;
    }
    ebur128_add_frames_double(meter.get(), frame.data(), 1);
    // The meter's own channel count bounds the query, in case it was replaced for another count mid-block.
    double peak = 0.0;
    // Entries of frame past the block's count are zero, so a meter built for more channels reads
    // silence there. A channel whose query fails adds nothing.
    for (unsigned c = 0; c < meter->channels; ++c) {
        double channelPeak = 0.0;
        if (ebur128_prev_true_peak(meter.get(), c, &channelPeak) == EBUR128_SUCCESS) {
            peak = std::max(peak, channelPeak);
        }
    }
    return peak;
}

} // namespace brelvo
