/*
 * Checks HalfBandUpsampler against the scalar reference for each stage size (12, 4, 3 and 2
 * coefficients), requiring identical doubles. Each input sample yields two outputs, first the even
 * path's and then the odd path's. Chunked calls must carry section memories across, including when
 * stereo calls alternate with per-channel ones, in each available processor form. Further tests
 * check the impulse response against the section formula, DC settling on both phases, Reset, and a
 * two-stage single loop against the stages run in turn.
 */
#include "dsp/oversampling/HalfBandUpsampler.h"

#include "dsp/oversampling/HalfBandReference.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace brelvo {

namespace {

using halfband_reference::Noise;
using halfband_reference::ScalarHalfBand;
using halfband_reference::Stage;
using halfband_reference::StereoForms;
using halfband_reference::ToArray;

// Feeds the input through the stage in the given chunk sizes, each n inputs writing 2n outputs.
// Output past the summed chunks stays zero, so callers pass chunks that sum to in.size().
template <int N>
std::vector<double> UpInChunks(HalfBandUpsampler<N>& stage, const std::vector<double>& in,
                               const std::vector<int>& chunks)
{
    std::vector<double> out(2 * in.size());
    std::size_t done = 0;
    for (int n : chunks) {
        stage.Process(in.data() + done, out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

// Unlike the downsampler fixture, each test builds its own stage; ToArray<N> throws if the table
// holds fewer than N coefficients.
template <typename T>
class HalfBandUpsamplerTest : public testing::Test {
protected:
    static constexpr int N = T::kN;
    static const std::vector<double>& Coefficients() { return T::Coefficients(); }
};

using StageSizes = testing::Types<Stage<12>, Stage<4>, Stage<3>, Stage<2>>;
// Runs every typed test once per Stage row; Stage<2> draws on the 16x table.
TYPED_TEST_SUITE(HalfBandUpsamplerTest, StageSizes);

TYPED_TEST(HalfBandUpsamplerTest, PairedPathsMatchTheScalarSectionOrderBitForBit)
{
    constexpr int N = TestFixture::N;
    const std::vector<double> in = Noise(1000, 7);
    HalfBandUpsampler<N> stage(ToArray<N>(TestFixture::Coefficients()));
    ScalarHalfBand reference(TestFixture::Coefficients());

    // Uneven chunks: the memories must carry over from one call to the next.
    const std::vector<double> out = UpInChunks(stage, in, {1, 7, 300, 692});
    // The reference runs the whole input in one call, so a memory lost between chunks would change
    // some sample.
    const std::vector<double> expected = reference.Up(in);
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "sample " << i;
}

TYPED_TEST(HalfBandUpsamplerTest, StereoFormsMatchTheScalarReferenceOfEachChannelBitForBit)
{
    constexpr int N = TestFixture::N;
    const std::array<std::vector<double>, 2> in{Noise(1000, 3), Noise(1000, 4)};
    for (HalfBandForm form : StereoForms()) {
        SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form));
        // Built inside the form loop so each form starts from zero memories.
        HalfBandUpsampler<N, HalfBandPairs> both(ToArray<N>(TestFixture::Coefficients()));
        std::array<std::vector<double>, 2> out{std::vector<double>(2000), std::vector<double>(2000)};
        std::size_t done = 0;
        for (std::size_t chunk = 0; chunk < halfband_reference::kStereoChunks.size(); ++chunk) {
            const int n = halfband_reference::kStereoChunks[chunk];
            // The input offset advances by done and the output offset by 2 * done, two samples per
            // input.
            const double* l = in[0].data() + done;
            const double* r = in[1].data() + done;
            // Every other chunk one channel at a time: each keeps its own memories either way.
            if (chunk % 2 == 0) {
                both.ProcessStereo(l, r, out[0].data() + 2 * done, out[1].data() + 2 * done, n, form);
            } else {
                // Per-channel calls on the same object must pick up each channel's memories from
                // the preceding joint call, and the next joint call must pick up theirs.
                both.ProcessChannel(0, l, out[0].data() + 2 * done, n);
                both.ProcessChannel(1, r, out[1].data() + 2 * done, n);
            }
            done += n;
        }
        // The stereo chunks sum to all 1000 inputs.
        ASSERT_EQ(done, in[0].size());
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(out[c], ScalarHalfBand(TestFixture::Coefficients()).Up(in[c])) << "channel " << c;
    }
}

TYPED_TEST(HalfBandUpsamplerTest, ImpulseStartsWithTheFirstSectionOfEachPath)
{
    constexpr int N = TestFixture::N;
    const std::vector<double>& a = TestFixture::Coefficients();
    HalfBandUpsampler<N> stage(ToArray<N>(a));
    const std::array<double, 2> in{1.0, 0.0};
    std::array<double, 4> out{};
    // Two inputs give four outputs: the impulse's pair, then the zero's pair.
    stage.Process(in.data(), out.data(), 2);

    // From zero memories a unit sample leaves each section scaled by its coefficient.
    double even = 1.0;
    // With zero memories each section a * (s - y) + x reduces to a * s, so the even path gives
    // a[0] * a[2] * ... and the odd path a[1] * a[3] * ....
    for (int k = 0; k < N; k += 2)
        even *= a[k];
    double odd = 1.0;
    for (int k = 1; k < N; k += 2)
        odd *= a[k];
    EXPECT_DOUBLE_EQ(out[0], even) << "even path gives the first sample of the pair";
    EXPECT_DOUBLE_EQ(out[1], odd) << "odd path gives the second sample of the pair";
    // Only with one section per path is the second pair short to write out, the section then
    // holding x = 1 and y = a.
    if (N == 2) {
        // Second input 0: out = a (0 - a) + 1 in the single section of each path.
        EXPECT_DOUBLE_EQ(out[2], 1.0 - a[0] * a[0]);
        EXPECT_DOUBLE_EQ(out[3], 1.0 - a[1] * a[1]);
    }
}

TYPED_TEST(HalfBandUpsamplerTest, ConstantSettlesToTheSameConstantOnBothPhases)
{
    constexpr int N = TestFixture::N;
    HalfBandUpsampler<N> stage(ToArray<N>(TestFixture::Coefficients()));
    // 4000 samples give the sections time to settle to within 1e-12.
    const std::vector<double> in(4000, 0.7);
    std::vector<double> out(2 * in.size());
    stage.Process(in.data(), out.data(), static_cast<int>(in.size()));
    // The final two outputs are both phases of the last input sample.
    EXPECT_NEAR(out[out.size() - 2], 0.7, 1e-12) << "every all-pass path has unit gain at DC";
    EXPECT_NEAR(out[out.size() - 1], 0.7, 1e-12);
}

TYPED_TEST(HalfBandUpsamplerTest, ResetBehavesAsIfSilencePreceded)
{
    constexpr int N = TestFixture::N;
    HalfBandUpsampler<N> used(ToArray<N>(TestFixture::Coefficients()));
    HalfBandUpsampler<N> fresh(ToArray<N>(TestFixture::Coefficients()));
    const std::vector<double> warmUp = Noise(50, 1);
    std::vector<double> scratch(100);
    // Noise leaves non-zero memories for Reset to clear.
    used.Process(warmUp.data(), scratch.data(), 50);
    used.Reset();

    const std::vector<double> in = Noise(64, 2);
    // Same input in a single chunk each, so the reset stage must match one that never ran.
    EXPECT_EQ(UpInChunks(used, in, {64}), UpInChunks(fresh, in, {64}));
}

// The plug-in's two lowest stages in one loop, next to the stages run one after the other; chunks
// shorter and longer than the second stage's lag, every other chunk as two separate stage calls, so
// the memories must carry over between the two ways.
TEST(HalfBandUpsamplerTwoStagesTest, MatchTheScalarStagesOneAfterTheOtherBitForBit)
{
    // Per channel, 1000 inputs become 2000 middle and 4000 output samples; the two-stage chunks
    // sum to 1000.
    const std::array<std::vector<double>, 2> in{Noise(1000, 21), Noise(1000, 22)};
    const std::vector<int>& chunks = halfband_reference::kTwoStageChunks;
    for (HalfBandForm form : StereoForms()) {
        SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form));
        // The reverse order of the downsampler: the 2x table takes host-rate input and the 4x
        // table runs at twice that rate.
        HalfBandUpsampler<12, HalfBandPairs> first(ToArray<12>(halfband_reference::kCoefficients2x));
        HalfBandUpsampler<4, HalfBandPairs> second(ToArray<4>(halfband_reference::kCoefficients4x));
        std::array<std::vector<double>, 2> middle{std::vector<double>(2000), std::vector<double>(2000)};
        std::array<std::vector<double>, 2> out{std::vector<double>(4000), std::vector<double>(4000)};
        std::size_t done = 0;
        for (std::size_t chunk = 0; chunk < chunks.size(); ++chunk) {
            const int n = chunks[chunk];
            const double* l = in[0].data() + done;
            const double* r = in[1].data() + done;
            double* middleL = middle[0].data() + 2 * done;
            double* middleR = middle[1].data() + 2 * done;
            // Output advances by 4 * done, since each input becomes two middle samples and four
            // outputs.
            double* outL = out[0].data() + 4 * done;
            double* outR = out[1].data() + 4 * done;
            if (chunk % 2 == 0) {
                // One call runs both stages and must also fill the middle buffers, which are
                // checked below.
                first.ProcessStereoThen(second, l, r, middleL, middleR, outL, outR, n, form);
            } else {
                first.ProcessStereo(l, r, middleL, middleR, n, form);
                // Run separately, the second stage takes the 2n middle samples the first has just
                // written.
                second.ProcessStereo(middleL, middleR, outL, outR, 2 * n, form);
            }
            done += n;
        }
        ASSERT_EQ(done, in[0].size());
        for (int c = 0; c < 2; ++c) {
            // The expected final output derives from the reference middle signal, so the
            // intermediate and final streams are each checked against scalar stages applied in
            // turn.
            const std::vector<double> expectedMiddle = ScalarHalfBand(halfband_reference::kCoefficients2x).Up(in[c]);
            EXPECT_EQ(middle[c], expectedMiddle) << "channel " << c;
            EXPECT_EQ(out[c], ScalarHalfBand(halfband_reference::kCoefficients4x).Up(expectedMiddle))
                << "channel " << c;
        }
    }
}

} // namespace

} // namespace brelvo
