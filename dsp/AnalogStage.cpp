#include "dsp/AnalogStage.h"

#include "dsp/Saturator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brelvo {

namespace {
// ln(10) / 20 as the model has always written it.
constexpr double dBToNepers = 0.1151292546497;
// Offset and level that keep the shelved clipper's curve centred and at unity.
constexpr double clipperOffset = 0.07576568547998053;
constexpr double clipperLevel = 1.25458;
constexpr double tubeDrive = 5.0;
constexpr double tubeLevel = -350.0;
} // namespace

AnalogStage::AnalogStage() noexcept
    // Component spread of -9 % to +10 % in steps of 1 %, unseeded like the original circuit model.
    : tolerance((std::rand() % 20 - 9) / 100.0)
{
}

void AnalogStage::SetSampleRate(int rate) noexcept
{
    // A rate of 0 or less would make the filters unstable or NaN.
    if (rate <= 0)
        return;
    sampleRate = rate;
    shelvedClipper.SetSampleRate(rate);
    DesignToneFilters();
    tube.Setup();
    UpdateMakeUpGain();
}

void AnalogStage::SetHeadroom(double dB) noexcept
{
    headroom.store(dB, std::memory_order_relaxed);
    UpdateMakeUpGain();
}

void AnalogStage::SetColour(double amount) noexcept
{
    colour.store(amount, std::memory_order_relaxed);
    DesignToneFilters();
    UpdateMakeUpGain();
}

void AnalogStage::DesignToneFilters() noexcept
{
    const double c = GetColour();
    const double dcHz = 80 * c + (10 * tolerance + 10);
    const double dcPole = OnePolePole(dcHz, sampleRate);
    inputDcBlocker.SetHighPass(dcPole);
    outputDcBlocker.SetHighPass(dcPole);
    const double toneHz = -10000 * c + (20000 * tolerance + 20000);
    toneLowPass.SetLowPass(OnePolePole(toneHz, sampleRate));
}

void AnalogStage::UpdateMakeUpGain() noexcept
{
    const double h = GetHeadroom();
    const double c = GetColour();
    makeUpGain.store(std::exp((c * -0.5 * h + h) * dBToNepers), std::memory_order_relaxed);
}

void AnalogStage::Process(double* x, int n) noexcept
{
    const double makeUp = GetMakeUpGain();
    const bool bypassed = GetBypass();

    if (n > 0) {
        const double r = 1 / makeUp;
        for (int i = 0; i < n; ++i)
            x[i] *= r;
    }
    inputDcBlocker.Process(x, n);

    switch (GetModel()) {
    case ModelSaturator:
        SaturatorStep(x, n, bypassed);
        break;
    case ModelShelvedClipper:
        ShelvedClipperStep(x, n, bypassed);
        break;
    case ModelTube:
        TubeStep(x, n, bypassed);
        break;
    default: // no model: no gain, and the previous peak stays
        break;
    }

    if (n > 0 && GetHissOn())
        hiss.AddTo(x, n, GetHissLevel());
    outputDcBlocker.Process(x, n);
    if (GetColour() > 0)
        toneLowPass.Process(x, n);
    for (int i = 0; i < n; ++i)
        x[i] *= makeUp;
    if (n > 0 && !bypassed) {
        for (int i = 0; i < n; ++i)
            x[i] = ClipToUnit(x[i]);
    }
}

void AnalogStage::SaturatorStep(double* x, int n, bool bypassed) noexcept
{
    const double g = GetGain();
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = x[i] * g;
        peak = std::max(peak, std::abs(v));
        x[i] = bypassed ? v : Saturate(v);
    }
    blockPeak.store(peak, std::memory_order_relaxed);
}

void AnalogStage::ShelvedClipperStep(double* x, int n, bool bypassed) noexcept
{
    if (!bypassed)
        shelvedClipper.Process(x, n);
    const double g = GetGain();
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        double v = x[i] * g;
        peak = std::max(peak, std::abs(v));
        if (!bypassed)
            v = 2 * Saturate(0.5 * v + 0.5) - 1 + clipperOffset;
        x[i] = v;
    }
    blockPeak.store(peak, std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        x[i] *= clipperLevel;
}

void AnalogStage::TubeStep(double* x, int n, bool bypassed) noexcept
{
    if (!bypassed)
        shelvedClipper.Process(x, n);
    const double g = GetGain();
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        double v = x[i] * g;
        peak = std::max(peak, std::abs(v));
        if (!bypassed)
            v = tube.ProcessSample(tubeDrive * v) / tubeLevel;
        x[i] = v;
    }
    blockPeak.store(peak, std::memory_order_relaxed);
}

} // namespace brelvo
