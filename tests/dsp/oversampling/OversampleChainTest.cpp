/*
 * Checks an oversampling chain that up-samples host channels, gives the up-sampled block to a
 * callback in consecutive slices, and brings the callback's outputs back down. Expected values
 * come from one ScalarCascade reference per channel. Its Up and Down continue from their memories
 * across calls, so each reference must be fed the same blocks, in the same order, as the chain it
 * checks. The tests cover slice layout and pointer continuity, in-place slices, clearing state
 * through Prepare and Reset, splitting long blocks into pieces of the prepared size, empty blocks,
 * factor changes, channel counts and the plain-function callback. Parameterized cases run factor
 * indices 0 to 4, that is 1x to 16x.
 */
#include "dsp/oversampling/OversampleChain.h"

#include "dsp/oversampling/HalfBandReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace brelvo {

namespace {

using halfband_reference::Noise;
using halfband_reference::ScalarCascade;

// Host-side channel storage with the pointer array the chain takes.
struct Block {
    // Each channel gets its own noise seed, seed + 100 * c, so channels differ: seed 10 with three
    // channels gives seeds 10, 110 and 210.
    Block(int channelCount, int frames, unsigned seed)
    {
        for (int c = 0; c < channelCount; ++c)
            channels.push_back(Noise(frames, seed + 100 * c));
        Repoint();
    }

    // Must run again after a Block is copied or its channels are reassigned. Copied pointers would
    // still address the source's vectors, and reassigning may move the storage.
    void Repoint()
    {
        pointers.clear();
        for (std::vector<double>& channel : channels)
            pointers.push_back(channel.data());
    }

    double* const* data() { return pointers.data(); }
    // Reads channel 0, so a Block needs at least one channel.
    int frames() const { return static_cast<int>(channels[0].size()); }

    std::vector<std::vector<double>> channels;
    std::vector<double*> pointers;
};

// What the callback writes: a fixed affine map of its input, so the expected output
// is the reference down-sampling of the mapped reference up-sampling.
double Shape(double s)
{
    // An affine map rather than identity: 0.5 maps to 0.5 but 0 maps to -0.25. A chain that
    // skipped the callback or read from the wrong slice therefore fails the exact comparisons.
    return 1.5 * s - 0.25;
}

// One callback invocation. The pointers are kept to compare addresses across calls, and
// inputSlices holds copied values so later writes to the slice memory cannot change them.
struct Call {
    int frames = 0;
    std::vector<double*> inputs, outputs;
    std::vector<std::vector<double>> inputSlices;
};

// Records every call and writes Shape(input) into the output slices of `channels`.
struct Recorder {
    explicit Recorder(int channels) : channels(channels) {}

    void operator()(double* const* in, double* const* out, int frames)
    {
        Call call;
        call.frames = frames;
        for (int c = 0; c < channels; ++c) {
            call.inputs.push_back(in[c]);
            call.outputs.push_back(out[c]);
            // Copied before the output loop writes, because in kInPlace mode out[c] equals in[c]
            // and Shape would overwrite the input.
            call.inputSlices.emplace_back(in[c], in[c] + frames);
            for (int i = 0; i < frames; ++i)
                out[c][i] = Shape(in[c][i]);
        }
        calls.push_back(call);
    }

