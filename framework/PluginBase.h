#pragma once
// The plug-in base: parameters, host-facing settings, preset slots, editor operations, and the
// operations a plug-in overrides. Host profiles drive it the way each plug-in format does.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/ByteChunk.h"
#include "framework/HostCallbacks.h"
#include "framework/PageUpdateQueue.h"
#include "framework/Param.h"
#include "framework/PluginConfig.h"
#include "framework/ProcessingGate.h"
#include "framework/WebView.h"

namespace brelvo {

// Who made a parameter change, as passed to ApplyParamChange.
enum ParamSource : int { kSourceInit = 0, kSourceHost = 1, kSourceRestore = 2, kSourceEditor = 3 };

// Host codes; only the one the plug-in acts on is named.
inline constexpr int kHostUnknown = -1;
inline constexpr int kHostLogic = 21;

inline constexpr double kStartSampleRate = 48000.0;
inline constexpr int kStartBlockSize = 512;

struct PresetSlot {
    bool filled = false;
    std::string name;
    ByteChunk state;
};

class PluginBase {
public:
    PluginBase(const PluginConfig& config, const InstanceInfo& info);
    virtual ~PluginBase() = default;

    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    const PluginConfig& Config() const { return config; }
    const InstanceInfo& Info() const { return info; }

    // --- Parameters ---
    int NParams() const { return static_cast<int>(params.size()); }
    Param& GetParam(int index) { return *params[static_cast<std::size_t>(index)]; }
    const Param& GetParam(int index) const { return *params[static_cast<std::size_t>(index)]; }
    // A change made by the plug-in itself: store, tell the host, ApplyParamChange(index, 3, -1), all on
    // the calling thread.
    void SetParamFromPlugin(int index, double normalised);
    // A change made in the editor (UI thread): store, tell the host, ApplyParamChange(index, 3, -1),
    // then EditorParamChanged(index, 3). The page already shows it, so nothing is queued for it.
    void SetParamFromEditor(int index, double normalised);
    // The editor's gestures, passed to the host (UI thread).
    void BeginParamGesture(int index);
    void EndParamGesture(int index);
    // Tells the host every parameter's normalised value, as a wrapper does after a restore. Restoring thread.
    void TellHostAllParamValues();

    // --- Host-facing settings (read on any thread) ---
    double GetSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }
    int GetBlockSize() const { return blockSize.load(std::memory_order_relaxed); }
    int GetHost() const { return hostCode.load(std::memory_order_relaxed); }
    int GetTailSize() const { return tailSize.load(std::memory_order_relaxed); }
    void SetTailSize(int samples) { tailSize.store(samples, std::memory_order_relaxed); }
    int GetLatency() const { return latency.load(std::memory_order_relaxed); }
    void SetLatency(int samples); // thread of the change; tells the host
    int NInChansConnected() const { return inputsConnected.load(std::memory_order_relaxed); }
    int NOutChansConnected() const { return outputsConnected.load(std::memory_order_relaxed); }

    // Set by the host side (host profiles, adapters): host thread, or audio thread where a profile says so.
    void SetSampleRate(double rate) { sampleRate.store(rate, std::memory_order_relaxed); }
    void SetBlockSize(int frames) { blockSize.store(frames, std::memory_order_relaxed); }
    void SetHost(std::string_view hostName);
    void SetChannelConnections(int nInputs, int nOutputs); // clamped to the widest layout
    void SetHostCallbacks(HostCallbacks* callbacks) { host = callbacks; }

    // --- Processing (see ProcessingGate) ---
    // Host thread, while no block runs: the host starts (true) or stops (false) calling ProcessBlock.
    // Stopping then runs ProcessingStopped on the same thread.
    void SetProcessing(bool processing);
    bool IsProcessing() const noexcept { return gate.IsProcessing(); }
    // Audio thread, first thing in every block; false while another thread is setting the instance up
    // at once, and the block must output silence. Never blocks.
    bool EnterProcessing() noexcept { return gate.Enter(); }

    // --- Preset slots (thread that saves or restores) ---
    int NPresets() const { return static_cast<int>(presets.size()); }
    const PresetSlot& GetPreset(int index) const { return presets[static_cast<std::size_t>(index)]; }
    // Writes the current state into the first `count` unfilled slots, named `name` or "Empty".
    void MakeDefaultPreset(const char* name = nullptr, int count = 1);

