// BrelvoZilk's change handler: parameter values into the processing objects, the I/O gain link and
// the oversampling choice (the emphasis parameters in Emphasis.cpp).
#include <algorithm>
#include <mutex>

#include "dsp/ConverterTables.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/ParamMath.h"

namespace brelvo {

void BrelvoZilk::ApplyParamChange(int index, int source, int /*sampleOffset*/) {
  if (index < 0 || index >= kNumParams) return;
  const double v = GetParam(index).Value();
  snapshot.Exchange(index, v);

  const auto forAdcs = [this](auto&& set) { for (auto& a : adcs) set(*a); };
  const auto forDacs = [this](auto&& set) { for (auto& d : dacs) set(*d); };
  const auto forStages = [](auto& stages, auto&& set) { for (auto& s : stages) set(*s); };

  switch (index) {
    case kAdcEnabled:
    case kDacEnabled:
      break;  // the chain reads the snapshot
    case kAdcBitReductionEnabled:
      forAdcs([&](adc& a) { a.setBitReductionOn(IsOn(v)); });
      break;
    case kAdcBitDepth:
      forAdcs([&](adc& a) { a.setBitDepth(BitDepthForIndex(ListIndex(v))); });
      break;
    case kAdcResampleEnabled:
      forAdcs([&](adc& a) { a.setResampleOn(IsOn(v)); });
      break;
    case kAdcResampleInterpolation:
      forAdcs([&](adc& a) { a.setInterpolation(ListIndex(v)); });
      break;
    case kAdcResampleFreq:
      RequestRedesign(kRedesignAdcRates);
      break;
    case kAdcAntialiasEnabled:
      forAdcs([&](adc& a) { a.setAntiAliasOn(IsOn(v)); });
      break;
    case kDacBitReductionEnabled:
      forDacs([&](dac& d) { d.setBitReductionOn(IsOn(v)); });
      break;
    case kDacBitDepth:
      forDacs([&](dac& d) { d.setBitDepth(BitDepthForIndex(ListIndex(v))); });
      break;
    case kDacDitherLevel:
      forDacs([&](dac& d) { d.setNoiseLevel(DbToFactor(v)); });
      break;
    case kInputGain:
    case kLinkIoGain: {
      const double gain = DbToFactor(GetParam(kInputGain).Value());
      forStages(inputStages, [&](AnalogStage& s) { s.SetGain(gain); });
      LinkOutputGainToInput(source);
      break;
    }
    case kInputDrive: {
      const double headroom = HeadroomForDrive(GetParam(kInputDrive).Normalised());
      forStages(inputStages, [&](AnalogStage& s) { s.SetHeadroom(headroom); });
      break;
    }
    case kInputHiss:
      SetInputHiss();
      break;
    case kInputEnabled:
      forStages(inputStages, [&](AnalogStage& s) { s.SetBypass(!IsOn(v)); });
      SetInputHiss();
      break;
    case kOutputGain:
      forStages(outputStages, [&](AnalogStage& s) { s.SetGain(DbToFactor(v)); });
      break;
    case kOutputDrive: {
      const double headroom = HeadroomForDrive(GetParam(kOutputDrive).Normalised());
      forStages(outputStages, [&](AnalogStage& s) { s.SetHeadroom(headroom); });
      break;
    }
    case kOutputHiss:
      SetOutputHiss();
      break;
    case kOutputEnabled:
      forStages(outputStages, [&](AnalogStage& s) { s.SetBypass(!IsOn(v)); });
      SetOutputHiss();
      break;
    case kPreEmphasisFreq:
    case kPreEmphasisGain:
    case kDeEmphasisFreq:
    case kDeEmphasisGain:
    case kLinkEmphasis:
      ApplyEmphasisChange(index, source);
      break;
    case kOversampling:
      ApplyOversamplingChoice();
      break;
    default:
      break;
  }
}

void BrelvoZilk::SetInputHiss() {
  const bool on = IsOn(GetParam(kInputEnabled).Value()) && IsOn(GetParam(kInputHiss).Value());
  for (auto& s : inputStages) s->SetHissOn(on);
}

void BrelvoZilk::SetOutputHiss() {
  const bool on = IsOn(GetParam(kOutputEnabled).Value()) && IsOn(GetParam(kOutputHiss).Value());
  for (auto& s : outputStages) s->SetHissOn(on);
}

bool BrelvoZilk::IsSetByLink(int index) const noexcept {
  switch (index) {
    case kOutputGain: return IsOn(GetParam(kLinkIoGain).Value());
    case kDeEmphasisGain: return IsOn(GetParam(kLinkEmphasis).Value());
    default: return false;
  }
}

void BrelvoZilk::LinkOutputGainToInput(int source) {
  if (!IsOn(GetParam(kLinkIoGain).Value())) return;
  const double n = std::clamp(GetParam(kInputGain).Normalised(), 0.0, 1.0);
  // Both gains span -15 to 15 dB linearly: the mirrored position is the negated gain.
  SetParamFromPlugin(kOutputGain, 1.0 - n);
  SendLinkedValueToPage(kOutputGain, source);
}

void BrelvoZilk::SendLinkedValueToPage(int index, int source) {
  // A host change may arrive on the audio thread, where the page must not be touched: the idle tick
  // forwards it from the queue.
  if (source == kSourceHost) {
    QueueParamValueForPage(index);
  } else {
    SendParameterValueToPage(index, GetParam(index).Normalised());
  }
}

void BrelvoZilk::ApplyOversamplingChoice() {
  // "Auto" follows the host's rate at the moment of the change only.
  const int factorIndex = FactorIndexForChoice(ListIndex(GetParam(kOversampling).Value()), GetSampleRate());
  requestedFactorIndex.store(factorIndex, std::memory_order_release);
  // While processing this may be the audio thread (a VST3 host change): it takes no lock, and the
  // switch waits for the start of the next block. Either way the host hears of the new latency before
  // the re-preparation and the reset.
  std::unique_lock<std::recursive_mutex> lock(instanceLock, std::defer_lock);
  if (!IsProcessing()) lock.lock();
  SetLatency(OversampleChain::LatencyFor(factorIndex));
  RequestRedesign(kRedesignOversampling);
}

}  // namespace brelvo