    int channels;
    std::vector<Call> calls;
};

// Copies each input slice to its output slice.
struct Identity {
    explicit Identity(int channels) : channels(channels) {}
    void operator()(double* const* in, double* const* out, int frames) const
    {
        for (int c = 0; c < channels; ++c)
            std::copy(in[c], in[c] + frames, out[c]);
    }
    int channels;
};

// Reference result of one channel through a chain at 2^factorIndex with the Shape
// callback, continuing from the cascade's memories.
std::vector<double> ExpectedShaped(ScalarCascade& cascade, const std::vector<double>& in)
{
    // Advances the cascade exactly once through Up and once through Down per block, as the chain
    // does. Calling this twice for one block would put the reference's memories out of step with
    // the chain.
    std::vector<double> up = cascade.Up(in);
    for (double& s : up)
        s = Shape(s);
    return cascade.Down(up);
}

// Runs one channel in place, with the same pointer array as input and output, through the Identity
// callback, and returns the processed copy.
std::vector<double> RunIdentity(OversampleChain& chain, const std::vector<double>& in)
{
    std::vector<double> channel = in;
    double* pointers[] = {channel.data()};
    Identity identity(1);
    chain.Run(pointers, pointers, static_cast<int>(channel.size()), 1, 1, identity);
    return channel;
}

class OversampleChainFactorTest : public testing::TestWithParam<int> {};

TEST_P(OversampleChainFactorTest, SlicesCoverTheUpSampledBlockAndOutputsComeBackDown)
{
    const int factorIndex = GetParam();
    const int factor = 1 << factorIndex;
    const int n = 48;
    // Channels 0 and 1 go through the stages together, channel 2 alone.
    constexpr int kChannels = 3;
    // Three inputs and three outputs. The second argument true runs pieces of the prepared size,
    // while false is the single-frame mode tested further down.
    OversampleChain chain(factorIndex, true, kChannels, kChannels);
    chain.Prepare(n);
    // Every reference is copied from one fresh cascade, so all start from silence, like the newly
    // prepared chain.
    std::vector<ScalarCascade> reference(kChannels, ScalarCascade(factorIndex));

    // Two blocks in a row: the stages carry their memories from one to the next.
    for (unsigned block = 0; block < 2; ++block) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        Block in(kChannels, n, 10 + block);
        // The output block is filled with noise, so an output sample the chain never wrote cannot
        // happen to match the expected value.
        Block out(kChannels, n, 20 + block);
        Recorder recorder(kChannels);
        chain.Run(in.data(), out.data(), n, kChannels, kChannels, recorder);

        // n = 48 fits the prepared size, so the block is one piece and the callback runs once per
        // slice: at 4x that is four calls of 48 frames, 192 up-sampled samples.
        ASSERT_EQ(recorder.calls.size(), static_cast<std::size_t>(factor)) << "one call per oversampled slice";
        for (int c = 0; c < kChannels; ++c) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            if (factor == 1) {
                // At 1x there is nothing to up-sample, so the callback sees the host arrays
                // themselves.
                EXPECT_EQ(recorder.calls[0].inputs[c], in.pointers[c]) << "1x hands over the caller's arrays";
                EXPECT_EQ(recorder.calls[0].outputs[c], out.pointers[c]);
            }
            // The reference's Up is called once per block and per channel, matching the chain's
            // single pass.
            std::vector<double> up = reference[c].Up(in.channels[c]);
            for (int k = 0; k < factor; ++k) {
                const Call& call = recorder.calls[k];
                EXPECT_EQ(call.frames, n);
                // Slice k holds up-sampled samples k*n through (k+1)*n - 1: with n = 48 and k = 2
                // that is samples 96 to 143.
                EXPECT_EQ(call.inputSlices[c], std::vector<double>(up.begin() + k * n, up.begin() + (k + 1) * n))
                    << "slice " << k << " covers oversampled samples " << k * n << ".." << (k + 1) * n - 1;
                if (k > 0) {
                    // Each slice pointer is the previous one plus n, so the slices are windows
                    // into one contiguous up-sampled buffer.
                    EXPECT_EQ(call.inputs[c], recorder.calls[k - 1].inputs[c] + n) << "consecutive slices";
                    EXPECT_EQ(call.outputs[c], recorder.calls[k - 1].outputs[c] + n);
                }
            }
            for (double& s : up)
                s = Shape(s);
            // Exact equality, so the reference must do the same arithmetic in the same order as
            // the chain's down stages.
            EXPECT_EQ(out.channels[c], reference[c].Down(up)) << "outputs are the callback's slices brought down";
        }
    }
}

