// BrelvoZilk's signal path: its processing objects, the block chain and the reset.
#include <algorithm>
#include <cmath>

#include "dsp/ConverterTables.h"
#include "dsp/StereoLanes.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/ParamMath.h"
#include "plugin/ScopedFlushDenormals.h"

namespace brelvo {

namespace {

constexpr double kHissLevel = 3.981071705535956e-06;      // -108 dB
constexpr double kConverterNoise = 3.162277660169027e-05;  // -90 dB
constexpr int kStartBitDepth = 16;
constexpr int kStartTargetRate = 44100;

// A sample that is no number or infinite would stay in every filter and history it reaches, for
// good: it enters as silence, before anything keeps state.
void SilenceNonFinite(double* x, int frames) noexcept {
  for (int i = 0; i < frames; ++i)
    if (!std::isfinite(x[i])) x[i] = 0.0;
}

// Frames the oversampler is prepared for: the host's block size, within what it was sized for.
int PreparedFrames(int blockSize) noexcept { return std::clamp(blockSize, 1, BrelvoZilk::kMaxBlockFrames); }

}  // namespace

void BrelvoZilk::CreateSignalObjects() {
  oversampler.Reserve(2, kMaxBlockFrames);
  const int rate = WholeRate(GetSampleRate());
  const auto setUpStage = [&](AnalogStage& stage, int gainParam, int driveParam) {
    stage.SetModel(AnalogStage::ModelSaturator);
    stage.SetSampleRate(rate);
    stage.SetColour(0);
    stage.SetGain(DbToFactor(GetParam(gainParam).Value()));
    stage.SetHeadroom(HeadroomForDrive(GetParam(driveParam).Normalised()));
    stage.SetHissLevel(kHissLevel);
    stage.SetBypass(false);
  };
  for (std::size_t c = 0; c < kMaxChannels; ++c) {
    inputStages[c] = std::make_unique<AnalogStage>();
    setUpStage(*inputStages[c], kInputGain, kInputDrive);
    outputStages[c] = std::make_unique<AnalogStage>();
    setUpStage(*outputStages[c], kOutputGain, kOutputDrive);

    adcs[c] = std::make_unique<adc>();
    adcs[c]->setBitDepth(kStartBitDepth);
    adcs[c]->setNoiseLevel(kConverterNoise);
    adcs[c]->setRates(rate, kStartTargetRate);
    adcs[c]->setInterpolation(3);

    dacs[c] = std::make_unique<dac>();
    dacs[c]->setBitDepth(kStartBitDepth);
    dacs[c]->setNoiseLevel(kConverterNoise);
  }
}

void BrelvoZilk::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept {
  const int n = std::clamp(NOutChansConnected(), 0, kMaxChannels);
  if (!EnterProcessing()) {
    // Another thread is setting the instance up this very moment: silence rather than a wait.
    for (int c = 0; c < n; ++c) std::fill(outputs[c], outputs[c] + std::max(nFrames, 0), 0.0);
    return;
  }
  const ScopedFlushDenormals flushDenormals;
  // Before any re-design of this block: from here on the bands leave theirs to this thread.
  preEmphasis->LeaveSetUpsToProcess();
  deEmphasis->LeaveSetUpsToProcess();
  if (pendingRedesigns.load(std::memory_order_acquire) != 0)
    ApplyRedesigns(pendingRedesigns.exchange(0, std::memory_order_acq_rel));

  if (n != connectedChannels.load(std::memory_order_relaxed)) {
    connectedChannels.store(n, std::memory_order_relaxed);
    SetEmphasisChannels(n);
  }
  if (const int blockSize = GetBlockSize(); blockSize != preparedBlockSize.load(std::memory_order_relaxed)) {
    preparedBlockSize.store(blockSize, std::memory_order_relaxed);
    oversampler.Prepare(PreparedFrames(blockSize));  // within the reserve: no allocation
  }

  for (int c = 0; c < n; ++c) SilenceNonFinite(inputs[c], nFrames);
  const auto chain = [this](double* const* in, double* const* out, int frames) noexcept {
    ProcessOversampledBlock(in, out, frames);
  };
  oversampler.Run(inputs, inputs, nFrames, n, n, chain);

  for (int c = 0; c < n; ++c)
    if (outputs[c] != inputs[c]) std::copy(inputs[c], inputs[c] + std::max(nFrames, 0), outputs[c]);
}

void BrelvoZilk::ProcessOversampledBlock(double* const* inputs, double* const* outputs, int frames) noexcept {
  const int n = connectedChannels.load(std::memory_order_relaxed);
  // Taken once per slice; a NaN counts as on.
  const bool adcOn = snapshot.Load(kAdcEnabled) != 0.0;
  const bool dacOn = snapshot.Load(kDacEnabled) != 0.0;

  PreEmphasis(inputs, frames);
  if (!adcOn)
    for (int c = 0; c < n; ++c) adcs[static_cast<std::size_t>(c)]->markAntiAliasSkipped();
  if (n == 2 && !BlocksOverlap(inputs[0], inputs[1], frames)) {
    // Channels are independent, so each step may take both in turn; the analog stages and the
    // anti-alias filters then run the two side by side (same bits, their feedback overlapped).
    AnalogStage::ProcessPair(*inputStages[0], *inputStages[1], inputs[0], inputs[1], frames);
    if (adcOn) adc::processPair(*adcs[0], *adcs[1], inputs[0], inputs[1], frames);
    for (std::size_t c = 0; c < 2; ++c)
      if (dacOn) dacs[c]->process(inputs[c], frames);
    AnalogStage::ProcessPair(*outputStages[0], *outputStages[1], inputs[0], inputs[1], frames);
  } else {
    for (std::size_t c = 0; c < static_cast<std::size_t>(n); ++c) {
      double* x = inputs[c];
      inputStages[c]->Process(x, frames);
      if (adcOn) adcs[c]->process(x, frames);
      if (dacOn) dacs[c]->process(x, frames);
      outputStages[c]->Process(x, frames);
    }
  }
  DeEmphasis(inputs, frames);

  for (int c = 0; c < n; ++c)
    if (outputs[c] != inputs[c]) std::copy(inputs[c], inputs[c] + frames, outputs[c]);
}

void BrelvoZilk::ResetForSampleRate() { RequestRedesign(kRedesignReset); }

void BrelvoZilk::ProcessingStopped() {
  SetUpIfIdle([this] { ApplyRedesigns(pendingRedesigns.exchange(0, std::memory_order_acq_rel)); });
}

void BrelvoZilk::RequestRedesign(unsigned what) {
  pendingRedesigns.fetch_or(what, std::memory_order_acq_rel);
  SetUpIfIdle([this] { ApplyRedesigns(pendingRedesigns.exchange(0, std::memory_order_acq_rel)); });
}

void BrelvoZilk::ApplyRedesigns(unsigned what) noexcept {
  // Each step reads the parameters as they are now, and an oversampling switch or a reset makes every
  // set-up of the steps after it, so one pass leaves the objects as the requests in their order would.
  if ((what & kRedesignOversampling) != 0) {
    SwitchOversampling(requestedFactorIndex.load(std::memory_order_acquire));
  } else if ((what & kRedesignReset) != 0) {
    ResetNow();
  } else {
    if ((what & kRedesignAdcRates) != 0) SetAdcRatesNow();
    if ((what & kRedesignEmphasis) != 0) SetEmphasisNow(what);
  }
}

void BrelvoZilk::SwitchOversampling(int factorIndex) noexcept {
  oversampler.SetFactor(factorIndex);  // within the reserve: no allocation
  oversamplingFactor.store(1 << factorIndex, std::memory_order_relaxed);
  oversampler.Prepare(PreparedFrames(preparedBlockSize.load(std::memory_order_relaxed)));
  ResetNow();
}

int BrelvoZilk::ProcessingRate() const noexcept {
  return oversamplingFactor.load(std::memory_order_relaxed) * sampleRate.load(std::memory_order_relaxed);
}

void BrelvoZilk::ResetNow() noexcept {
  sampleRate.store(WholeRate(GetSampleRate()), std::memory_order_relaxed);
  SetEmphasisChannels(connectedChannels.load(std::memory_order_relaxed));

  const int rate = ProcessingRate();
  const auto value = [this](int index) { return GetParam(index).Value(); };
  const auto setUpStage = [&](AnalogStage& stage, int driveParam, int enabledParam, int hissParam) {
    stage.SetModel(AnalogStage::ModelSaturator);
    stage.SetSampleRate(rate);
    stage.SetColour(0);
    stage.SetHeadroom(HeadroomForDrive(GetParam(driveParam).Normalised()));
    stage.SetHissLevel(kHissLevel);
    stage.SetHissOn(IsOn(value(enabledParam)) && IsOn(value(hissParam)));
    stage.SetBypass(!IsOn(value(enabledParam)));
  };
  for (std::size_t c = 0; c < kMaxChannels; ++c) {
    setUpStage(*inputStages[c], kInputDrive, kInputEnabled, kInputHiss);
    setUpStage(*outputStages[c], kOutputDrive, kOutputEnabled, kOutputHiss);

    adc& a = *adcs[c];
    a.setBitDepth(BitDepthForIndex(ListIndex(value(kAdcBitDepth))));
    a.setRates(rate, TargetRateForIndex(ListIndex(value(kAdcResampleFreq))));
    a.setInterpolation(ListIndex(value(kAdcResampleInterpolation)));
    a.setAntiAliasOn(IsOn(value(kAdcAntialiasEnabled)));
    a.setResampleOn(IsOn(value(kAdcResampleEnabled)));
    a.reset();

    dac& d = *dacs[c];
    d.setProcessingRate(rate);
    d.setBitDepth(BitDepthForIndex(ListIndex(value(kDacBitDepth))));
    d.setNoiseLevel(DbToFactor(value(kDacDitherLevel)));
  }
  ResetEmphasisBands(rate);
  // The stages cleared their filters above; the rest of the chain forgets what it heard too, so a
  // reset always brings the instance back to a clean start.
  oversampler.Reset();

  // Logic keeps rendering a plug-in only while it reports a tail.
  if (GetHost() == kHostLogic) SetTailSize(0xFFFFFF);
}

void BrelvoZilk::SetAdcRatesNow() noexcept {
  const int target = TargetRateForIndex(ListIndex(GetParam(kAdcResampleFreq).Value()));
  for (auto& a : adcs) a->setRates(ProcessingRate(), target);
}

}  // namespace brelvo
