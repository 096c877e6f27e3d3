/*
 * Holds one band's filter designs and applies them per block, with optional mid/side, drift,
 * dynamic gain and output saturation. Setters store atomics and mark pending bits. Once Process
 * has set setUpsLeftToProcess, SetUp only marks the bits and Process applies them through
 * TryRedesign. Detector designs measure how far the band moves the signal, and that steers the
 * dynamic gain.
 */
#include "dsp/band/FilterBand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brelvo {

namespace {

// Lives as long as the program; constant-initialised, so it exists before any band.
std::mutex bandMutex;

// Input scale of the output saturation (-18 dB).
constexpr double saturationScale = 0.125893;

} // namespace

// For every kind and channel, builds a main design, a detector from the same maker with the main
// defaults, and a complement design, stored at 40 * set + 2 * k + c.
FilterBand::FilterBand()
{
    using namespace FilterBandKinds;
    for (int k = 0; k < kNumKinds; ++k) {
        for (int c = 0; c < kMaxChannels; ++c) {
            auto main = MakeMainDesign(k);
            auto detector = MakeMainDesign(k);
            auto complement = MakeComplementDesign(k);
            const Dsp::ParamSet defaults = main->collectDefaultParams();
            main->assignParams(defaults);
            detector->assignParams(defaults);
            complement->assignParams(complement->collectDefaultParams());
            designs[static_cast<std::size_t>(40 * MainSet + 2 * k + c)] = std::move(main);
            designs[static_cast<std::size_t>(40 * DetectorSet + 2 * k + c)] = std::move(detector);
            designs[static_cast<std::size_t>(40 * ComplementSet + 2 * k + c)] = std::move(complement);
        }
    }
    // Uniform in 0..5 from the run-time generator, channel 0 first.
    for (double& d : drift)
        d = std::rand() / (RAND_MAX / 5.0);
    // Filled to kWorkFrames up front, so DetectDynamicGain can copy any chunk of up to kWorkFrames
    // samples into them.
    for (auto& buffer : work)
        buffer.assign(kWorkFrames, 0.0);
}

FilterBand::~FilterBand() = default;

std::mutex& FilterBand::BandMutex() noexcept
{
    return bandMutex;
}

Dsp::Filter& FilterBand::Design(int set, int k, int c) const noexcept
{
    // The index is unchecked here: set 1, kind 3, channel 1 gives 40 + 6 + 1 = 47. GetDesign
    // clamps each index first.
    return *designs[static_cast<std::size_t>(40 * set + 2 * k + c)];
}

const Dsp::Filter& FilterBand::GetDesign(int set, int k, int c) const noexcept
{
    return Design(std::clamp(set, 0, kNumSets - 1), std::clamp(k, 0, FilterBandKinds::kNumKinds - 1),
                  std::clamp(c, 0, kMaxChannels - 1));
}

void FilterBand::SetSampleRate(int hz)
{
    sampleRate.store(hz, std::memory_order_relaxed);
    SetUp(kRatePending);
}

void FilterBand::SetType(int k)
{
    // A kind outside the table would address designs the band does not hold.
    if (!FilterBandKinds::IsValid(k))
        return;
    kind.store(k, std::memory_order_relaxed);
    // Kinds of order 0 only store the kind. Other kinds mark their own pending bit, 1 << k, for
    // redesign.
    if (FilterBandKinds::OrderOf(k) > 0) {
        SetUp(1u << k);
    }
}

void FilterBand::SetFrequency(int hz)
{
    frequency.store(hz, std::memory_order_relaxed);
    SetUp(kFrequencyPending);
}

void FilterBand::SetGain(double dB)
{
    gain.store(dB, std::memory_order_relaxed);
    SetUp(kGainPending);
}

void FilterBand::SetSlope(double value)
{
    slope.store(value, std::memory_order_relaxed);
    SetUp(kSlopePending);
}

void FilterBand::Restart(int hz)
{
    sampleRate.store(hz, std::memory_order_relaxed);
    SetUp(kRestartPending);
}

void FilterBand::SetChannels(int count) noexcept
{
    channels.store(std::clamp(count, 0, kMaxChannels), std::memory_order_relaxed);
}

void FilterBand::SetEnvelopeTime(double ms)
{
    envelopeTime.store(ms, std::memory_order_relaxed);
    SetUp(kEnvelopePending);
}