TEST_P(OversampleChainFactorTest, InPlaceSlicesGiveTheSeparateSlicesResult)
{
    const int factorIndex = GetParam();
    const int n = 40;
    constexpr int kChannels = 3;
    OversampleChain separate(factorIndex, true, kChannels, kChannels);
    // Same configuration as the chain above, except that slices are handed over with kInPlace.
    OversampleChain inPlace(factorIndex, true, kChannels, kChannels, OversampleChain::Slices::kInPlace);
    for (OversampleChain* chain : {&separate, &inPlace})
        chain->Prepare(n);

    for (unsigned block = 0; block < 2; ++block) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        Block separateIo(kChannels, n, 30 + block);
        // The copy gives both chains identical input. Without Repoint, inPlaceIo's pointers would
        // still address separateIo's vectors, and both chains would process the same arrays.
        Block inPlaceIo = separateIo;
        inPlaceIo.Repoint();
        Recorder separateCalls(kChannels), inPlaceCalls(kChannels);
        separate.Run(separateIo.data(), separateIo.data(), n, kChannels, kChannels, separateCalls);
        inPlace.Run(inPlaceIo.data(), inPlaceIo.data(), n, kChannels, kChannels, inPlaceCalls);

        // Bit-identical results: handing over the slices in place changes only where the callback
        // writes, not what comes back down.
        EXPECT_EQ(inPlaceIo.channels, separateIo.channels);
        ASSERT_EQ(inPlaceCalls.calls.size(), static_cast<std::size_t>(1 << factorIndex));
        for (const Call& call : inPlaceCalls.calls)
            EXPECT_EQ(call.outputs, call.inputs) << "each output slice is its input slice";
    }
}

TEST(OversampleChainTest, InPlaceNeedsAsManyOutputsAsInputs)
{
    // kInPlace is requested with one input but two outputs, so the outputs cannot all alias input
    // slices.
    OversampleChain chain(1, true, 1, 2, OversampleChain::Slices::kInPlace);
    chain.Prepare(16);
    std::vector<double*> inputs, outputs;
    // Records the first input and output pointer of each slice and fills both outputs with 0.5.
    auto record = [&](double* const* i, double* const* o, int n) {
        inputs.push_back(i[0]);
        outputs.push_back(o[0]);
        for (int c = 0; c < 2; ++c)
            std::fill(o[c], o[c] + n, 0.5);
    };
    Block in(1, 16, 82);
    Block out(2, 16, 83);
    chain.Run(in.data(), out.data(), 16, 1, 2, record);
    // 16 frames at 2x in one piece give two calls.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_NE(outputs[0], inputs[0]) << "separate output slices";
}

TEST_P(OversampleChainFactorTest, ConstantSettlesBackToItself)
{
    OversampleChain chain(GetParam(), true, 1, 1);
    chain.Prepare(1024);
    std::vector<double> out;
    // Eight blocks of 1024 let the filter stages settle; out keeps only the last block.
    for (int block = 0; block < 8; ++block)
        out = RunIdentity(chain, std::vector<double>(1024, 0.7));
    for (double s : out)
        ASSERT_NEAR(s, 0.7, 1e-12) << "unit DC gain in every path; the down stages halve the sum";
}

TEST_P(OversampleChainFactorTest, PrepareRestartsFromSilence)
{
    const int factorIndex = GetParam();
    OversampleChain used(factorIndex, true, 1, 1);
    used.Prepare(64);
    // Leaves non-zero memories in the stages that the next Prepare has to clear.
    RunIdentity(used, Noise(64, 3));
    used.Prepare(64);

    OversampleChain fresh(factorIndex, true, 1, 1);
    fresh.Prepare(64);
    const std::vector<double> in = Noise(64, 4);
    // Exact equality shows that no trace of the earlier noise survives Prepare.
    EXPECT_EQ(RunIdentity(used, in), RunIdentity(fresh, in));
}

TEST_P(OversampleChainFactorTest, ResetRestartsFromSilenceToo)
{
    const int factorIndex = GetParam();
    OversampleChain used(factorIndex, true, 1, 1);
    used.Prepare(64);
    RunIdentity(used, Noise(64, 3));
    // Reset clears the memories without a new Prepare, so the prepared size stays at 64.
    used.Reset();

    OversampleChain fresh(factorIndex, true, 1, 1);
    fresh.Prepare(64);
    const std::vector<double> in = Noise(64, 4);
    EXPECT_EQ(RunIdentity(used, in), RunIdentity(fresh, in));
}

