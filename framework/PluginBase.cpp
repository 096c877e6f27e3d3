/*
 * Implements the plug-in base: parameter declaration and change routing, host-facing settings kept
 * in atomics, preset slots, and the editor bridge that turns values into script calls on the
 * attached web view. A parameter change is stored first, then reported to the host callbacks when
 * they are set, then passed to ApplyParamChange. Editor changes then also go on to
 * EditorParamChanged. Values for the page either go straight out as SPVFD calls or wait in the
 * page queue until SendQueuedParamValuesToPage drains it.
 */
#include "framework/PluginBase.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "framework/Base64.h"

namespace brelvo {

namespace {

// "%f": six decimals, independent of the process locale.
void AppendFixed6(std::string& out, double value)
{
    char buf[400]; // enough for any double in fixed notation
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    out.append(buf, result.ptr);
}

// For example, SPVFD with tag 2 and value 0.25 gives SPVFD(2, 0.250000).
std::string ValueScript(std::string_view function, int tag, double value)
{
    std::string script(function);
    script += '(';
    script += std::to_string(tag);
    script += ", ";
    AppendFixed6(script, value);
    script += ')';
    return script;
}

} // namespace

int HostCodeForName(std::string_view hostName)
{
    // Lower-cased byte by byte, passing each byte through unsigned char so bytes above 127 never
    // reach tolower as negative values. For example, "Logic Pro" gives 21, and an empty name gives
    // -1.
    std::string lower(hostName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("logic") != std::string::npos ? kHostLogic : kHostUnknown;
}

ChannelCounts WidestLayout(std::string_view channelIO)
{
    // Inputs and outputs are maximised independently. For example, "1-2 2-1" gives 2 and 2, and an
    // empty text gives 0 and 0.
    ChannelCounts widest;
    const char* p = channelIO.data();
    const char* end = p + channelIO.size();
    while (p < end) {
        int in = 0;
        int out = 0;
        auto r = std::from_chars(p, end, in);
        if (r.ec == std::errc() && r.ptr < end && *r.ptr == '-') {
            auto r2 = std::from_chars(r.ptr + 1, end, out);
            if (r2.ec == std::errc()) {
                widest.inputs = std::max(widest.inputs, in);
                widest.outputs = std::max(widest.outputs, out);
                p = r2.ptr;
                continue;
            }
        }
        // Skips one character past anything that is not a complete pair, such as separators or an
        // input count with no output count after it.
        ++p;
    }
    return widest;
}

// The connected counts start at the widest layout until the host reports its connections. The
// latency is stored directly rather than through SetLatency, so no host is told of it.
PluginBase::PluginBase(const PluginConfig& config_, const InstanceInfo& info_)
    : config(config_), info(info_), presets(static_cast<std::size_t>(std::max(0, config_.nPresets))),
      pageUpdates(config_.nParams)
{
    params.reserve(static_cast<std::size_t>(std::max(0, config.nParams)));
    const ChannelCounts widest = WidestLayout(config.channelIO);
    inputsConnected.store(widest.inputs, std::memory_order_relaxed);
    outputsConnected.store(widest.outputs, std::memory_order_relaxed);
    latency.store(config.latency, std::memory_order_relaxed);
    SetHost(info.hostName);
}

Param& PluginBase::DeclareParam(const ParamDecl& decl)
{
    // The configured count also sizes the page queue, and PageUpdateQueue::Push drops any index
    // past it.
    if (NParams() >= config.nParams)
        throw std::logic_error("more parameters declared than configured");
    params.push_back(std::make_unique<Param>(decl));
    // Each Param has its own allocation, so the returned reference stays valid when later
    // declarations grow the vector.
    return *params.back();
}

void PluginBase::SetParamFromPlugin(int index, double normalised)
{
    // GetParam does not check the index; the caller must pass one below NParams().
    Param& param = GetParam(index);
    param.SetNormalised(normalised);
    // The host receives the constrained value, read back through Normalised. For example, a switch
    // set to 0.7 is reported as 1.
    if (host != nullptr)
        host->ParamChangedByPlugin(index, param.Normalised());
    // Passes the editor source (3), as SetParamFromEditor does, but it neither calls
    // EditorParamChanged nor queues anything for the page.
    ApplyParamChange(index, kSourceEditor, -1);
}

void PluginBase::SetParamFromEditor(int index, double normalised)
{
    Param& param = GetParam(index);
    param.SetNormalised(normalised);
    if (host != nullptr)
        host->ParamChangedByPlugin(index, param.Normalised());
    ApplyParamChange(index, kSourceEditor, -1);
    EditorParamChanged(index, kSourceEditor);
}

void PluginBase::BeginParamGesture(int index)
{
    if (host != nullptr)
        host->BeginParamGesture(index);
}

void PluginBase::EndParamGesture(int index)
{
    if (host != nullptr)
        host->EndParamGesture(index);
}

void PluginBase::TellHostAllParamValues()
{
    // Without host callbacks, nothing is reported.
    if (host == nullptr)
        return;
    for (int i = 0; i < NParams(); ++i)
        host->ParamChangedByPlugin(i, GetParam(i).Normalised());
}

void PluginBase::SetLatency(int samples)
{
    latency.store(samples, std::memory_order_relaxed);
    // The stored latency changes even when no host callbacks are set.
    if (host != nullptr)
        host->LatencyChanged(samples);
}

void PluginBase::SetProcessing(bool processing)
{
    gate.SetProcessing(processing);
    // Only stopping has a follow-up; starting just updates the gate.
    if (!processing)
        ProcessingStopped();
}

void PluginBase::SetHost(std::string_view hostName)
{
    hostCode.store(HostCodeForName(hostName), std::memory_order_relaxed);
}

void PluginBase::SetChannelConnections(int nInputs, int nOutputs)
{
    // No host can connect more channels than the widest layout offers; the plug-in relies on that bound.
    const ChannelCounts widest = WidestLayout(config.channelIO);
    // For example, with the layouts "1-1 2-2", a host reporting 6 inputs and -1 outputs is stored
    // as 2 and 0.
    inputsConnected.store(std::clamp(nInputs, 0, widest.inputs), std::memory_order_relaxed);
    outputsConnected.store(std::clamp(nOutputs, 0, widest.outputs), std::memory_order_relaxed);
}

void PluginBase::MakeDefaultPreset(const char* name, int count)
{
    for (int made = 0; made < count; ++made) {
        // Each pass searches from the start for the next unfilled slot, so filled slots are never
        // overwritten and the loop ends early once none are left. A count of zero or less writes
        // nothing.
        auto slot = std::find_if(presets.begin(), presets.end(), [](const PresetSlot& p) { return !p.filled; });
        if (slot == presets.end())
            return;
        // The chunk is cleared first because WriteStateChunk appends to it.
        slot->state.Clear();
        WriteStateChunk(slot->state);
        slot->filled = true;
        // Every slot written in one call gets the same name.
        slot->name = name != nullptr ? name : "Empty";
    }
}

void PluginBase::AttachWebView(WebView& view)
{
    // The pointer is set before editorInit runs, so editor operations made from the callback reach
    // this view.
    webView = &view;
    if (editorInit)
        editorInit();
}

void PluginBase::DetachWebView()
{
    // The pointer is cleared before EditorClosed, so editor operations made from that override do
    // nothing.
    webView = nullptr;
    EditorClosed();
}

void PluginBase::LoadHtml(std::string_view html)
{
    if (webView != nullptr)
        webView->LoadHtml(html);
}

void PluginBase::EvaluateScript(std::string_view script)
{
    if (webView != nullptr)
        webView->EvaluateScript(script);
}

void PluginBase::SendParameterValueToPage(int index, double normalised)
{
    if (webView != nullptr)
        webView->EvaluateScript(ValueScript("SPVFD", index, normalised));
}

void PluginBase::SendAllParameterValuesToPage()
{
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueToPage(i, GetParam(i).Normalised());
}

void PluginBase::QueueParamValueForPage(int index) noexcept
{
    pageUpdates.Push(index);
}

void PluginBase::SendQueuedParamValuesToPage()
{
    // Each value is read at drain time, so a parameter changed several times since the last tick
    // is sent once, with its latest value.
    pageUpdates.Drain([this](int index) { SendParameterValueToPage(index, GetParam(index).Normalised()); });
}

void PluginBase::SendControlValueToPage(int controlTag, double value)
{
    if (webView != nullptr)
        webView->EvaluateScript(ValueScript("SCVFD", controlTag, value));
}

void PluginBase::SendArbitraryMsgToPage(int msgTag, int dataSize, const void* data)
{
    if (webView == nullptr)
        return;
    // A non-positive size or null data sends the message with size 0 and no bytes read from data.
    const std::size_t size = dataSize > 0 && data != nullptr ? static_cast<std::size_t>(dataSize) : 0;
    std::string script = "SAMFD(" + std::to_string(msgTag) + ", " + std::to_string(size) + ", \"";
    script += Base64Encode(std::span(static_cast<const std::uint8_t*>(data), size));
    script += "\")";
    webView->EvaluateScript(script);
}

void PluginBase::ResizeEditor(int width, int height)
{
    if (webView == nullptr)
        return;
    // The view is resized first, and the host is asked only when host callbacks are set as well.
    webView->Resize(width, height);
    if (host != nullptr)
        host->EditorResizeRequested(width, height);
}

} // namespace brelvo
