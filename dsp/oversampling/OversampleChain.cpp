/*
 * Moves audio between the host rate and up to 16 times it. Run cuts a host block into pieces of at
 * most blockFrames frames. For each piece, every input channel climbs the interpolator cascade
 * into the per-rate up buffers, the callback runs once per slice of the top-rate buffer, and every
 * output channel descends the decimator cascade into its host array. Channels go two at a time
 * through paired stages. Grow allocates, Layout recomputes the per-rate pointers after growth or a
 * block-size change, and LaySlices caches the callback's slice pointers.
 */
#include "dsp/oversampling/OversampleChain.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

namespace brelvo {

namespace {

// All-pass coefficients of the half-band stages, the same for the up and the down
// stage of one rate. The steepest stage sits next to the host rate.
constexpr std::array<double, 12> kCoefficients2x{0.036681502163648017, 0.13654762463195794, 0.27463175937945444,
                                                 0.4231386174365671,   0.5610986978791953,  0.6775400499741618,
                                                 0.769741833863227,    0.8398896248496389,  0.892260818003879,
                                                 0.9315419599631839,   0.9620945483780842,  0.9878163707328959};
constexpr std::array<double, 4> kCoefficients4x{0.04189399199765617, 0.168903482439952, 0.39056077292116603,
                                                0.7438957482684793};
constexpr std::array<double, 3> kCoefficients8x{0.05574868081130205, 0.24305119574153072, 0.646699131192682};
constexpr std::array<double, 2> kCoefficients16x{0.10717745346023573, 0.5309143535450456};

// Used by the constructor and by SetFactor, so both leave the chain prepared for this many frames
// until the owner calls Prepare.
constexpr int kDefaultBlockSize = 512;

// Keeps 16 x block size within int, the type of every sample count below.
constexpr int kMaxBlockSize = std::numeric_limits<int>::max() / 16;

} // namespace

// Each stage's section count in the Stage template matches the length of its coefficient array:
// 12, 4, 3 and 2.
template <template <int, typename> class Stage, typename Lanes>
OversampleChain::Stages<Stage, Lanes>::Stages()
    : x2(kCoefficients2x), x4(kCoefficients4x), x8(kCoefficients8x), x16(kCoefficients16x)
{
}

template <template <int, typename> class Stage, typename Lanes>
void OversampleChain::Stages<Stage, Lanes>::Reset() noexcept
{
    x2.Reset();
    x4.Reset();
    x8.Reset();
    x16.Reset();
}

// Negative channel counts become 0. In place holds only when both counts match. Pair vectors hold
// count / 2 entries and the alone vectors 0 or 1, e.g. 3 inputs give one pair and one lone stage
// set.
OversampleChain::OversampleChain(int initialFactorIndex, bool blockModeOn, int inputCount, int outputCount,
                                 Slices slices)
    : blockMode(blockModeOn), inputChannels(std::max(inputCount, 0)), outputChannels(std::max(outputCount, 0)),
      inPlace(slices == Slices::kInPlace && inputChannels == outputChannels),
      sliceInputs(static_cast<std::size_t>(kMaxFactor) * inputChannels, nullptr),
      sliceOutputs(inPlace ? 0 : static_cast<std::size_t>(kMaxFactor) * outputChannels, nullptr),
      upPairs(inputChannels / 2), downPairs(outputChannels / 2), upAlone(inputChannels % 2),
      downAlone(outputChannels % 2), stereoForm(HalfBandAvxAvailable() ? HalfBandForm::kAvx : HalfBandForm::kPairs)
{
    // The pointer tables get their full per-channel size here, so Layout later only writes entries
    // and never allocates.
    for (int slot = 0; slot < kRates; ++slot) {
        upPointers[slot].assign(inputChannels, nullptr);
        downPointers[slot].assign(outputChannels, nullptr);
    }
    // factorIndex starts at 0, so an initial index of 0 returns at once and the Prepare below
    // sizes for factor 1; any other index prepares inside SetFactor as well.
    SetFactor(initialFactorIndex);
    Prepare(kDefaultBlockSize);
}

void OversampleChain::SetFactor(int newIndex)
{
    // An unchanged index returns before Prepare, so the stage memories are not zeroed either.
    if (newIndex < 0 || newIndex > kMaxFactorIndex || newIndex == factorIndex)
        return;
    // Index 3 gives factor 8, which uses slots 0 to 2.
    const int newFactor = 1 << newIndex;
    Grow(newFactor, FramesPerChannel(kDefaultBlockSize)); // may throw: nothing changed yet
    factorIndex = newIndex;
    factor = newFactor;
    // Grow above already sized the buffers for this factor and 512 frames, so the Grow inside
    // Prepare finds nothing to allocate.
    Prepare(kDefaultBlockSize);
}

void OversampleChain::Prepare(int blockSize)
{
    // In single-frame mode this is 1 whatever blockSize is.
    const int frames = FramesPerChannel(blockSize);
    Grow(factor, frames); // may throw: nothing changed yet
    blockFrames = frames;
    // Must follow the blockFrames update, since every channel stride is derived from it.
    Layout();
    Reset();
}

void OversampleChain::Reset() noexcept
{
    for (UpPairStages& stages : upPairs)
        stages.Reset();
    for (DownPairStages& stages : downPairs)
        stages.Reset();
    for (UpStages& stages : upAlone)
        stages.Reset();
    for (DownStages& stages : downAlone)
        stages.Reset();
}

void OversampleChain::Reserve(int maxFactorIndex, int maxBlockSize)
{
    // An index of 7 is held to 4, i.e. factor 16; the block size is clamped as in Prepare.
    Grow(1 << std::clamp(maxFactorIndex, 0, kMaxFactorIndex), FramesPerChannel(maxBlockSize));
    Layout(); // growing may have moved the buffers
}

int OversampleChain::FramesPerChannel(int blockSize) const noexcept
{
    // A block of 0 frames would leave Run no piece size to work with.
    return blockMode ? std::clamp(blockSize, 1, kMaxBlockSize) : 1;
}

void OversampleChain::Grow(int maxFactor, int frames)
{
    // New buffers are made first and swapped in afterwards, so a failed allocation
    // leaves the chain as it was.
    std::array<std::vector<double>, kRates> grownUp;
    std::array<std::vector<double>, kRates> grownDown;
    // Only slots up to the requested factor are sized: factor 4 covers slots 0 and 1, and factor 1
    // covers none.
    for (int slot = 0; slot < kRates && RateOfSlot(slot) <= maxFactor; ++slot) {
        // With 512 frames, slot 1 (4x) needs 2048 samples per channel.
        const std::size_t perChannel = static_cast<std::size_t>(frames) * RateOfSlot(slot);
        const std::size_t upSize = perChannel * inputChannels;
        const std::size_t downSize = inPlace ? 0 : perChannel * outputChannels;
        // Buffers only grow, so a smaller request never reallocates.
        if (upBuffers[slot].size() < upSize)
            grownUp[slot].resize(upSize);
        if (downBuffers[slot].size() < downSize)
            grownDown[slot].resize(downSize);
    }
    // Swapping cannot throw, so once every allocation has succeeded the chain changes all at once;
    // an empty temporary marks a slot that needed nothing.
    for (int slot = 0; slot < kRates; ++slot) {
        if (!grownUp[slot].empty())
            upBuffers[slot].swap(grownUp[slot]);
        if (!grownDown[slot].empty())
            downBuffers[slot].swap(grownDown[slot]);
    }
}

void OversampleChain::Layout() noexcept
{
    for (int slot = 0; slot < kRates; ++slot) {
        const bool used = RateOfSlot(slot) <= factor;
        const std::size_t stride = static_cast<std::size_t>(blockFrames) * RateOfSlot(slot);
        for (int c = 0; c < inputChannels; ++c)
            upPointers[slot][c] = used ? upBuffers[slot].data() + c * stride : nullptr;
        for (int c = 0; c < outputChannels; ++c)
            downPointers[slot][c] = inPlace ? upPointers[slot][c]
                                    : used  ? downBuffers[slot].data() + c * stride
                                            : nullptr;
    }
    slicesFrames = 0; // the slice pointers moved with the buffers
}

void OversampleChain::LaySlices(int n) noexcept
{
    // Slot of the top rate: factor 16 has 4 trailing zeros, giving slot 3. Only called with factor
    // 2 or more.
    const int slot = std::countr_zero(static_cast<unsigned>(factor)) - 1;
    for (int k = 0; k < factor; ++k) {
        // Slice k covers samples k x n to k x n + n - 1 of each channel's top-rate region; with n
        // at most blockFrames, all factor slices fit in one stride.
        const std::size_t sliceStart = static_cast<std::size_t>(k) * n;
        for (int c = 0; c < inputChannels; ++c)
            sliceInputs[static_cast<std::size_t>(k) * inputChannels + c] = upPointers[slot][c] + sliceStart;
        if (!inPlace)
            for (int c = 0; c < outputChannels; ++c)
                sliceOutputs[static_cast<std::size_t>(k) * outputChannels + c] = downPointers[slot][c] + sliceStart;
    }
    slicesFrames = n;
}

void OversampleChain::Run(double* const* inputs, double* const* outputs, int frames, int inputCount, int outputCount,
                          BlockCallback callback) noexcept
{
    if (frames <= 0)
        return;
    if (factor == 1) {
        // No buffers of ours are involved: the callback works on the caller's arrays.
        callback(inputs, outputs, frames);
        return;
    }
    // Counts above the built channels are cut back, so the stage vectors and pointer tables are
    // never indexed past their size.
    inputCount = std::clamp(inputCount, 0, inputChannels);
    outputCount = std::clamp(outputCount, 0, outputChannels);
    // With 1000 frames and blockFrames 512, the pieces are 512 then 488; in single-frame mode
    // every frame is its own piece.
    for (int offset = 0; offset < frames; offset += blockFrames)
        RunPiece(inputs, outputs, offset, std::min(blockFrames, frames - offset), inputCount, outputCount, callback);
}

void OversampleChain::RunPiece(double* const* inputs, double* const* outputs, int offset, int n, int inputCount,
                               int outputCount, BlockCallback callback) noexcept
{
    // Channels go through the stages two at a time; an odd one out goes alone, on its pair's
    // stages when it has a pair.
    const auto channelOfPair = [](auto& stage, const double* from, double* to, int count) noexcept {
        // Channel c is even here, so it is lane 0 of its pair's stages.
        stage.ProcessChannel(0, from, to, count);
    };
    const auto alone = [](auto& stage, const double* from, double* to, int count) noexcept {
        stage.Process(from, to, count);
    };
    int c = 0;
    for (; c + 1 < inputCount; c += 2)
        UpBoth(upPairs[c / 2], inputs[c] + offset, inputs[c + 1] + offset, c, n);
    if (c < inputCount) {
        // A built partner outside inputCount means channel c runs on lane 0 of its pair, e.g. 4
        // built channels with 3 passed; otherwise c is the odd last built channel, with its own
        // stages.
        if (c + 1 < inputChannels)
            UpOne(upPairs[c / 2], inputs[c] + offset, c, n, channelOfPair);
        else
            UpOne(upAlone[0], inputs[c] + offset, c, n, alone);
    }

    // The slice table is rebuilt only when the piece length differs from the last one laid out.
    if (n != slicesFrames)
        LaySlices(n);
    double* const* in = sliceInputs.data();
    double* const* out = inPlace ? in : sliceOutputs.data();
    const int outStride = inPlace ? inputChannels : outputChannels;
    // Slices are handed over in time order: factor 4 with n 512 gives four calls covering 2048
    // samples per channel.
    for (int k = 0; k < factor; ++k)
        callback(in + static_cast<std::size_t>(k) * inputChannels, out + static_cast<std::size_t>(k) * outStride, n);

    c = 0;
    for (; c + 1 < outputCount; c += 2)
        DownBoth(downPairs[c / 2], outputs[c] + offset, outputs[c + 1] + offset, c, n);
    if (c < outputCount) {
        if (c + 1 < outputChannels)
            DownOne(downPairs[c / 2], outputs[c] + offset, c, n, channelOfPair);
        else
            DownOne(downAlone[0], outputs[c] + offset, c, n, alone);
    }
}

template <typename StageSet, typename Process>
void OversampleChain::UpOne(StageSet& stages, const double* in, int c, int n, Process process) noexcept
{
    // Each stage doubles the length, so its input count is n, 2n, 4n or 8n and its output goes to
    // the next slot up.
    process(stages.x2, in, upPointers[0][c], n);
    if (factor >= 4)
        process(stages.x4, upPointers[0][c], upPointers[1][c], 2 * n);
    if (factor >= 8)
        process(stages.x8, upPointers[1][c], upPointers[2][c], 4 * n);
    if (factor >= 16)
        process(stages.x16, upPointers[2][c], upPointers[3][c], 8 * n);
}

template <typename StageSet, typename Process>
void OversampleChain::DownOne(StageSet& stages, double* out, int c, int n, Process process) noexcept
{
    // Decimation runs from the highest rate down, each stage halving the length; the 2x stage
    // writes into the host array.
    if (factor >= 16)
        process(stages.x16, downPointers[3][c], downPointers[2][c], 8 * n);
    if (factor >= 8)
        process(stages.x8, downPointers[2][c], downPointers[1][c], 4 * n);
    if (factor >= 4)
        process(stages.x4, downPointers[1][c], downPointers[0][c], 2 * n);
    process(stages.x2, downPointers[0][c], out, n);
}

void OversampleChain::UpBoth(UpPairStages& stages, const double* inLeft, const double* inRight, int c, int n) noexcept
{
    const auto stage = [&](auto& both, const double* fromL, const double* fromR, int slot, int count) {
        both.ProcessStereo(fromL, fromR, upPointers[slot][c], upPointers[slot][c + 1], count, stereoForm);
    };
    if (factor >= 4) // the two lowest stages in one loop
        stages.x2.ProcessStereoThen(stages.x4, inLeft, inRight, upPointers[0][c], upPointers[0][c + 1],
                                    upPointers[1][c], upPointers[1][c + 1], n, stereoForm);
    else
        stage(stages.x2, inLeft, inRight, 0, n);
    // The 4x buffers, filled by the combined loop above, feed the 8x stage.
    if (factor >= 8)
        stage(stages.x8, upPointers[1][c], upPointers[1][c + 1], 2, 4 * n);
    if (factor >= 16)
        stage(stages.x16, upPointers[2][c], upPointers[2][c + 1], 3, 8 * n);
}

void OversampleChain::DownBoth(DownPairStages& stages, double* outLeft, double* outRight, int c, int n) noexcept
{
    const auto stage = [&](auto& both, int slot, double* toL, double* toR, int count) {
        both.ProcessStereo(downPointers[slot][c], downPointers[slot][c + 1], toL, toR, count, stereoForm);
    };
    // Reads the 16x buffers the callback wrote and leaves 8x samples for the next stage.
    if (factor >= 16)
        stage(stages.x16, 3, downPointers[2][c], downPointers[2][c + 1], 8 * n);
    if (factor >= 8)
        stage(stages.x8, 2, downPointers[1][c], downPointers[1][c + 1], 4 * n);
    // The 4x buffers go in, the 2x buffers hold the middle result, and the host arrays receive the
    // output.
    if (factor >= 4) // the two lowest stages in one loop, as on the way up
        stages.x2.ProcessStereoAfter(stages.x4, downPointers[1][c], downPointers[1][c + 1], downPointers[0][c],
                                     downPointers[0][c + 1], outLeft, outRight, n, stereoForm);
    else
        stage(stages.x2, 0, outLeft, outRight, n);
}

} // namespace brelvo
