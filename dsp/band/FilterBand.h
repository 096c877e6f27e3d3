#pragma once

#include "dsp/EnvelopeFollower.h"
#include "dsp/band/FilterBandKinds.h"
#include "filters/Filter.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace brelvo {

// One band of a multi-type equaliser for up to two channels. It holds smoothed designs of twenty
// filter kinds in three sets (main, detector, complement) per channel, keeps all of them at the
// band's frequency, gain and Q or slope, and filters with the selected kind. Optional modes:
// detector-driven dynamic gain, complementary designs, mid/side, drift with level, saturation.
//
// Threads: the owner serialises every setter, GetMagnitude and GetDesign with Process; the
// plain getters may be called from any thread. Before the first Process (or LeaveSetUpsToProcess)
// a set-up re-designs at once on the calling thread; after it, set-ups record their values and
// Process applies them at the start of its next block, so the audio thread can set the band up
// without waiting. Frequency, gain and slope updates run under the process-wide band mutex, which
// a set-up waits for; Process only tries it and retries next block.
class FilterBand {
public:
    static constexpr int kMaxChannels = 2;
    static constexpr int kNumSets = 3;
    enum Set { MainSet = 0, DetectorSet = 1, ComplementSet = 2 };
    // The largest block dynamic-gain mode detects in one go; longer blocks are taken in parts.
    static constexpr int kWorkFrames = 8192;
    // What GetGain and GetSlope return when the selected design lacks the parameter.
    static constexpr double kNoValue = -999;

    // Owner's thread (allocates): 120 designs at their own defaults, drift drawn from std::rand.
    FilterBand();
    FilterBand(const FilterBand&) = delete;
    FilterBand& operator=(const FilterBand&) = delete;
    ~FilterBand();

    // The one mutex of every band in the process.
    static std::mutex& BandMutex() noexcept;

    // Owner's thread. The three value setters raise std::system_error when the band mutex fails.
    void SetSampleRate(int hz);
    // Kinds outside 0..19 are ignored.
    void SetType(int kind);
    void SetFrequency(int hz);
    void SetGain(double dB);
    void SetSlope(double value);
    // Owner's thread, for a restart at another rate: the band forgets what it filtered and its designs
    // glide to `hz` as after SetSampleRate (at once where a glide would pass through designs at or above
    // the Nyquist frequency); other settings and running glides stay. Applied like a re-design.
    void Restart(int hz);
    // Limited to 0..2, the channels the band holds.
    void SetChannels(int count) noexcept;
    void SetEnvelopeTime(double ms);
    void SetDriftMode(bool on);
    // These two leave their updates to the next Process.
    void SetDynamicGainMode(bool on) noexcept;
    void SetComplementMode(bool on) noexcept;
    // Any thread: single settings the next Process reads.
    void SetBypass(bool on) noexcept { bypass.store(on, std::memory_order_relaxed); }
    void SetSaturation(bool on) noexcept { saturation.store(on, std::memory_order_relaxed); }
    void SetResponseEnabled(bool on) noexcept { responseEnabled.store(on, std::memory_order_relaxed); }
    void SetMidSideMode(int mode) noexcept { midSideMode.store(mode, std::memory_order_relaxed); }
    void SetSaturationDrive(double drive) noexcept { saturationDrive.store(drive, std::memory_order_relaxed); }

    // Any thread.
    int GetType() const noexcept { return kind.load(std::memory_order_relaxed); }
    int GetFrequency() const noexcept { return frequency.load(std::memory_order_relaxed); }
    int GetChannels() const noexcept { return channels.load(std::memory_order_relaxed); }
    bool IsBypassed() const noexcept { return bypass.load(std::memory_order_relaxed); }
    bool IsSaturation() const noexcept { return saturation.load(std::memory_order_relaxed); }
    bool IsDriftMode() const noexcept { return driftMode.load(std::memory_order_relaxed); }
    bool IsDynamicGainMode() const noexcept { return dynamicGainMode.load(std::memory_order_relaxed); }
    bool IsComplementMode() const noexcept { return complementMode.load(std::memory_order_relaxed); }
    bool IsResponseEnabled() const noexcept { return responseEnabled.load(std::memory_order_relaxed); }
    int GetMidSideMode() const noexcept { return midSideMode.load(std::memory_order_relaxed); }
    // The gain, or kNoValue when the selected kind's design has none.
    double GetGain() const noexcept;
    // The Q or slope value, or kNoValue when the selected kind's design reads none.
    double GetSlope() const noexcept;
    // Owner's thread, while no Process runs. The selected kind's channel-0 response at a
    // frequency in Hz: main set, or detector set inverted; it shows a set-up once that set-up
    // has reached the designs.
    double GetMagnitude(double hz, bool inverted) const noexcept;