TEST_P(OversampleChainFactorTest, LongBlocksRunInPreparedSizePiecesWithTheSameResult)
{
    const int factorIndex = GetParam();
    const std::vector<double> in = Noise(200, 5);
    OversampleChain whole(factorIndex, true, 1, 1);
    // Prepared for 256, more than the 200 frames, so this chain runs the block as one piece.
    whole.Prepare(256);
    OversampleChain pieces(factorIndex, true, 1, 1);
    // Prepared for 64, so 200 frames split into pieces of 64, 64, 64 and 8.
    pieces.Prepare(64);
    OversampleChain frames(factorIndex, false, 1, 1); // single-frame mode: one frame per piece
    // Although prepared for 512, single-frame mode still hands over one frame per call.
    frames.Prepare(512);

    std::vector<int> seen;
    std::vector<int> seenSingle;
    Identity identity(1);
    auto recordPieces = [&](double* const* i, double* const* o, int n) {
        seen.push_back(n);
        identity(i, o, n);
    };
    auto recordFrames = [&](double* const* i, double* const* o, int n) {
        seenSingle.push_back(n);
        identity(i, o, n);
    };

    const std::vector<double> expected = RunIdentity(whole, in);
    std::vector<double> a = in, b = in;
    double* pa[] = {a.data()};
    double* pb[] = {b.data()};
    pieces.Run(pa, pa, 200, 1, 1, recordPieces);
    frames.Run(pb, pb, 200, 1, 1, recordFrames);

    // The stages run sample by sample, so an identity callback cannot tell the pieces apart.
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
    const int factor = 1 << factorIndex;
    if (factor > 1) {
        std::vector<int> expectedPieces;
        // Each piece gives factor calls of the piece's own frame count: at 2x the list is 64, 64,
        // 64, 64, 64, 64, 8, 8.
        for (int piece : {64, 64, 64, 8})
            expectedPieces.insert(expectedPieces.end(), factor, piece);
        EXPECT_EQ(seen, expectedPieces);
        // One call per oversampled sample: 200 frames at 4x give 800 one-frame calls.
        EXPECT_EQ(seenSingle, std::vector<int>(200 * factor, 1));
    } else {
        // At 1x the whole block goes to the callback in one call, even though the chain was
        // prepared for 64.
        EXPECT_EQ(seen, std::vector<int>{200}) << "1x uses no buffers of its own: one call";
    }
}

TEST_P(OversampleChainFactorTest, EmptyBlockDoesNothing)
{
    const int factorIndex = GetParam();
    OversampleChain chain(factorIndex, true, 1, 1);
    chain.Prepare(32);
    const std::vector<double> first = Noise(32, 6);
    const std::vector<double> second = Noise(32, 7);
    RunIdentity(chain, first);

    int calls = 0;
    // Sentinel: any write through the pointer during an empty run would change it.
    double untouched = 42.0;
    double* pointers[] = {&untouched};
    auto count = [&](double* const*, double* const*, int) { ++calls; };
    chain.Run(pointers, pointers, 0, 1, 1, count);
    // A negative frame count is treated like zero: no callback and no writes.
    chain.Run(pointers, pointers, -5, 1, 1, count);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(untouched, 42.0);

    // The memories are where the first block left them.
    OversampleChain continuous(factorIndex, true, 1, 1);
    continuous.Prepare(32);
    RunIdentity(continuous, first);
    // Matching the chain that never saw the empty runs proves the empty runs left the memories
    // alone.
    EXPECT_EQ(RunIdentity(chain, second), RunIdentity(continuous, second));
}

INSTANTIATE_TEST_SUITE_P(FactorIndices, OversampleChainFactorTest, testing::Values(0, 1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             // Names the case after the factor: index 3 becomes "x8".
                             return std::string("x").append(std::to_string(1 << info.param));
                         });

TEST(OversampleChainTest, At4xWithBlock512TheOutputsAreWrittenOnceAfterTheLastCall)
{
    OversampleChain chain(2, true, 2, 2); // SetFactor prepared it for 512 frames
    Block in(2, 512, 30);
    // Any host output sample still at -9.0 after the run was never written.
    std::vector<std::vector<double>> sentinel(2, std::vector<double>(512, -9.0));
    Block out(2, 512, 0);
    // The channels were replaced, so the pointers must be rebuilt before use.
    out.channels = sentinel;
    out.Repoint();

    std::vector<int> frames;
    Identity identity(2);
    auto check = [&](double* const* i, double* const* o, int n) {
        frames.push_back(n);
        // The host outputs keep the sentinel through every slice, so the down stages write them
        // only after the last callback.
        EXPECT_EQ(out.channels, sentinel) << "host outputs must not change while slices run";
        identity(i, o, n);
    };
    chain.Run(in.data(), out.data(), 512, 2, 2, check);

    // 4x with one 512-frame piece gives four calls of 512.
    EXPECT_EQ(frames, (std::vector<int>{512, 512, 512, 512}));
    EXPECT_NE(out.channels[0], sentinel[0]);
    EXPECT_NE(out.channels[1], sentinel[1]);
}

