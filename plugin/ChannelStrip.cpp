#include "plugin/ChannelStrip.h"

#include "dsp/StereoLanes.h"

namespace brelvo {

namespace {

constexpr double kConverterNoise = 3.162277660169027e-05; // -90 dB
constexpr int kStartBitDepth = 16;
constexpr int kStartTargetRate = 44100;
constexpr int kStartInterpolation = 3; // cubic

void PrepareStage(AnalogStage& stage, int rate) noexcept
{
    stage.SetModel(AnalogStage::ModelSaturator);
    stage.SetSampleRate(rate);
    stage.SetColour(0);
    stage.SetHissLevel(ChannelStrip::kHissLevel);
}

void StartStage(AnalogStage& stage, int rate) noexcept
{
    PrepareStage(stage, rate);
    stage.SetBypass(false);
}

} // namespace

ChannelStrip::ChannelStrip(int rate) noexcept
{
    StartStage(input, rate);
    StartStage(output, rate);
    adcModel.setBitDepth(kStartBitDepth);
    adcModel.setNoiseLevel(kConverterNoise);
    adcModel.setRates(rate, kStartTargetRate);
    adcModel.setInterpolation(kStartInterpolation);
    dacModel.setBitDepth(kStartBitDepth);
    dacModel.setNoiseLevel(kConverterNoise);
}

void ChannelStrip::Prepare(int processingRate) noexcept
{
    PrepareStage(input, processingRate);
    PrepareStage(output, processingRate);
    dacModel.setProcessingRate(processingRate);
}

void ChannelStrip::Reset() noexcept
{
    adcModel.reset();
}

void ChannelStrip::Process(double* x, int n, Converters on) noexcept
{
    input.Process(x, n);
    if (on.adcOn) {
        adcModel.process(x, n);
    } else {
        adcModel.markAntiAliasSkipped();
    }
    if (on.dacOn)
        dacModel.process(x, n);
    output.Process(x, n);
}

void ChannelStrip::ProcessPair(ChannelStrip& left, ChannelStrip& right, double* l, double* r, int n,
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

} // namespace brelvo
