/*
 * Checks HalfBandDownsampler against the scalar reference for every stage size the chain uses (12,
 * 4, 3 and 2 coefficients). It demands identical doubles rather than a tolerance. Each stage reads
 * two input samples per output and is fed in uneven chunks, so its section memories must persist
 * between calls. The stereo tests also alternate joint and per-channel calls across each available
 * processor form. Further tests pin which sample of a pair feeds which path, the DC gain, in-place
 * use with Reset, and a two-stage single loop against the stages run one after the other.
 */
#include "dsp/oversampling/HalfBandDownsampler.h"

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

template <typename T>
class HalfBandDownsamplerTest : public testing::Test {
protected:
    static constexpr int N = T::kN;
    static const std::vector<double>& Coefficients() { return T::Coefficients(); }
    // Builds a mono stage from the first N coefficients; ToArray reads them with at(), so a table
    // shorter than N throws instead of reading past its end.
    static HalfBandDownsampler<N> Make() { return HalfBandDownsampler<N>(ToArray<N>(Coefficients())); }
};

using StageSizes = testing::Types<Stage<12>, Stage<4>, Stage<3>, Stage<2>>;
// Every typed test runs once per Stage row; with Stage<3> the even path has two sections
// (coefficients 0 and 2) and the odd path one.
TYPED_TEST_SUITE(HalfBandDownsamplerTest, StageSizes);

TYPED_TEST(HalfBandDownsamplerTest, PairedPathsMatchTheScalarSectionOrderBitForBit)
{
    const std::vector<double> in = Noise(2000, 11);
    auto stage = TestFixture::Make();
    ScalarHalfBand reference(TestFixture::Coefficients());

    // Uneven chunks: the memories must carry over from one call to the next.
    std::vector<double> out(in.size() / 2);
    std::size_t done = 0;
    // The chunks sum to 1000, exactly half the input; each call reads 2n inputs and writes n
    // outputs, hence the 2 * done input offset.
    for (int n : {1, 9, 250, 740}) {
        stage.Process(in.data() + 2 * done, out.data() + done, n);
        done += n;
    }
    // The reference consumes the whole input in one call, so state lost at any chunk boundary
    // shows up as a mismatch.
    const std::vector<double> expected = reference.Down(in);
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "sample " << i;
}

TYPED_TEST(HalfBandDownsamplerTest, StereoFormsMatchTheScalarReferenceOfEachChannelInPlaceBitForBit)
{
    const std::array<std::vector<double>, 2> in{Noise(2000, 12), Noise(2000, 13)};
    for (HalfBandForm form : StereoForms()) {
        SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form));
        constexpr int N = TestFixture::N;
        // Built inside the form loop so each form starts from zero memories.
        HalfBandDownsampler<N, HalfBandPairs> both(ToArray<N>(TestFixture::Coefficients()));
        // In place: each output overwrites its own channel's input.
        std::array<std::vector<double>, 2> buffer = in;
        std::size_t done = 0;
        // The chunks sum to 1000 outputs: 1 + 7 + 2 + 300 + 3 + 687.
        for (std::size_t chunk = 0; chunk < halfband_reference::kStereoChunks.size(); ++chunk) {
            const int n = halfband_reference::kStereoChunks[chunk];
            double* l = buffer[0].data();
            double* r = buffer[1].data();
            // Every other chunk one channel at a time: each keeps its own memories either way.
            if (chunk % 2 == 0) {
                // Output i of the chunk lands at done + i while its pair is read from 2 * (done +
                // i), so no write index ever runs ahead of its own pair's input.
                both.ProcessStereo(l + 2 * done, r + 2 * done, l + done, r + done, n, form);
            } else {
                both.ProcessChannel(0, l + 2 * done, l + done, n);
                both.ProcessChannel(1, r + 2 * done, r + done, n);
            }
            done += n;
        }
        ASSERT_EQ(done, in[0].size() / 2);
        for (int c = 0; c < 2; ++c) {
            // Only the first 1000 entries are outputs; the upper half still holds input samples.
            buffer[c].resize(done);
            // A new reference per channel, since ScalarHalfBand keeps its memories between calls.
            EXPECT_EQ(buffer[c], ScalarHalfBand(TestFixture::Coefficients()).Down(in[c])) << "channel " << c;
        }
    }
}

TYPED_TEST(HalfBandDownsamplerTest, LaterSampleOfAPairEntersTheEvenPath)
{
    const std::vector<double>& a = TestFixture::Coefficients();
    // Each reference section maps s to a * (s - y) + x, which with x = y = 0 is a * s, so a 1
    // through sections a[0], a[2], ... comes out as their product.
    double even = 1.0;
    for (std::size_t k = 0; k < a.size(); k += 2)
        even *= a[k];
    double odd = 1.0;
    for (std::size_t k = 1; k < a.size(); k += 2)
        odd *= a[k];

    // From zero memories a unit sample leaves each path scaled by its coefficients.
    const std::array<double, 2> later{0.0, 1.0};
    const std::array<double, 2> earlier{1.0, 0.0};
    double out = 0.0;
    auto first = TestFixture::Make();
    first.Process(later.data(), &out, 1);
    // Only the later sample is 1, so the odd path sees 0 and adds nothing: out = 0.5 * (even + 0).
    EXPECT_DOUBLE_EQ(out, 0.5 * even);
    auto second = TestFixture::Make();
    second.Process(earlier.data(), &out, 1);
    // With the impulse moved to the earlier sample only the odd path responds, giving 0.5 * odd.
    EXPECT_DOUBLE_EQ(out, 0.5 * odd);
}