TEST(OversampleChainTest, UnchangedFactorIndexLeavesTheChainUntouched)
{
    OversampleChain chain(1, true, 1, 1);
    OversampleChain continuous(1, true, 1, 1);
    chain.Prepare(100);
    continuous.Prepare(100);
    const std::vector<double> first = Noise(300, 8);
    RunIdentity(chain, first);
    RunIdentity(continuous, first);

    // Setting the current index again must change nothing: memories and prepared size both remain.
    chain.SetFactor(1);

    std::vector<int> frames;
    Identity identity(1);
    auto record = [&](double* const* i, double* const* o, int n) {
        frames.push_back(n);
        identity(i, o, n);
    };
    std::vector<double> second = Noise(300, 9);
    const std::vector<double> expected = RunIdentity(continuous, second);
    double* pointers[] = {second.data()};
    chain.Run(pointers, pointers, 300, 1, 1, record);
    EXPECT_EQ(second, expected) << "memories kept";
    // 300 frames in pieces of the prepared 100 give three pieces, each with two slices at 2x: six
    // calls.
    EXPECT_EQ(frames, (std::vector<int>{100, 100, 100, 100, 100, 100})) << "still prepared for 100 frames";
}

TEST(OversampleChainTest, NewFactorIndexReprepares512AndTheNextRunUsesTheNewRate)
{
    OversampleChain chain(1, true, 2, 2);
    chain.Prepare(100);
    // Runs one of the chain's two channels, which leaves memories that the factor change below has
    // to clear.
    RunIdentity(chain, Noise(100, 10));

    // A different index switches to 4x. The test expects a fresh preparation for 512 frames with
    // every memory zeroed.
    chain.SetFactor(2);

    Block in(2, 512, 40);
    Block out(2, 512, 41);
    Recorder recorder(2);
    chain.Run(in.data(), out.data(), 512, 2, 2, recorder);
    ASSERT_EQ(recorder.calls.size(), 4u) << "4x: four slices";
    for (int c = 0; c < 2; ++c) {
        ScalarCascade fresh(2); // from silence: the change zeroed every memory
        const std::vector<double> up = fresh.Up(in.channels[c]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(recorder.calls[k].frames, 512) << "prepared for 512 frames, one piece";
            // The slices match a cascade started from silence, so no memory from the 2x blocks
            // carried over.
            EXPECT_EQ(recorder.calls[k].inputSlices[c],
                      std::vector<double>(up.begin() + k * 512, up.begin() + (k + 1) * 512));
        }
    }
}

TEST(OversampleChainTest, OneConnectedChannelLeavesChannelOneAlone)
{
    const int n = 64;
    OversampleChain chain(1, true, 2, 2);
    chain.Prepare(n);
    // One reference per channel, so channel 1's reference can skip the mono block just as channel
    // 1's stages do.
    ScalarCascade reference0(1), reference1(1);

    Block first(2, n, 50);
    // Expectations are computed before Run, because Run overwrites the block in place.
    std::vector<double> expected0 = ExpectedShaped(reference0, first.channels[0]);
    std::vector<double> expected1 = ExpectedShaped(reference1, first.channels[1]);
    Recorder two(2);
    chain.Run(first.data(), first.data(), n, 2, 2, two);
    EXPECT_EQ(first.channels[0], expected0);
    EXPECT_EQ(first.channels[1], expected1);

    Block mono(2, n, 60);
    const std::vector<double> channel1Before = mono.channels[1];
    // Only channel 0's reference advances for the mono block.
    expected0 = ExpectedShaped(reference0, mono.channels[0]);
    Recorder one(1);
    // One input and one output, so only channel 0 is processed and channel 1's data and memories
    // stay as they were.
    chain.Run(mono.data(), mono.data(), n, 1, 1, one);
    EXPECT_EQ(mono.channels[0], expected0);
    EXPECT_EQ(mono.channels[1], channel1Before) << "channel 1 is not processed";

    // Channel 1's stages continue from the first block as if the mono block never happened.
    Block last(2, n, 70);
    expected0 = ExpectedShaped(reference0, last.channels[0]);
    expected1 = ExpectedShaped(reference1, last.channels[1]);
    // Channel 1's output matches a reference that never saw the mono block, so its stages really
    // were skipped.
    chain.Run(last.data(), last.data(), n, 2, 2, two);
    EXPECT_EQ(last.channels[0], expected0);
    EXPECT_EQ(last.channels[1], expected1);
}

