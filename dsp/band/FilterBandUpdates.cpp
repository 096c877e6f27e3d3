// The re-designs of FilterBand: sample rate, orders, follower times and the three value updates.
// They run on the owner's thread, serialised with Process.
#include "dsp/band/FilterBand.h"

#include <algorithm>
#include <cmath>

namespace brelvo {

namespace {

using Dsp::Filter;
namespace ParamId = Dsp::ParamId;

// The updates test this before every setParamById, so one loop can serve all twenty kinds whatever
// parameters each design reads.
bool Has(const Filter& d, int id) noexcept
{
    return d.indexOfParamId(id) >= 0;
}

// Bandwidth in octaves the band gives for a Q. It is log2(g + sqrt(g - 1)), not the textbook
// log2(g + sqrt(g^2 - 1)): designs have always been tuned by this curve.
double OctavesFromQ(double q) noexcept
{
    // Dividing by ln 2 turns the natural log into log2. Example: q = 0.707 gives 2q² ≈ 1, so g ≈
    // 2, sqrt(g - 1) = 1, and log2(3) ≈ 1.585 octaves.
    const double g = 1 + 1 / (2 * (q * q));
    return std::log(g + std::sqrt(g - 1)) / 0.6931471805599453;
}

// Band-pass designs read a Q three times as narrow.
double QFor(const Filter& d, double v) noexcept
{
    // Example: a slope of 0.707 reaches a band-pass design as 2.121.
    return d.getFilterKind() == Dsp::FilterKind::BandPass ? 3 * v : v;
}

} // namespace

// Take clears each bit as it runs, so the same work is never applied twice. The rate comes first,
// so orders and values are designed at the new rate. Restart and rate share a single
// ApplySampleRate call, which silences the designs only for a restart.
void FilterBand::ApplyPending(unsigned bits, bool mayWait)
{
    // A restart sets the rate as well.
    if (const unsigned rate = Take(bits & (kRatePending | kRestartPending)); rate != 0)
        ApplySampleRate((rate & kRestartPending) != 0);
    if (const unsigned kinds = Take(bits & kOrderBits); kinds != 0)
        ApplyOrders(kinds);
    // Testing `bits` first keeps Take from clearing an envelope update that the caller did not ask
    // for.
    if ((bits & kEnvelopePending) != 0 && Take(kEnvelopePending) != 0)
        ApplyEnvelopeTime();
    for (unsigned bit : {kFrequencyPending, kSlopePending, kGainPending}) {
        if ((bits & bit) != 0)
            RunValueUpdate(bit, mayWait);
    }
}

void FilterBand::RunValueUpdate(unsigned bit, bool mayWait)
{
    // With defer_lock, one lock object serves both ways of locking: waiting for the mutex, or just
    // trying it once.
    std::unique_lock<std::mutex> lock(BandMutex(), std::defer_lock);
    if (mayWait)
        lock.lock(); // raises std::system_error when the mutex fails
    else if (!lock.try_lock())
        return; // another band is updating: the value stays pending
    // The bit is cleared only once the mutex is held, so a busy mutex leaves the update pending.
    // If the update is no longer pending, there is nothing to run.
    if (Take(bit) == 0)
        return;
    if (bit == kFrequencyPending)
        UpdateFrequency();
    else if (bit == kSlopePending)
        UpdateSlope();
    else
        UpdateGain();
}

// Example: v = 1000, drift 0.5 and envelopeMax 0.1 give 1000 + 0.5·10 + 3·10·0.1 = 1008.
double FilterBand::Drifted(double v, int c) const noexcept
{
    if (!IsDriftMode())
        return v;
    const auto channel = static_cast<std::size_t>(c);
    return v + drift[channel] * (v / 100) + 3 * (v / 100) * envelopeMax[channel];
}

void FilterBand::ApplySampleRate(bool restart) noexcept
{
    const int rate = sampleRate.load(std::memory_order_relaxed);
    // Every follower takes the new rate. The drift followers' coefficients are set by
    // UpdateFrequency, not here.
    for (auto* followers : {&driftFollowers, &inputFollowers, &differenceFollowers}) {
        for (EnvelopeFollower& f : *followers)
            f.sampleRate = rate;
    }
    envelopeMax.fill(0.0);
    const double coefficient = SixtyDbCoefficient(rate, envelopeTime.load(std::memory_order_relaxed));
    for (auto* followers : {&inputFollowers, &differenceFollowers}) {
        for (EnvelopeFollower& f : *followers) {
            f.riseCoefficient = coefficient;
            f.fallCoefficient = coefficient;
        }
    }
    // The rate goes to all 120 designs whatever the modes are. On a restart each design's state is
    // cleared first, so old delays do not ring into the new rate.
    for (const auto& design : designs) {
        if (restart)
            design->clearState();
        design->setParamById(ParamId::SampleRate, rate);
    }
}

void FilterBand::ApplyOrders(unsigned kinds) noexcept
{
    for (int k = 0; k < FilterBandKinds::kNumKinds; ++k) {
        // Bit k of `kinds` stands for kind k, matching kOrderBits.
        if ((kinds & (1u << k)) == 0)
            continue;
        const double order = FilterBandKinds::OrderOf(k);
        for (int c = 0; c < kMaxChannels; ++c) {
            for (int set : {MainSet, DetectorSet, ComplementSet})
                Design(set, k, c).setParamById(ParamId::Order, order);
        }
    }
}

void FilterBand::ApplyEnvelopeTime() noexcept
{
    const double ms = envelopeTime.load(std::memory_order_relaxed);
    // Only the active channels get new coefficients, each from its own follower's sample rate.
    for (int c = 0; c < GetChannels(); ++c) {
        for (EnvelopeFollower* f :
             {&inputFollowers[static_cast<std::size_t>(c)], &differenceFollowers[static_cast<std::size_t>(c)]}) {
            f->riseCoefficient = SixtyDbCoefficient(f->sampleRate, ms);
            f->fallCoefficient = f->riseCoefficient;
        }
    }
}

void FilterBand::UpdateFrequency() noexcept
{
    const int f = frequency.load(std::memory_order_relaxed);
    for (EnvelopeFollower& follower : driftFollowers) {
        // Follows about one period of the band's frequency.
        follower.riseCoefficient = std::exp(-1 / (follower.sampleRate * (1.0 / f / 1000)));
        follower.fallCoefficient = follower.riseCoefficient;
    }
    // The modes are read once so the whole pass agrees. The detector and complement sets change
    // only while their mode is on; otherwise they keep their earlier values.
    const bool dynamic = IsDynamicGainMode();
    const bool complement = IsComplementMode();
    for (int k = 0; k < FilterBandKinds::kNumKinds; ++k) {
        for (int c = 0; c < kMaxChannels; ++c) {
            // Drift is per channel, so the two channels' designs can sit at slightly different
            // frequencies.
            const double v = Drifted(f, c);
            Design(MainSet, k, c).setParamById(ParamId::Frequency, v);
            if (dynamic)
                Design(DetectorSet, k, c).setParamById(ParamId::Frequency, v);
            if (complement)
                Design(ComplementSet, k, c).setParamById(ParamId::Frequency, v);
        }
    }
}

void FilterBand::UpdateGain() noexcept
{
    const double g = gain.load(std::memory_order_relaxed);
    const int selected = GetType();
    const bool dynamic = IsDynamicGainMode();
    const bool complement = IsComplementMode();
    for (int k = 0; k < FilterBandKinds::kNumKinds; ++k) {
        for (int c = 0; c < kMaxChannels; ++c) {
            // In dynamic mode the selected kind filters with dynamicGain instead of the band's
            // gain; every other kind uses the drifted gain.
            const double v = dynamic && k == selected ? dynamicGain : Drifted(g, c);
            Filter& main = Design(MainSet, k, c);
            if (Has(main, ParamId::GainDb)) {
                main.setParamById(ParamId::GainDb, v);
                // The detector hears the opposite of the band's own gain.
                if (dynamic)
                    Design(DetectorSet, k, c).setParamById(ParamId::GainDb, -g);
            }
            Filter& other = Design(ComplementSet, k, c);
            // The complement gets the same value as the main design, but only when its design
            // reads a gain.
            if (complement && Has(other, ParamId::GainDb))
                other.setParamById(ParamId::GainDb, v);
        }
    }
}

void FilterBand::UpdateSlope() noexcept
{
    const double s = slope.load(std::memory_order_relaxed);
    const int f = frequency.load(std::memory_order_relaxed);
    const bool dynamic = IsDynamicGainMode();
    const bool complement = IsComplementMode();
    for (int k = 0; k < FilterBandKinds::kNumKinds; ++k) {
        for (int c = 0; c < kMaxChannels; ++c) {
            double v = Drifted(s, c);
            Filter& main = Design(MainSet, k, c);
            Filter& detector = Design(DetectorSet, k, c);
            // The first parameter the main design reads wins, in the order Q, octaves, Hz, shelf
            // slope. The octave and Hz branches may rewrite v for the complement step.
            if (Has(main, ParamId::Q)) {
                main.setParamById(ParamId::Q, v);
                if (dynamic)
                    detector.setParamById(ParamId::Q, v);
            } else if (Has(main, ParamId::BandwidthOctaves)) {
                const double q = QFor(main, v);
                const double octaves = OctavesFromQ(q);
                main.setParamById(ParamId::BandwidthOctaves, octaves);
                if (dynamic)
                    detector.setParamById(ParamId::BandwidthOctaves, octaves);
                // The complement then sees the Q after any band-pass tripling.
                v = q;
            } else if (Has(main, ParamId::BandwidthHz)) {
                // The slope is clamped to at least 1. Example: f = 1000 Hz with s = 0.5 gives 1000
                // Hz of bandwidth, while s = 2 gives 500 Hz.
                if (s < 1)
                    v = 1;
                main.setParamById(ParamId::BandwidthHz, f / v);
                if (dynamic)
                    detector.setParamById(ParamId::BandwidthHz, f / v);
            } else if (Has(main, ParamId::ShelfSlope)) {
                main.setParamById(ParamId::ShelfSlope, v);
                if (dynamic || complement)
                    detector.setParamById(ParamId::ShelfSlope, v);
            }

            if (!complement)
                continue;
            // The complement design reads what the main design's step left in v.
            Filter& other = Design(ComplementSet, k, c);
            if (Has(other, ParamId::Q))
                other.setParamById(ParamId::Q, v);
            else if (Has(other, ParamId::BandwidthOctaves))
                other.setParamById(ParamId::BandwidthOctaves, OctavesFromQ(QFor(other, v)));
            else if (Has(other, ParamId::BandwidthHz))
                other.setParamById(ParamId::BandwidthHz, f / (s < 1 ? 1 : v));
            else if (Has(other, ParamId::ShelfSlope))
                other.setParamById(ParamId::ShelfSlope, v);
        }
    }
}

} // namespace brelvo
