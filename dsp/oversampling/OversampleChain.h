#pragma once

// Runs a block callback at 1, 2, 4, 8 or 16 times the host rate. Every input channel
// is up-sampled through a cascade of half-band interpolators (one per octave), the
// callback sees the oversampled block in consecutive slices of one host-block length,
// and every output channel comes back down through the mirrored decimators.
//
// The chain has no lock: the owner serialises Run, Prepare, SetFactor and Reserve.

#include "dsp/oversampling/HalfBandDownsampler.h"
#include "dsp/oversampling/HalfBandUpsampler.h"

#include <array>
#include <type_traits>
#include <vector>

namespace brelvo {

class OversampleChain {
public:
    // Non-owning reference to the block callback (input channel pointers, output
    // channel pointers, frame count). It stores two pointers and never allocates;
    // the referenced callable must outlive the Run it is passed to.
    class BlockCallback {
    public:
        using Function = void (*)(void* context, double* const* inputs, double* const* outputs, int frames);

        BlockCallback(Function function, void* context) noexcept : function(function), context(context) {}

        // The formatter would fold the requires clause into the declaration it constrains.
        // clang-format off
        template <typename Callable>
            requires(!std::is_same_v<std::remove_cvref_t<Callable>, BlockCallback> &&
                     std::is_invocable_v<Callable&, double* const*, double* const*, int>)
        BlockCallback(Callable&& callable) noexcept  // NOLINT: implicit on purpose
            // clang-format on
            : function(&Invoke<std::remove_reference_t<Callable>>),
              context(const_cast<void*>(static_cast<const void*>(&callable)))
        {
        }

        void operator()(double* const* inputs, double* const* outputs, int frames) const
        {
            function(context, inputs, outputs, frames);
        }

    private:
        template <typename Callable>
        static void Invoke(void* context, double* const* inputs, double* const* outputs, int frames)
        {
            (*static_cast<Callable*>(context))(inputs, outputs, frames);
        }

        Function function;
        void* context;
    };

    static constexpr int kMaxFactorIndex = 4;

    // Where the callback writes its slices: output buffers of their own, or over its input slices,
    // which saves a callback that works in place a copy per slice. In place, each output pointer is
    // its channel's input pointer; it needs as many output channels as input channels (else the
    // chain keeps separate buffers).
    enum class Slices { kSeparate, kInPlace };

    // Frames the owner reports to the host as the chain's latency. The stages are recursive, so
    // their delay varies with frequency: this one figure is declared for every oversampled
    // factor, none without oversampling. kMaxLatency is the largest, for a host's latency range.
    static constexpr int kMaxLatency = 5;
    static constexpr int LatencyFor(int factorIndex) noexcept { return factorIndex == 0 ? 0 : kMaxLatency; }

    // Setup thread. Builds the stages for the channel counts (fixed for the chain's
    // life), applies the factor index as SetFactor does and prepares for 512 frames.
    // In single-frame mode (blockMode false) the buffers hold one frame per channel.
    OversampleChain(int factorIndex, bool blockMode, int inputChannels, int outputChannels,
                    Slices slices = Slices::kSeparate);

    // Owner's thread. Factor index 0..4 (factor 1..16). A new index is stored and the
    // chain re-prepared for 512 frames; an unchanged or out-of-range index does nothing.
    // Allocates only beyond what Reserve set aside; throws std::bad_alloc with the chain
    // unchanged when memory runs out.
    void SetFactor(int factorIndex);

    // Owner's thread (the audio thread when the host's block size changes). Lays the
    // buffers out for blocks of up to `blockSize` frames (at least 1) and zeroes every
    // stage's memories. Allocates only beyond what Reserve set aside; throws
    // std::bad_alloc with the chain unchanged when memory runs out.
    void Prepare(int blockSize);
    // Owner's thread (the audio thread at a reset). Zeroes every stage's memories, as
    // Prepare does, without touching the buffers: the next block starts from silence.
    void Reset() noexcept;