TEST(OversampleChainTest, OutputSlicesFollowTheOutputCount)
{
    // More outputs than inputs: every output brought down gets its own slice pointer.
    OversampleChain chain(1, true, 1, 2);
    chain.Prepare(16);
    std::vector<std::vector<double*>> outputs;
    auto record = [&](double* const*, double* const* o, int n) {
        outputs.push_back({o[0], o[1]});
        for (int c = 0; c < 2; ++c)
            std::fill(o[c], o[c] + n, 0.5);
    };
    Block in(1, 16, 80);
    Block out(2, 16, 81);
    chain.Run(in.data(), out.data(), 16, 1, 2, record);
    ASSERT_EQ(outputs.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        ASSERT_NE(outputs[0][c], nullptr);
        // The second slice starts 16 samples after the first, within each output's own contiguous
        // buffer.
        EXPECT_EQ(outputs[1][c], outputs[0][c] + 16);
    }
    // The two outputs use distinct buffers.
    EXPECT_NE(outputs[0][0], outputs[0][1]);
}

TEST(OversampleChainTest, OutOfRangeArgumentsAreContained)
{
    OversampleChain chain(1, true, 2, 2);
    // Indices 5 and -1 are both out of range. The later assertions show the chain stays at 2x, so
    // both calls are ignored.
    chain.SetFactor(5);
    chain.SetFactor(-1);
    chain.Prepare(0); // treated as one frame per piece

    Block in(2, 8, 90);
    int calls = 0;
    int largest = 0;
    Identity identity(2);
    auto count = [&](double* const* i, double* const* o, int n) {
        ++calls;
        largest = std::max(largest, n);
        identity(i, o, n);
    };
    // in.data() holds only two pointers, so the chain must limit the counts to its own two
    // channels to stay within that array.
    chain.Run(in.data(), in.data(), 8, 7, 7, count); // only two channels exist
    // Eight one-frame pieces, each with two slices at 2x, give sixteen calls.
    EXPECT_EQ(calls, 16) << "still 2x, eight pieces of one frame";
    EXPECT_EQ(largest, 1);
}

TEST(OversampleChainTest, ReserveKeepsFactorBlockSizeAndMemories)
{
    OversampleChain chain(1, true, 1, 1);
    OversampleChain continuous(1, true, 1, 1);
    chain.Prepare(40);
    continuous.Prepare(40);
    const std::vector<double> first = Noise(40, 12);
    RunIdentity(chain, first);
    RunIdentity(continuous, first);

    chain.Reserve(4, 4096); // may move the buffers; nothing else

    std::vector<int> frames;
    Identity identity(1);
    auto record = [&](double* const* i, double* const* o, int n) {
        frames.push_back(n);
        identity(i, o, n);
    };
    std::vector<double> second = Noise(80, 13);
    const std::vector<double> expected = RunIdentity(continuous, second);
    double* pointers[] = {second.data()};
    chain.Run(pointers, pointers, 80, 1, 1, record);
    EXPECT_EQ(second, expected);
    // 80 frames in pieces of the still-prepared 40 give two pieces times two slices: four calls of
    // 40.
    EXPECT_EQ(frames, (std::vector<int>{40, 40, 40, 40}));
}

TEST(OversampleChainTest, BlockCallbackTakesAPlainFunctionAndContext)
{
    struct Context {
        int calls = 0;
    } context;
    // Plain function form: the context pointer comes first, followed by the usual input, output
    // and frame arguments.
    auto function = [](void* c, double* const* in, double* const* out, int n) {
        ++static_cast<Context*>(c)->calls;
        std::copy(in[0], in[0] + n, out[0]);
    };
    // There is no Prepare call here, yet 10 frames still run as one piece, so 4x gives four calls.
    OversampleChain chain(2, true, 1, 1);
    std::vector<double> channel(10, 0.0);
    double* pointers[] = {channel.data()};
    // Wraps the function and its context into the chain's callback type; the function receives
    // &context on every call.
    chain.Run(pointers, pointers, 10, 1, 1, OversampleChain::BlockCallback(function, &context));
    EXPECT_EQ(context.calls, 4);
}

} // namespace

} // namespace brelvo