void FilterBand::SetDriftMode(bool on)
{
    driftMode.store(on, std::memory_order_relaxed);
    SetUp(kValuesPending);
}

void FilterBand::SetDynamicGainMode(bool on) noexcept
{
    dynamicGainMode.store(on, std::memory_order_relaxed);
    // Only marks values pending, without SetUp, so nothing is redesigned here. The next SetUp or
    // Process applies it.
    pending |= kValuesPending;
}

void FilterBand::SetComplementMode(bool on) noexcept
{
    complementMode.store(on, std::memory_order_relaxed);
    pending |= kValuesPending;
}

double FilterBand::GetGain() const noexcept
{
    const Dsp::Filter& d = Design(MainSet, GetType(), 0);
    return d.indexOfParamId(Dsp::ParamId::GainDb) >= 0 ? gain.load(std::memory_order_relaxed) : kNoValue;
}

double FilterBand::GetSlope() const noexcept
{
    const Dsp::Filter& d = Design(MainSet, GetType(), 0);
    for (int id :
         {Dsp::ParamId::Q, Dsp::ParamId::BandwidthOctaves, Dsp::ParamId::BandwidthHz, Dsp::ParamId::ShelfSlope}) {
        if (d.indexOfParamId(id) >= 0)
            return slope.load(std::memory_order_relaxed);
    }
    return kNoValue;
}

double FilterBand::GetMagnitude(double hz, bool inverted) const noexcept
{
    if (!IsResponseEnabled())
        return 1.0;
    // Normalised frequency: 1000 Hz at 48000 Hz is about 0.0208. The inverted curve is the
    // reciprocal of the detector design's magnitude.
    const double f = hz / sampleRate.load(std::memory_order_relaxed);
    const int k = GetType();
    const double magnitude = inverted ? 1 / std::abs(Design(DetectorSet, k, 0).getResponse(f))
                                      : std::abs(Design(MainSet, k, 0).getResponse(f));
    return magnitude;
}

void FilterBand::SetUp(unsigned bits)
{
    pending |= bits;
    // Before Process has set setUpsLeftToProcess, the bits are applied at once. Afterwards they
    // wait in pending for the audio thread.
    if (!setUpsLeftToProcess)
        ApplyPending(bits, true);
}

void FilterBand::TryRedesign(unsigned bits) noexcept
{
    // Without waiting for the band mutex nothing here can throw.
    ApplyPending(bits, false);
}

unsigned FilterBand::Take(unsigned bits) noexcept
{
    // For example, pending 0b0110 with bits 0b0011 returns 0b0010 and leaves 0b0100 pending.
    const unsigned taken = pending & bits;
    pending &= ~bits;
    return taken;
}

