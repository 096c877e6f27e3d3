#pragma once

#include "dsp/NoiseGenerator.h"
#include "dsp/analog/OnePoleFilter.h"
#include "dsp/analog/ShelvedClipper.h"
#include "dsp/analog/TubeModel.h"

#include <atomic>

namespace brelvo {

// One channel of an analog input or output circuit: headroom, gain, saturation, hiss,
// DC blocking, optional tone low-pass, make-up gain and a final hard clip. Measures the
// block peak at the saturator's input for the meters.
//
// Settings and meter values are relaxed atomics, so any thread may write the settings or
// read the meters. SetSampleRate and SetColour re-design filters and must not run while a
// block is in progress.
class AnalogStage {
public:
    enum Model { ModelSaturator = 0, ModelShelvedClipper = 1, ModelTube = 2 };

    // Draws the component tolerance from the run-time library's generator.
    AnalogStage() noexcept;

    // Set-up, not while a block runs: designs every filter for the rate, clears their
    // state and recomputes the make-up gain. A rate of 0 or less is ignored.
    void SetSampleRate(int rate) noexcept;
    // Any thread: stores the headroom in dB and recomputes the make-up gain.
    void SetHeadroom(double dB) noexcept;
    // Set-up, not while a block runs: re-designs the DC blockers and tone low-pass.
    void SetColour(double amount) noexcept;

    // Any thread.
    void SetModel(int m) noexcept { model.store(m, std::memory_order_relaxed); }
    void SetGain(double g) noexcept { gain.store(g, std::memory_order_relaxed); }
    void SetHissOn(bool on) noexcept { SetPassFlag(kPassHiss, on); }
    void SetBypass(bool on) noexcept { SetPassFlag(kPassBypassed, on); }
    void SetHissLevel(double level) noexcept { hissLevel.store(level, std::memory_order_relaxed); }

    // Any thread (the meters read these).
    double GetBlockPeak() const noexcept { return blockPeak.load(std::memory_order_relaxed); }
    double GetMakeUpGain() const noexcept { return makeUpGain.load(std::memory_order_relaxed); }

    int GetModel() const noexcept { return model.load(std::memory_order_relaxed); }
    double GetGain() const noexcept { return gain.load(std::memory_order_relaxed); }
    bool GetHissOn() const noexcept { return (PassIndex() & kPassHiss) != 0; }
    bool GetBypass() const noexcept { return (PassIndex() & kPassBypassed) != 0; }
    double GetHissLevel() const noexcept { return hissLevel.load(std::memory_order_relaxed); }
    double GetHeadroom() const noexcept { return headroom.load(std::memory_order_relaxed); }
    double GetColour() const noexcept { return colour.load(std::memory_order_relaxed); }
    int GetSampleRate() const noexcept { return sampleRate; }
    double GetTolerance() const noexcept { return tolerance; }

    // Audio thread. Processes n samples in place; n of 0 or less only sets the block peak to 0.
    // A new gain or make-up gain (headroom) glides there geometrically over kGainGlideSeconds,
    // in steps of kGlideChunk samples: a sudden one would meet the old level the DC blockers
    // still hold (and the input and output gains swing at once when linked). The first block
    // takes both at once.
    void Process(double* x, int n) noexcept;
    static constexpr double kGainGlideSeconds = 0.03;
    static constexpr int kGlideChunk = 32;

    // Audio thread. A stereo pair (left's and right's stage) on their own channels' samples,
    // bit for bit what left.Process(l, n) and right.Process(r, n) give: the saturator
    // model runs both in the lanes of one vector when the two take the same pass.
    static void ProcessPair(AnalogStage& left, AnalogStage& right, double* l, double* r, int n) noexcept;

private:
    // Audio thread: one factor on its way to its setting.
    struct Glide {
        double live = 1.0;
        double target = 1.0;
        double factor = 1.0;
        // Whether the setting moved.
        bool Aim(double to) noexcept;
        // A glide of `chunks` steps; a value that is not a positive number jumps.
        void Plan(int chunks) noexcept;
        void Step(bool last) noexcept { live = last ? target : live * factor; }
    };
    // Audio thread: starts a glide when gain or make-up gain has moved.
    void FollowGains() noexcept;
    // Audio thread: the first block takes gain g and make-up gain m at once.
    [[gnu::cold]] void FirstGains(double g, double m) noexcept;
    // Audio thread: glides both from where they stand to their new targets.
    [[gnu::cold]] void StartGlides() noexcept;
    void ProcessAtLiveGain(double* x, int n) noexcept;
    void DesignToneFilters() noexcept;
    void UpdateMakeUpGain() noexcept;
    // Which pass the current settings take: the sum of the flags below. Kept as one word, so a
    // block reads it in one load.
    static constexpr int kPassTone = 1;
    static constexpr int kPassHiss = 2;
    static constexpr int kPassBypassed = 4;
    int PassIndex() const noexcept { return passFlags.load(std::memory_order_relaxed); }
    // Any thread.
    void SetPassFlag(int flag, bool on) noexcept
    {
        if (on)
            passFlags.fetch_or(flag, std::memory_order_relaxed);
        else
            passFlags.fetch_and(~flag, std::memory_order_relaxed);
    }

    // The stage's steps in their order, written once over a lane type: double runs one
    // stage, StereoLanes a stereo pair of stages side by side.
    template <typename Lane, bool Bypassed, bool Hiss, bool Tone>
    class Steps;
    // The steps before the saturator, and those after it.
    template <typename Lane>
    class FrontSteps;
    template <typename Lane, bool Bypassed, bool Hiss, bool Tone>
    class BackSteps;
    // Each lane's peak to its stage's meter.
    template <typename Lane>
    static void StorePeak(AnalogStage* const* stages, Lane peak) noexcept;
    // One block of `model` through the steps; stages and x hold one entry per lane. Only the
    // saturator model runs in lanes: the others filter whole blocks in between.
    template <typename Lane, bool Bypassed, bool Hiss, bool Tone>
    static void Pass(AnalogStage* const* stages, double* const* x, int n, int model) noexcept;
    using PassFunction = void (*)(AnalogStage* const*, double* const*, int, int) noexcept;
    template <typename Lane>
    static PassFunction PassFor(int index) noexcept;
    template <typename S>
    void ShelvedClipperStep(S& steps, double* x, int n) noexcept;
    template <typename S>
    void TubeStep(S& steps, double* x, int n) noexcept;

    std::atomic<int> model{ModelSaturator};
    int sampleRate = 44100;
    std::atomic<int> passFlags{kPassHiss};
    std::atomic<double> colour{0.0};
    std::atomic<double> makeUpGain{1.0};
    std::atomic<double> headroom{18.0};
    double tolerance;
    std::atomic<double> gain{1.0};
    // Audio thread: the factors the passes apply, and the steps left (-1 before the first
    // block).
    Glide gainGlide;
    Glide makeUpGlide;
    int glideChunksLeft = -1;
    std::atomic<double> hissLevel{5.011872336273938e-06}; // -106 dB
    std::atomic<double> blockPeak{0.0};
    TubeModel tube;
    ShelvedClipper shelvedClipper;
    OnePoleFilter inputDcBlocker;
    OnePoleFilter outputDcBlocker;
    OnePoleFilter toneLowPass;
    NoiseGenerator hiss;
};

} // namespace brelvo
