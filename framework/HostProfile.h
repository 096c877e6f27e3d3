#pragma once
// Drives a plug-in instance the way a plug-in format's wrapper does, so deliverables and tests
// choose a format's behaviour instead of rewriting it.

#include <atomic>

#include "framework/PluginBase.h"

namespace brelvo {

enum class HostFormat { Vst3, Vst2, Aax };

class HostProfile {
public:
    HostProfile(PluginBase& plugin, HostFormat format) : plugin(plugin), format(format) {}

    HostFormat Format() const { return format; }

    // Host thread, once after creation. VST3 and VST2 pass every default through ApplyParamChange
    // (source 0) in index order, each followed by EditorParamChanged; AAX passes nothing.
    void Initialise();
    // The same for a host that knows its rate from the start (an LV2 host at instantiation, a render
    // that has opened its file): the rate is set first, so what the defaults choose by the rate is
    // chosen for it. The reset still comes with SetSampleRateAndBlockSize.
    void InitialiseAtRate(double sampleRate);

    // Host thread: the connected channels before processing starts.
    void SetChannelConnections(int nInputs, int nOutputs) { plugin.SetChannelConnections(nInputs, nOutputs); }

    // Host thread: a new sample rate and block size, then ResetForSampleRate.
    void SetSampleRateAndBlockSize(double sampleRate, int blockSize);

    // A host change (automation, host controls): stores the value, queues it for the page, then
    // ApplyParamChange(index, 1, sampleOffset). Audio thread for VST3 (inside the block that carries it), host thread
    // otherwise. An index the plug-in does not have is ignored.
    void SetParamFromHost(int index, double normalised, int sampleOffset = -1);
    // The same with a value in the parameter's own unit (clamped, stepped values rounded), as hosts with
    // plain-valued controls deliver it.
    void SetParamValueFromHost(int index, double value, int sampleOffset = -1);

    // Host thread, while no block runs: the host starts (true) or stops (false) calling ProcessBlock.
    // Until it starts, set-ups made on other threads apply at once; from then on the audio thread applies
    // them at the start of the next block.
    void SetProcessing(bool processing) { plugin.SetProcessing(processing); }

    // Audio thread: one host block. The instance counts as processing from here on. Resets first when no reset has
    // happened yet; the AAX profile also raises the block size and resets when a block is longer than it.
    void ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept;

private:
    void Reset();

    PluginBase& plugin;
    const HostFormat format;
    std::atomic<bool> resetDone{false};
};

} // namespace brelvo