void FilterBand::Process(double* const* ch, int n) noexcept
{
    setUpsLeftToProcess = true;
    // Everything pending is applied before the bypass test, so a bypassed band still follows its
    // settings.
    TryRedesign(pending);
    if (IsBypassed())
        return;

    // A null channel list or a negative count becomes an empty block. The drift and dynamic
    // redesigns below still run.
    if (ch == nullptr || n < 0)
        n = 0;
    const int numChannels = GetChannels();
    const int selected = GetType();
    const bool complement = IsComplementMode();
    const bool dynamic = IsDynamicGainMode();

    if (IsDriftMode())
        FollowDrift(ch, n, numChannels);

    // Mid/side needs both channels.
    const int midSide = numChannels == kMaxChannels ? GetMidSideMode() : 0;
    // Modes 1 and 2 encode mid and side. For l = 1 and r = 0.5 this gives 0.75 and 0.25, and the
    // decode below returns 1 and 0.5.
    const bool midSideOn = (midSide == 1 || midSide == 2) && n > 0;
    if (midSideOn) {
        for (int i = 0; i < n; ++i) {
            const double l = ch[0][i];
            const double r = ch[1][i];
            ch[0][i] = (l + r) * 0.5;
            ch[1][i] = (l - r) * 0.5;
        }
    }

    // Mode 1 filters only mid (channel 0) and mode 2 only side (channel 1). Other modes filter
    // every channel.
    const int first = midSide == 2 ? 1 : 0;
    int last = midSide == 1 ? 1 : numChannels;
    const int set = complement ? ComplementSet : MainSet;
    // Without dynamic gain, two channels may go through filterPair in one call. When it reports
    // success, last = first skips the per-channel loop.
    if (!dynamic && last - first == 2 && n > 0 &&
        Design(set, selected, 0).filterPair(Design(set, selected, 1), n, ch[0], ch[1]))
        last = first;
    for (int c = first; c < last; ++c) {
        Dsp::Filter& filter = Design(set, selected, c);
        if (!dynamic) {
            if (n > 0)
                filter.filterBlock(n, &ch[c]);
            continue;
        }
        // The detector works in a fixed buffer, so a long block is detected and filtered in parts.
        int done = 0;
        // This is a do-while, so even an empty block detects once and redesigns the gain. Each
        // chunk's gain is applied before that chunk is filtered.
        do {
            const int m = std::min(n - done, kWorkFrames);
            double* x = m > 0 ? ch[c] + done : nullptr;
            DetectDynamicGain(x, m, c, selected);
            pending |= kGainPending;
            TryRedesign(kGainPending);
            if (m > 0)
                filter.filterBlock(m, &x);
            done += m;
        } while (done < n);
    }

    if (midSideOn) {
        // With complement on, the one processed channel is copied over the other, so both carry
        // the filtered mid or side.
        if (complement) {
            const int from = midSide == 1 ? 0 : 1;
            std::copy(ch[from], ch[from] + n, ch[1 - from]);
        } else {
            for (int i = 0; i < n; ++i) {
                const double m = ch[0][i];
                const double s = ch[1][i];
                ch[0][i] = m + s;
                ch[1][i] = m - s;
            }
        }
    }

    // Scaled tanh: with drive 1, a sample of 1.0 becomes tanh(0.125893) / 0.125893, about 0.9947.
    // Small signals pass almost unchanged.
    if (IsSaturation()) {
        const double drive = saturationDrive.load(std::memory_order_relaxed);
        for (int c = 0; c < numChannels; ++c) {
            for (int i = 0; i < n; ++i)
                ch[c][i] = std::tanh(ch[c][i] * saturationScale * drive) / drive / saturationScale;
        }
    }
}

void FilterBand::FollowDrift(double* const* ch, int n, int numChannels) noexcept
{
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < numChannels; ++c) {
            const double level = driftFollowers[static_cast<std::size_t>(c)].Step(std::fabs(ch[c][i]));
            envelopeMax[static_cast<std::size_t>(c)] = std::max(envelopeMax[static_cast<std::size_t>(c)], level);
        }
    }
    unsigned bits = kFrequencyPending;
    if (Design(MainSet, GetType(), 0).indexOfParamId(Dsp::ParamId::GainDb) >= 0)
        bits |= kGainPending;
    if (GetSlope() > kNoValue)
        bits |= kSlopePending;
    pending |= bits;
    TryRedesign(bits);
    // Cleared after the redesign, so the next block's maximum starts from 0.
    for (int c = 0; c < numChannels; ++c)
        envelopeMax[static_cast<std::size_t>(c)] = 0.0;
}

void FilterBand::DetectDynamicGain(const double* x, int n, int c, int selected) noexcept
{
    const auto channel = static_cast<std::size_t>(c);
    double* w = work[channel].data();
    if (n > 0) {
        std::copy(x, x + n, w);
        // The detector filters a copy in the channel's work buffer, leaving x for the main design.
        // w then holds the filtered signal minus the input.
        Design(DetectorSet, selected, c).filterBlock(n, &w);
    }
    dynamicGain = 0.0;
    double largestInput = 0.0;
    double largestDifference = 0.0;
    for (int i = 0; i < n; ++i) {
        const double difference = w[i] - x[i];
        w[i] = difference;
        largestInput = std::max(largestInput, inputFollowers[channel].Step(std::fabs(x[i])));
        largestDifference = std::max(largestDifference, differenceFollowers[channel].Step(std::fabs(difference)));
    }
    // Difference peaks above input peaks give d > 0, which deepens a cut; d < 0 raises a boost.
    // For example, peaks 0.3 and 0.25 with a gain of -6 give dynamicGain -3. Other sign pairs
    // leave 0.
    const double d = std::clamp((largestDifference - largestInput) * 10, -1.0, 1.0);
    const double g = gain.load(std::memory_order_relaxed);
    if (d > 0 && g < 0)
        dynamicGain = std::min(dynamicGain, std::fabs(d) * g);
    if (d < 0 && g > 0)
        dynamicGain = std::max(dynamicGain, std::fabs(d) * g);
}

} // namespace brelvo