TYPED_TEST(HalfBandDownsamplerTest, ConstantSettlesToTheSameConstant)
{
    auto stage = TestFixture::Make();
    // 8000 inputs give 4000 outputs, long enough for the recursive sections to settle to within
    // 1e-12 of the input level.
    const std::vector<double> in(8000, -0.3);
    std::vector<double> out(in.size() / 2);
    stage.Process(in.data(), out.data(), static_cast<int>(out.size()));
    EXPECT_NEAR(out.back(), -0.3, 1e-12) << "unit DC gain in both paths, halved sum";
}

TYPED_TEST(HalfBandDownsamplerTest, WorksInPlaceAndAfterReset)
{
    const std::vector<double> in = Noise(512, 5);
    auto separate = TestFixture::Make();
    std::vector<double> expected(256);
    separate.Process(in.data(), expected.data(), 256);

    auto inPlace = TestFixture::Make();
    std::vector<double> scratch = Noise(64, 6);
    // Leaves non-zero memories from unrelated noise for Reset to clear.
    inPlace.Process(scratch.data(), scratch.data(), 32);
    inPlace.Reset();
    std::vector<double> buffer = in;
    inPlace.Process(buffer.data(), buffer.data(), 256);
    // Drops the upper half of the in-place buffer, which still holds unprocessed input.
    buffer.resize(256);
    EXPECT_EQ(buffer, expected) << "reset restarts from silence; output may overwrite its own input";
}

// The plug-in's two lowest stages in one loop, next to the stages run one after the other; chunks
// shorter and longer than the second stage's lag, every other chunk as two separate stage calls, so
// the memories must carry over between the two ways.
TEST(HalfBandDownsamplerTwoStagesTest, MatchTheScalarStagesOneAfterTheOtherBitForBit)
{
    // Per channel, 4000 inputs feed 2000 middle samples and 1000 outputs; the two-stage chunks sum
    // to 1000.
    const std::array<std::vector<double>, 2> in{Noise(4000, 31), Noise(4000, 32)};
    const std::vector<int>& chunks = halfband_reference::kTwoStageChunks;
    for (HalfBandForm form : StereoForms()) {
        SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form));
        // The 4x table runs first at the higher rate; the 2x table produces the final output.
        HalfBandDownsampler<4, HalfBandPairs> first(ToArray<4>(halfband_reference::kCoefficients4x));
        HalfBandDownsampler<12, HalfBandPairs> second(ToArray<12>(halfband_reference::kCoefficients2x));
        std::array<std::vector<double>, 2> middle{std::vector<double>(2000), std::vector<double>(2000)};
        std::array<std::vector<double>, 2> out{std::vector<double>(1000), std::vector<double>(1000)};
        std::size_t done = 0;
        for (std::size_t chunk = 0; chunk < chunks.size(); ++chunk) {
            const int n = chunks[chunk];
            const double* l = in[0].data() + 4 * done;
            const double* r = in[1].data() + 4 * done;
            double* middleL = middle[0].data() + 2 * done;
            double* middleR = middle[1].data() + 2 * done;
            if (chunk % 2 == 0) {
                // One call runs both stages and must still fill the middle buffers, which are
                // compared below.
                second.ProcessStereoAfter(first, l, r, middleL, middleR, out[0].data() + done, out[1].data() + done, n,
                                          form);
            } else {
                // Run separately, the first stage must produce the 2n middle samples that the
                // second stage's n outputs consume.
                first.ProcessStereo(l, r, middleL, middleR, 2 * n, form);
                second.ProcessStereo(middleL, middleR, out[0].data() + done, out[1].data() + done, n, form);
            }
            done += n;
        }
        ASSERT_EQ(done, out[0].size());
        for (int c = 0; c < 2; ++c) {
            // The expected output is built from the reference middle signal, so the intermediate
            // and final streams are each checked against scalar stages applied in turn.
            const std::vector<double> expectedMiddle = ScalarHalfBand(halfband_reference::kCoefficients4x).Down(in[c]);
            EXPECT_EQ(middle[c], expectedMiddle) << "channel " << c;
            EXPECT_EQ(out[c], ScalarHalfBand(halfband_reference::kCoefficients2x).Down(expectedMiddle))
                << "channel " << c;
        }
    }
}

} // namespace

} // namespace brelvo
