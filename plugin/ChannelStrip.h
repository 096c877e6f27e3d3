#pragma once
// One channel of the plug-in's chain: analog input stage, A/D model, D/A model, analog output stage.

#include <cmath>

#include "dsp/StereoLanes.h"
#include "dsp/analog/AnalogStage.h"
#include "dsp/converter/Adc.h"
#include "dsp/converter/Dac.h"
#include "plugin/MeterPeaks.h"

namespace brelvo {

// The objects are built in the order input stage, output stage, A/D, D/A: the stages draw their
// component tolerances from the run-time library's generator, so that order fixes which channel
// gets which components.
//
// Contract, as for any processor: the constructor gives the start settings, Prepare sets the strip
// up for a processing rate, Reset forgets what it heard, Process runs a block in place. Settings
// that follow the parameters are the parameter bindings' job; they write the objects directly.
class ChannelStrip {
public:
    // The converters on or off for one block; the chain takes them once per block.
    struct Converters {
        bool adcOn = true;
        bool dacOn = true;
    };

    // Owner's thread: the start settings at the framework's rate (whole Hz): saturator stages with no
    // colour, the plug-in's hiss level, not bypassed; both converters at 16 bits with -90 dB of noise;
    // the A/D model resampling to 44100 Hz with cubic interpolation. The D/A model's rate waits for
    // the first Prepare.
    explicit ChannelStrip(int rate) noexcept;
    ChannelStrip(const ChannelStrip&) = delete;
    ChannelStrip& operator=(const ChannelStrip&) = delete;

    // Set-up, not while a block runs: both stages' filters designed for the processing rate (which
    // clears them), the D/A model's fades at that rate.
    void Prepare(int processingRate) noexcept;
    // Set-up, not while a block runs, after the A/D model's rates are set: the A/D model's filter and
    // resampler forget what they heard (the stages forgot theirs in Prepare).
    void Reset() noexcept;

    // Audio thread: n samples of this channel, in place.
    void Process(double* x, int n, Converters on) noexcept;
    // Audio thread: a stereo pair, bit for bit left.Process(l, n, on) then right.Process(r, n, on);
    // the stages and the anti-alias filters of the two run side by side unless the blocks overlap.
    // (Inline: it runs for every oversampled slice and only hands the slice on.)
    static void ProcessPair(ChannelStrip& left, ChannelStrip& right, double* l, double* r, int n,
                            Converters on) noexcept
    {
        if (BlocksOverlap(l, r, n)) {
            left.Process(l, n, on);
            right.Process(r, n, on);
            return;
        }
        // Channels are independent, so each step may take both in turn; the analog stages and the
        // anti-alias filters then run the two side by side (same bits, their feedback overlapped).
        AnalogStage::ProcessPair(left.input, right.input, l, r, n);
        if (on.adcOn) {
            adc::processPair(left.adcModel, right.adcModel, l, r, n);
        } else {
            left.adcModel.markAntiAliasSkipped();
            right.adcModel.markAntiAliasSkipped();
        }
        if (on.dacOn) {
            left.dacModel.process(l, n);
            right.dacModel.process(r, n);
        }
        AnalogStage::ProcessPair(left.output, right.output, l, r, n);
    }

    // Audio thread, after a block: the meters' peaks of this channel's two stages, each back on its
    // input's scale (times its make-up gain).
    MeterPeaks Peaks() const noexcept
    {
        return {std::abs(input.GetBlockPeak() * input.GetMakeUpGain()),
                std::abs(output.GetBlockPeak() * output.GetMakeUpGain())};
    }

    // Settings on any thread, re-designs as each object allows (see their classes).
    AnalogStage& InputStage() noexcept { return input; }
    AnalogStage& OutputStage() noexcept { return output; }
    adc& Adc() noexcept { return adcModel; }
    dac& Dac() noexcept { return dacModel; }
    const AnalogStage& InputStage() const noexcept { return input; }
    const AnalogStage& OutputStage() const noexcept { return output; }
    const adc& Adc() const noexcept { return adcModel; }
    const dac& Dac() const noexcept { return dacModel; }

    // The level the stages get as hiss: -108 dB (the stage's own start value differs).
    static constexpr double kHissLevel = 3.981071705535956e-06;

private:
    AnalogStage input;
    AnalogStage output;
    adc adcModel;
    dac dacModel;
};

} // namespace brelvo
