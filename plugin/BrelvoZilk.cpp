#include "plugin/BrelvoZilk.h"

#include <algorithm>

namespace brelvo {

BrelvoZilk::BrelvoZilk(const InstanceInfo& info) : PluginBase(MakeConfig(), info) {
  for (int i = 0; i < kNumParams; ++i) {
    const Param& param = DeclareParam(kParamTable[i]);
    snapshot.Exchange(i, param.Default());
  }
}

void BrelvoZilk::ApplyParamChange(int index, int /*source*/, int /*sampleOffset*/) {
  if (index < 0 || index >= kNumParams) return;
  snapshot.Exchange(index, GetParam(index).Value());
}

void BrelvoZilk::EditorParamChanged(int /*index*/, int /*source*/) {}

void BrelvoZilk::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept {
  const int n = NOutChansConnected();
  if (n != connectedChannels.load(std::memory_order_relaxed)) connectedChannels.store(n, std::memory_order_relaxed);
  for (int c = 0; c < n; ++c) {
    if (outputs[c] != inputs[c]) std::copy(inputs[c], inputs[c] + nFrames, outputs[c]);
  }
}

std::unique_ptr<BrelvoZilk> CreatePluginInstance(const InstanceInfo& info) {
  static std::mutex factoryLock;  // lives until the module unloads
  std::lock_guard<std::mutex> lock(factoryLock);
  return std::make_unique<BrelvoZilk>(info);
}

}  // namespace brelvo
