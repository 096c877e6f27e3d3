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

int AnalogStage::SaturatorPassIndex() const noexcept
{
    return (GetBypass() ? 4 : 0) + (GetHissOn() ? 2 : 0) + (GetColour() > 0 ? 1 : 0);
}

bool AnalogStage::Glide::Aim(double to) noexcept
{
    if (to == target || (std::isnan(to) && std::isnan(target)))
        return false;
    target = to;
    return true;
}

void AnalogStage::Glide::Plan(int chunks) noexcept
{
    if (live > 0 && target > 0 && std::isfinite(live) && std::isfinite(target)) {
        factor = std::pow(target / live, 1.0 / chunks);
    } else {
        live = target;
        factor = 1.0;
    }
}

void AnalogStage::FollowGains() noexcept
{
    const double g = GetGain();
    const double m = GetMakeUpGain();
    if (glideChunksLeft < 0) {
        gainGlide = {g, g, 1.0};
        makeUpGlide = {m, m, 1.0};
        glideChunksLeft = 0;
        return;
    }
    const bool gainMoved = gainGlide.Aim(g);
    const bool makeUpMoved = makeUpGlide.Aim(m);
    if (!gainMoved && !makeUpMoved)
        return;
    // Both start over from where they stand, so they arrive together.
    const int chunks = std::max(1, static_cast<int>(kGainGlideSeconds * sampleRate / kGlideChunk));
    gainGlide.Plan(chunks);
    makeUpGlide.Plan(chunks);
    glideChunksLeft = chunks;
}

void AnalogStage::Process(double* x, int n) noexcept
{
    FollowGains();
    if (glideChunksLeft == 0) {
        ProcessAtLiveGain(x, n);
        return;
    }
    double peak = 0.0;
    while (n > 0) {
        const int k = glideChunksLeft > 0 ? std::min(n, kGlideChunk) : n;
        if (glideChunksLeft > 0) {
            const bool last = --glideChunksLeft == 0;
            gainGlide.Step(last);
            makeUpGlide.Step(last);
        }
        ProcessAtLiveGain(x, k);
        peak = std::max(peak, GetBlockPeak());
        x += k;
        n -= k;
    }
    blockPeak.store(peak, std::memory_order_relaxed);
}

void AnalogStage::ProcessAtLiveGain(double* x, int n) noexcept
{
    const int m = GetModel();
    if (m == ModelSaturator) {
        // Bypass, hiss and tone filter stay as they are for the whole block.
        using Pass = void (AnalogStage::*)(double*, int) noexcept;
        static constexpr Pass passes[8] = {
            &AnalogStage::SaturatorPass<false, false, false>, &AnalogStage::SaturatorPass<false, false, true>,
            &AnalogStage::SaturatorPass<false, true, false>,  &AnalogStage::SaturatorPass<false, true, true>,
            &AnalogStage::SaturatorPass<true, false, false>,  &AnalogStage::SaturatorPass<true, false, true>,
            &AnalogStage::SaturatorPass<true, true, false>,   &AnalogStage::SaturatorPass<true, true, true>};
        (this->*passes[SaturatorPassIndex()])(x, n);
        return;
    }

    const bool bypassed = GetBypass();
    const double makeUp = makeUpGlide.live;
    if (n > 0) {
        const double r = 1 / makeUp;
        for (int i = 0; i < n; ++i)
            x[i] *= r;
    }
    inputDcBlocker.Process(x, n);

    switch (m) {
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

template <bool Bypassed, bool Hiss, bool Tone>
void AnalogStage::SaturatorPass(double* x, int n) noexcept
{
    // The same steps in the same order as the block-wise path of the other models, but
    // all of them per sample in one pass: the feedback paths of the two DC blockers (and
    // the tone filter) then overlap instead of running one block after the other. Local
    // copies keep every state in registers, as stores to x could alias the members.
    const double makeUp = makeUpGlide.live;
    const double r = 1 / makeUp;
    const double g = gainGlide.live;
    NoiseGenerator noise = hiss;
    const double d = noise.Factor(GetHissLevel());
    OnePoleFilter in = inputDcBlocker;
    OnePoleFilter out = outputDcBlocker;
    OnePoleFilter tone = toneLowPass;
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
        double v = in.Process(x[i] * r) * g;
        peak = std::max(peak, std::abs(v));
        if constexpr (!Bypassed)
            v = Saturate(v);
        if constexpr (Hiss)
            v = noise.Add(v, d);
        v = out.Process(v);
        if constexpr (Tone)
            v = tone.Process(v);
        v *= makeUp;
        if constexpr (!Bypassed)
            v = ClipToUnit(v);
        x[i] = v;
    }
    hiss = noise;
    inputDcBlocker = in;
    outputDcBlocker = out;
    toneLowPass = tone;
    blockPeak.store(peak, std::memory_order_relaxed);
}

void AnalogStage::ShelvedClipperStep(double* x, int n, bool bypassed) noexcept
{
    if (!bypassed)
        shelvedClipper.Process(x, n);
    const double g = gainGlide.live;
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
    const double g = gainGlide.live;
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
