/*
 * Builds and runs one channel strip: the constructor gives both analog stages and both converter
 * models their start settings, Prepare re-designs them for a processing rate, Reset clears the A/D
 * model, and Process carries a block in place through input stage, A/D when on, D/A when on, then
 * output stage.
 */
#include "plugin/ChannelStrip.h"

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

// Prepare calls only PrepareStage, so a later Prepare leaves each stage's bypass as the parameter
// bindings last set it; only construction clears the bypass.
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

} // namespace brelvo