    // Owner's thread, for inspection while no block runs: the design of a set, kind and channel.
    const Dsp::Filter& GetDesign(int set, int kind, int channel) const noexcept;

    // Audio thread. Filters n frames in place in the band's channels of `ch`.
    void Process(double* const* ch, int n) noexcept;
    // Owner's thread, before it first sets the band up on the audio thread: from now on set-ups
    // are left to Process, as after the first Process, so none waits for the band mutex.
    void LeaveSetUpsToProcess() noexcept { setUpsLeftToProcess = true; }

private:
    // Pending work: one bit per kind whose order is to be given, then the band-wide updates,
    // applied in the order of their bits.
    static constexpr unsigned kOrderBits = (1u << FilterBandKinds::kNumKinds) - 1;
    static constexpr unsigned kRatePending = 1u << 20;
    static constexpr unsigned kEnvelopePending = 1u << 21;
    static constexpr unsigned kFrequencyPending = 1u << 22;
    static constexpr unsigned kSlopePending = 1u << 23;
    static constexpr unsigned kGainPending = 1u << 24;
    static constexpr unsigned kRestartPending = 1u << 25;
    static constexpr unsigned kValuesPending = kFrequencyPending | kSlopePending | kGainPending;

    Dsp::Filter& Design(int set, int kind, int channel) const noexcept;

    // Records `bits` as pending and applies them at once unless set-ups are left to Process.
    void SetUp(unsigned bits);
    // Process: applies the pending work among `bits`; what finds the band mutex busy stays pending.
    void TryRedesign(unsigned bits) noexcept;
    // Runs the pending work among `bits`; waits for the band mutex when mayWait, else leaves
    // the value updates pending when it is busy.
    void ApplyPending(unsigned bits, bool mayWait);
    void RunValueUpdate(unsigned bit, bool mayWait);
    // Clears `bits` and returns those of them that were pending.
    unsigned Take(unsigned bits) noexcept;

    // Re-designs (FilterBandUpdates.cpp), run only by ApplyPending.
    // A restart silences the designs' delays first.
    void ApplySampleRate(bool restart) noexcept;
    void ApplyOrders(unsigned kinds) noexcept;
    void ApplyEnvelopeTime() noexcept;
    void UpdateFrequency() noexcept;
    void UpdateGain() noexcept;
    void UpdateSlope() noexcept;
    double Drifted(double v, int c) const noexcept;

    // Process steps.
    void FollowDrift(double* const* ch, int n, int numChannels) noexcept;
    void DetectDynamicGain(const double* x, int n, int c, int selected) noexcept;

    std::array<std::unique_ptr<Dsp::Filter>, kNumSets * FilterBandKinds::kNumKinds * kMaxChannels> designs;

    // Settings, written by any thread.
    std::atomic<int> kind{FilterBandKinds::kDefaultKind};
    std::atomic<bool> responseEnabled{false};
    std::atomic<bool> saturation{false};
    std::atomic<bool> driftMode{false};
    std::atomic<bool> dynamicGainMode{false};
    std::atomic<bool> bypass{false};
    std::atomic<bool> complementMode{false};
    std::atomic<int> sampleRate{44100};
    std::atomic<int> frequency{1000};
    std::atomic<int> channels{2};
    std::atomic<double> gain{0.0};
    std::atomic<double> slope{0.707};
    std::atomic<double> saturationDrive{1.0};
    std::atomic<double> envelopeTime{250.0};
    std::atomic<int> midSideMode{0};

    // Owner's thread.
    double dynamicGain = 0.0;
    std::array<double, kMaxChannels> drift{};
    std::array<double, kMaxChannels> envelopeMax{};
    std::array<EnvelopeFollower, kMaxChannels> driftFollowers{};
    std::array<EnvelopeFollower, kMaxChannels> inputFollowers{};
    std::array<EnvelopeFollower, kMaxChannels> differenceFollowers{};
    std::array<std::vector<double>, kMaxChannels> work;
    unsigned pending = 0;
    bool setUpsLeftToProcess = false;
};

} // namespace brelvo