    // --- Editor (UI thread); every operation does nothing while no web view is attached ---
    void SetEditorInitFunc(std::function<void()> func) { editorInit = std::move(func); }
    void AttachWebView(WebView& view); // runs the editor-initialisation callback
    void DetachWebView();              // then EditorClosed
    bool HasWebView() const { return webView != nullptr; }
    void LoadHtml(std::string_view html);
    void EvaluateScript(std::string_view script);
    void SendParameterValueToPage(int index, double normalised); // "SPVFD(%i, %f)"
    void SendAllParameterValuesToPage();
    void SendControlValueToPage(int controlTag, double value);               // "SCVFD(%i, %f)"
    void SendArbitraryMsgToPage(int msgTag, int dataSize, const void* data); // "SAMFD(%i, %lu, \"%s\")"
    void ResizeEditor(int width, int height);
    // Any thread, lock-free and allocation-free (the audio thread may call it): parameter `index`'s
    // value is to reach the page. The idle tick sends what is queued.
    void QueueParamValueForPage(int index) noexcept;
    // UI thread (the idle tick): sends every queued parameter value ("SPVFD") and clears the queue.
    void SendQueuedParamValuesToPage();

    // --- Operations the plug-in overrides ---
    // A parameter's new value is stored; thread of the change (see ParamSource).
    virtual void ApplyParamChange(int /*index*/, int /*source*/, int /*sampleOffset*/) {}
    // After ApplyParamChange for editor, start-up and restore changes; same thread.
    virtual void EditorParamChanged(int /*index*/, int /*source*/) {}
    // One host block of 64-bit samples: audio thread.
    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept = 0;
    // Sample rate or block size set: host thread (audio thread on block growth in the AAX profile).
    virtual void ResetForSampleRate() {}
    // Appends the state to the chunk; returns whether the chunk holds anything. Saving thread.
    virtual bool WriteStateChunk(ByteChunk& chunk) { return chunk.Size() > 0; }
    // Reads a state at pos; returns the position after it, or -1. Restoring thread.
    virtual int ReadStateChunk(const ByteChunk& /*chunk*/, int pos) { return pos; }
    // Editor operations: UI thread.
    virtual void SendEditorStartup() {}
    virtual void EditorClosed() {}
    virtual bool HandleEditorMessage(int /*msgTag*/, int /*controlTag*/, int /*dataSize*/, const void* /*data*/)
    {
        return false;
    }
    virtual void SendMeterLevels() {}
    // Host thread, right after processing stopped: apply what was left for the audio thread.
    virtual void ProcessingStopped() {}

protected:
    // Declaration, during construction; index order. The default becomes the value.
    Param& DeclareParam(const ParamDecl& decl);
    // Runs `setUp` at once unless the instance is processing (ProcessingGate::RunIfIdle).
    template <typename SetUp>
    bool SetUpIfIdle(SetUp&& setUp)
    {
        return gate.RunIfIdle(std::forward<SetUp>(setUp));
    }

private:
    const PluginConfig config;
    const InstanceInfo info;
    std::vector<std::unique_ptr<Param>> params;
    std::vector<PresetSlot> presets;
    PageUpdateQueue pageUpdates; // values waiting for the page: host changes and links

    std::atomic<double> sampleRate{kStartSampleRate};
    std::atomic<int> blockSize{kStartBlockSize};
    std::atomic<int> hostCode{kHostUnknown};
    std::atomic<int> tailSize{0};
    std::atomic<int> latency{0};
    std::atomic<int> inputsConnected{0};
    std::atomic<int> outputsConnected{0};

    ProcessingGate gate;

    HostCallbacks* host = nullptr;
    WebView* webView = nullptr;
    std::function<void()> editorInit;
};

// Host code of a host's name: 21 when the lower-cased name contains "logic".
int HostCodeForName(std::string_view hostName);

// The largest input and output counts among the layouts of a text such as "1-1 2-2".
struct ChannelCounts {
    int inputs = 0;
    int outputs = 0;
};
ChannelCounts WidestLayout(std::string_view channelIO);

} // namespace brelvo
