#include "plugin/BrelvoZilk.h"

namespace brelvo {

BrelvoZilk::BrelvoZilk(const InstanceInfo& info)
    : PluginBase(MakeConfig(), info), oversampler(0, true, 2, 2) {
  for (int i = 0; i < kNumParams; ++i) {
    const Param& param = DeclareParam(kParamTable[i]);
    snapshot.Exchange(i, param.Default());
  }
  SetEditorInitFunc([this] { LoadEditorPage(); });
  CreateSignalObjects();
  CreateEmphasisBands();
}

BrelvoZilk::~BrelvoZilk() {
  ReleaseEmphasisBands();
  for (int c = 0; c < kMaxChannels; ++c) {
    const auto i = static_cast<std::size_t>(c);
    adcs[i].reset();
    dacs[i].reset();
    inputStages[i].reset();
    outputStages[i].reset();
  }
}

void BrelvoZilk::EditorParamChanged(int /*index*/, int /*source*/) {}

std::unique_ptr<BrelvoZilk> CreatePluginInstance(const InstanceInfo& info) {
  static std::mutex factoryLock;  // lives until the module unloads
  std::lock_guard<std::mutex> lock(factoryLock);
  return std::make_unique<BrelvoZilk>(info);
}

}  // namespace brelvo
