// BrelvoZilk's change handler: parameter values into the parts through their bindings, the links and
// the oversampling choice.
#include <algorithm>
#include <mutex>

#include "plugin/BrelvoZilk.h"
#include "plugin/ParamMath.h"

namespace brelvo {

void BrelvoZilk::ApplyParamChange(int index, int source, int /*sampleOffset*/)
{
    if (index < 0 || index >= kNumParams)
        return;
    const double v = GetParam(index).Value();
    snapshot.Exchange(index, v);
    if (index == kOversampling) {
        ApplyOversamplingChoice();
        return;
    }
    const ParamBinding& row = kParamBindings[static_cast<std::size_t>(index)];
    if ((row.when & kRedesign) != 0) {
        RequestRedesign(RedesignOf(index));
    } else if ((row.when & kAtChange) != 0) {
        RunBinding(index, v, ProcessingRate());
    }
    FollowLink(row.link, source);
}

void BrelvoZilk::ApplyBindings(unsigned when, int rate)
{
    for (const ParamBinding& row : kParamBindings)
        if ((row.when & when) != 0)
            RunBinding(row.index, GetParam(row.index).Value(), rate);
}

void BrelvoZilk::RunBinding(int index, double value, int rate)
{
    const ParamBinding& row = kParamBindings[static_cast<std::size_t>(index)];
    row.set(BindingTarget{*this, strips, emphasis, rate, value, row.listValues});
}

void BrelvoZilk::FollowLink(const ParamLink& link, int source)
{
    const bool editorAlone =
        link.editorOnly || linksFollow.load(std::memory_order_relaxed) == LinksFollow::EditorAlone;
    if (link.to < 0 || (editorAlone && source != kSourceEditor) || !IsOn(GetParam(link.by).Value()))
        return;
    const double n = std::clamp(GetParam(link.from).Normalised(), 0.0, 1.0);
    SetParamFromPlugin(link.to, link.mirrored ? 1.0 - n : n);
    SendLinkedValueToPage(link.to, source);
}

void BrelvoZilk::SendLinkedValueToPage(int index, int source)
{
    // A host change may arrive on the audio thread, where the page must not be touched: the idle tick
    // forwards it from the queue.
    if (source == kSourceHost) {
        QueueParamValueForPage(index);
    } else {
        SendParameterValueToPage(index, GetParam(index).Normalised());
    }
}

void BrelvoZilk::ApplyOversamplingChoice()
{
    // "Auto" follows the host's rate at the moment of the change only.
    const int factorIndex = FactorIndexForChoice(ListIndex(GetParam(kOversampling).Value()), GetSampleRate());
    requestedFactorIndex.store(factorIndex, std::memory_order_release);
    // While processing this may be the audio thread (a VST3 host change): it takes no lock, and the
    // switch waits for the start of the next block. Either way the host hears of the new latency before
    // the re-preparation and the reset.
    std::unique_lock<std::recursive_mutex> lock(instanceLock, std::defer_lock);
    if (!IsProcessing())
        lock.lock();
    SetLatency(OversampleChain::LatencyFor(factorIndex));
    RequestRedesign(kRedesignOversampling);
}

} // namespace brelvo
