#include "framework/HostProfile.h"

namespace brelvo {

void HostProfile::Initialise() {
  if (format == HostFormat::Aax) return;
  for (int i = 0; i < plugin.NParams(); ++i) {
    plugin.ApplyParamChange(i, kSourceInit, -1);
    plugin.EditorParamChanged(i, kSourceInit);
  }
}

void HostProfile::SetSampleRateAndBlockSize(double sampleRate, int blockSize) {
  plugin.SetSampleRate(sampleRate);
  plugin.SetBlockSize(blockSize);
  Reset();
}

void HostProfile::SetParamFromHost(int index, double normalised, int sampleOffset) {
  if (index < 0 || index >= plugin.NParams()) return;
  plugin.GetParam(index).SetNormalised(normalised);
  plugin.PageUpdates().Push(index);
  plugin.ApplyParamChange(index, kSourceHost, sampleOffset);
}

void HostProfile::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept {
  if (nFrames <= 0) return;
  if (!resetDone.load(std::memory_order_acquire)) Reset();
  if (format == HostFormat::Aax && nFrames > plugin.GetBlockSize()) {
    plugin.SetBlockSize(nFrames);
    plugin.ResetForSampleRate();
  }
  plugin.ProcessBlock(inputs, outputs, nFrames);
}

void HostProfile::Reset() {
  plugin.ResetForSampleRate();
  resetDone.store(true, std::memory_order_release);
}

}  // namespace brelvo