    // Setup thread. Sets aside buffer memory for factor indices up to `maxFactorIndex`
    // and blocks of up to `maxBlockSize` frames, so that later SetFactor and Prepare
    // calls within those bounds never allocate (they may then run on the audio thread).
    // Changes neither the factor, the prepared block size nor the stage memories.
    void Reserve(int maxFactorIndex, int maxBlockSize);

    // Audio thread. Processes one host block of `frames` frames: the result lands in
    // `outputs`, which may be the same arrays as `inputs`. Channel counts above the
    // built ones are treated as the built ones; 0 frames do nothing. A block longer
    // than the prepared size runs as consecutive pieces of the prepared size.
    void Run(double* const* inputs, double* const* outputs, int frames, int inputChannels, int outputChannels,
             BlockCallback callback) noexcept;

private:
    static constexpr int kRates = 4; // slots for 2x, 4x, 8x, 16x

    // The stages of one channel (Lanes HalfBandPair) or of two side by side (HalfBandPairs), in
    // rate order.
    template <template <int, typename> class Stage, typename Lanes>
    struct Stages {
        Stages();
        void Reset() noexcept;
        Stage<12, Lanes> x2;
        Stage<4, Lanes> x4;
        Stage<3, Lanes> x8;
        Stage<2, Lanes> x16;
    };
    using UpStages = Stages<HalfBandUpsampler, HalfBandPair>;
    using DownStages = Stages<HalfBandDownsampler, HalfBandPair>;
    using UpPairStages = Stages<HalfBandUpsampler, HalfBandPairs>;
    using DownPairStages = Stages<HalfBandDownsampler, HalfBandPairs>;

    static constexpr int RateOfSlot(int slot) { return 2 << slot; }

    int FramesPerChannel(int blockSize) const noexcept;
    void Grow(int maxFactor, int frames);
    void Layout() noexcept;
    void LaySlices(int n) noexcept;
    void RunPiece(double* const* inputs, double* const* outputs, int offset, int n, int inputCount, int outputCount,
                  BlockCallback callback) noexcept;
    // The stages of channels c and c + 1 side by side, between the host arrays and the buffers.
    void UpBoth(UpPairStages& stages, const double* inLeft, const double* inRight, int c, int n) noexcept;
    void DownBoth(DownPairStages& stages, double* outLeft, double* outRight, int c, int n) noexcept;
    // Channel c's stages alone; `process(stage, from, to, count)` runs one of them.
    template <typename StageSet, typename Process>
    void UpOne(StageSet& stages, const double* in, int c, int n, Process process) noexcept;
    template <typename StageSet, typename Process>
    void DownOne(StageSet& stages, double* out, int c, int n, Process process) noexcept;

    int factorIndex = 0;
    int factor = 1;
    bool blockMode;
    int inputChannels;
    int outputChannels;
    bool inPlace;
    int blockFrames = 0; // frames per channel the buffers are laid out for

    // Per rate, channel-major: channel c of the r-times buffer starts c x blockFrames x r
    // samples in. The buffers only grow; rates above the factor keep null pointers. In place, the
    // down pointers are the up pointers and the down buffers stay empty.
    std::array<std::vector<double>, kRates> upBuffers;
    std::array<std::vector<double>, kRates> downBuffers;
    std::array<std::vector<double*>, kRates> upPointers;
    std::array<std::vector<double*>, kRates> downPointers;
    // The callback's channel pointers for every slice of a piece of `slicesFrames` frames, slice-major
    // (kMaxFactor x channels), laid out when the piece length changes rather than for every slice. 0 is
    // none yet. In place, the output pointers are the input pointers, handed over as the same array.
    static constexpr int kMaxFactor = 1 << kMaxFactorIndex;
    std::vector<double*> sliceInputs;
    std::vector<double*> sliceOutputs;
    int slicesFrames = 0;

    // Channels 2k and 2k + 1 in pair k, an odd last channel alone.
    std::vector<UpPairStages> upPairs;
    std::vector<DownPairStages> downPairs;
    std::vector<UpStages> upAlone;
    std::vector<DownStages> downAlone;
    HalfBandForm stereoForm; // chosen once, by the processor
};

} // namespace brelvo
