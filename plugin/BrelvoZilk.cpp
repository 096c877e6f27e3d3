/*
 * Builds a BrelvoZilk instance. It declares every parameter from kParamTable, seeds the snapshot
 * with each default, registers the editor page loader, reserves the oversampler and applies the
 * creation-time bindings. The factory builds each instance under one process-wide lock.
 */
#include "plugin/BrelvoZilk.h"

#include "plugin/ParamMath.h"

namespace brelvo {

BrelvoZilk::BrelvoZilk(const InstanceInfo& info)
    : PluginBase(MakeConfig(), info),
      oversampler(0, true, 2, 2, OversampleChain::Slices::kInPlace), strips{ChannelStrip(WholeRate(GetSampleRate())),
                                                                            ChannelStrip(WholeRate(GetSampleRate()))},
      emphasis(WholeRate(GetSampleRate()))
{
    for (int i = 0; i < kNumParams; ++i) {
        const Param& param = DeclareParam(kParamTable[i]);
        snapshot.Exchange(i, param.Default());
    }
    SetEditorInitFunc([this] { LoadEditorPage(); });
    oversampler.Reserve(2, kMaxBlockFrames);
    // The parts hold their start settings; the parameters' defaults complete them.
    ApplyBindings(kAtCreation, WholeRate(GetSampleRate()));
}

BrelvoZilk::~BrelvoZilk() = default;

void BrelvoZilk::EditorParamChanged(int /*index*/, int /*source*/) {}

std::unique_ptr<BrelvoZilk> CreatePluginInstance(const InstanceInfo& info)
{
    // A function-local static is initialised once, even when first reached from several threads at
    // once.
    static std::mutex factoryLock; // lives until the module unloads
    std::lock_guard<std::mutex> lock(factoryLock);
    return std::make_unique<BrelvoZilk>(info);
}

} // namespace brelvo
