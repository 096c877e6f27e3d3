/*
 * Adapts host calls to the plug-in instance: it pushes sample rate and block size, applies host
 * parameter changes and guards each block so it never waits on a set-up. Reset publishes resetDone
 * with release ordering, and ProcessBlock reads it with acquire so that a pending reset runs on
 * the audio thread before the first block.
 */
#include "framework/HostProfile.h"

#include <algorithm>

namespace brelvo {

void HostProfile::Initialise()
{
    // For the Aax format, this pass that applies every parameter at start-up is skipped.
    if (format == HostFormat::Aax)
        return;
    for (int i = 0; i < plugin.NParams(); ++i) {
        plugin.ApplyParamChange(i, kSourceInit, -1);
        plugin.EditorParamChanged(i, kSourceInit);
    }
}

void HostProfile::InitialiseAtRate(double sampleRate)
{
    plugin.SetSampleRate(sampleRate);
    Initialise();
}

void HostProfile::SetSampleRateAndBlockSize(double sampleRate, int blockSize)
{
    plugin.SetSampleRate(sampleRate);
    plugin.SetBlockSize(blockSize);
    // Changing the rate or block size resets at once, which also marks resetDone.
    Reset();
}

void HostProfile::SetParamFromHost(int index, double normalised, int sampleOffset)
{
    if (index < 0 || index >= plugin.NParams())
        return;
    // The parameter is updated before queuing and applying, so both steps read the new value.
    plugin.GetParam(index).SetNormalised(normalised);
    plugin.QueueParamValueForPage(index);
    plugin.ApplyParamChange(index, kSourceHost, sampleOffset);
}

void HostProfile::SetParamValueFromHost(int index, double value, int sampleOffset)
{
    if (index < 0 || index >= plugin.NParams())
        return;
    plugin.GetParam(index).Set(value);
    plugin.QueueParamValueForPage(index);
    plugin.ApplyParamChange(index, kSourceHost, sampleOffset);
}

void HostProfile::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept
{
    if (nFrames <= 0)
        return;
    // Entering first makes the resets below requests that the block itself applies, so this thread
    // never waits for a set-up running elsewhere.
    if (!plugin.EnterProcessing()) {
        // Another thread is setting the instance up this very moment: silence rather than a wait.
        for (int c = 0; outputs != nullptr && c < plugin.NOutChansConnected(); ++c)
            if (outputs[c] != nullptr)
                std::fill(outputs[c], outputs[c] + nFrames, 0.0);
        return;
    }
    if (!resetDone.load(std::memory_order_acquire))
        Reset();
    // For Aax, a block larger than the current block size raises that size and repeats the
    // sample-rate reset before processing.
    if (format == HostFormat::Aax && nFrames > plugin.GetBlockSize()) {
        plugin.SetBlockSize(nFrames);
        plugin.ResetForSampleRate();
    }
    plugin.ProcessBlock(inputs, outputs, nFrames);
}

void HostProfile::Reset()
{
    plugin.ResetForSampleRate();
    resetDone.store(true, std::memory_order_release);
}

} // namespace brelvo
