// BrelvoZilk's signal path: the block chain over its parts, the re-design hand-over and the reset.
#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/BrelvoZilk.h"
#include "plugin/ParamMath.h"
#include "plugin/ScopedFlushDenormals.h"

namespace brelvo {

namespace {

// A sample that is no number or infinite would stay in every filter and history it reaches, for
// good: it enters as silence, before anything keeps state.
void SilenceNonFinite(double* x, int frames) noexcept
{
    // A select rather than a branch, so the loop runs in vectors.
    for (int i = 0; i < frames; ++i)
        x[i] = std::abs(x[i]) <= std::numeric_limits<double>::max() ? x[i] : 0.0;
}

// Frames the oversampler is prepared for: the host's block size, within what it was sized for.
int PreparedFrames(int blockSize) noexcept
{
    return std::clamp(blockSize, 1, BrelvoZilk::kMaxBlockFrames);
}

} // namespace

void BrelvoZilk::ProcessBlock(double** inputs, double** outputs, int nFrames) noexcept
{
    const int n = std::clamp(NOutChansConnected(), 0, kMaxChannels);
    if (!EnterProcessing()) {
        // Another thread is setting the instance up this very moment: silence rather than a wait.
        for (int c = 0; c < n; ++c)
            std::fill(outputs[c], outputs[c] + std::max(nFrames, 0), 0.0);
        return;
    }
    const ScopedFlushDenormals flushDenormals;
    // Before any re-design of this block: from here on the bands leave theirs to this thread.
    emphasis.LeaveSetUpsToProcess();
    if (pendingRedesigns.load(std::memory_order_acquire) != 0)
        ApplyRedesigns(pendingRedesigns.exchange(0, std::memory_order_acq_rel));

    if (n != connectedChannels.load(std::memory_order_relaxed)) {
        connectedChannels.store(n, std::memory_order_relaxed);
        emphasis.SetChannels(n);
    }
    if (const int blockSize = GetBlockSize(); blockSize != preparedBlockSize.load(std::memory_order_relaxed)) {
        preparedBlockSize.store(blockSize, std::memory_order_relaxed);
        oversampler.Prepare(PreparedFrames(blockSize)); // within the reserve: no allocation
    }

    for (int c = 0; c < n; ++c)
        SilenceNonFinite(inputs[c], nFrames);
    // Read once for all slices of this block: as if every slice had read them before any change that
    // arrives while the block runs (such a change counts from the next block on).
    slice = {n,
             {snapshot.Load(kAdcEnabled) != 0.0, snapshot.Load(kDacEnabled) != 0.0},
             snapshot.Load(kPreEmphasisGain),
             snapshot.Load(kDeEmphasisGain)};
    const auto chain = [this](double* const* in, double* const* out, int frames) noexcept {
        ProcessOversampledBlock(in, out, frames);
    };
    blockPeaks = {};
    oversampler.Run(inputs, inputs, nFrames, n, n, chain);
    for (HeldMeterPeaks& held : heldPeaks)
        held.Raise(blockPeaks);

    for (int c = 0; c < n; ++c)
        if (outputs[c] != inputs[c])
            std::copy(inputs[c], inputs[c] + std::max(nFrames, 0), outputs[c]);
}

void BrelvoZilk::ProcessOversampledBlock(double* const* inputs, double* const* outputs, int frames) noexcept
{
    emphasis.PreEmphasis(inputs, frames, slice.preEmphasisGain);
    if (slice.channels == 2) {
        ChannelStrip::ProcessPair(strips[0], strips[1], inputs[0], inputs[1], frames, slice.converters);
    } else if (slice.channels == 1) {
        strips[0].Process(inputs[0], frames, slice.converters);
    }
    for (int c = 0; c < slice.channels; ++c)
        blockPeaks.Raise(strips[static_cast<std::size_t>(c)].Peaks());
    emphasis.DeEmphasis(inputs, frames, slice.deEmphasisGain);

    // The oversampler hands an in-place slice over as one array for both.
    if (outputs != inputs)
        for (int c = 0; c < slice.channels; ++c)
            if (outputs[c] != inputs[c])
                std::copy(inputs[c], inputs[c] + frames, outputs[c]);
}

void BrelvoZilk::ResetForSampleRate()
{
    RequestRedesign(kRedesignReset);
}

void BrelvoZilk::ProcessingStopped()
{
    SetUpIfIdle([this] { ApplyRedesigns(pendingRedesigns.exchange(0, std::memory_order_acq_rel)); });
}

void BrelvoZilk::RequestRedesign(unsigned what)
{
    pendingRedesigns.fetch_or(what, std::memory_order_acq_rel);
    SetUpIfIdle([this] { ApplyRedesigns(pendingRedesigns.exchange(0, std::memory_order_acq_rel)); });
}

void BrelvoZilk::ApplyRedesigns(unsigned what) noexcept
{
    // Each step reads the parameters as they are now, and an oversampling switch or a reset makes every
    // set-up of the steps after it, so one pass leaves the objects as the requests in their order would.
    if ((what & kRedesignOversampling) != 0) {
        SwitchOversampling(requestedFactorIndex.load(std::memory_order_acquire));
    } else if ((what & kRedesignReset) != 0) {
        ResetNow();
    } else {
        for (int index = 0; index < kNumParams; ++index)
            if ((what & RedesignOf(index)) != 0)
                RunBinding(index, GetParam(index).Value(), ProcessingRate());
    }
}

void BrelvoZilk::SwitchOversampling(int factorIndex) noexcept
{
    oversampler.SetFactor(factorIndex); // within the reserve: no allocation
    oversamplingFactor.store(1 << factorIndex, std::memory_order_relaxed);
    oversampler.Prepare(PreparedFrames(preparedBlockSize.load(std::memory_order_relaxed)));
    ResetNow();
}

int BrelvoZilk::ProcessingRate() const noexcept
{
    return oversamplingFactor.load(std::memory_order_relaxed) * sampleRate.load(std::memory_order_relaxed);
}

void BrelvoZilk::ResetNow() noexcept
{
    sampleRate.store(WholeRate(GetSampleRate()), std::memory_order_relaxed);
    emphasis.SetChannels(connectedChannels.load(std::memory_order_relaxed));

    const int rate = ProcessingRate();
    for (ChannelStrip& strip : strips)
        strip.Prepare(rate);
    emphasis.Reset(rate);
    ApplyBindings(kAtReset, rate);
    for (ChannelStrip& strip : strips)
        strip.Reset();
    // The stages and bands cleared their filters above; the rest of the chain forgets what it heard
    // too, so a reset always brings the instance back to a clean start.
    oversampler.Reset();

    // Logic keeps rendering a plug-in only while it reports a tail.
    if (GetHost() == kHostLogic)
        SetTailSize(0xFFFFFF);
}

} // namespace brelvo
