// The emphasis pair on its own: its two shelves, the cap below Nyquist, the skip at exactly 0 dB after
// the glide there, the channel count and the reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/band/FilterBandKinds.h"
#include "plugin/EmphasisPair.h"

namespace brelvo {
namespace {

using Band = EmphasisPair::Band;
using Block = std::vector<std::vector<double>>;
// Fed in as a frequency and as a chain gain to check how the pair treats a value that is not a
// number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double DesignValue(const FilterBand& band, int channel, int paramId)
{
    // The design read here is the main-set high-shelf filter of one channel. `indexOfParamId`
    // turns the parameter id into the index that `getParam` expects.
    const Dsp::Filter& design = band.GetDesign(FilterBand::MainSet, EmphasisPair::kHighShelf, channel);
    return design.getParam(design.indexOfParamId(paramId));
}

const FilterBand& BandOf(const EmphasisPair& pair, Band band)
{
    return band == EmphasisPair::kPre ? pair.PreBand() : pair.DeBand();
}

// Both channels come from one linear congruential sequence that continues across them. Unsigned
// arithmetic wraps modulo 2^32, and seed/2^32 lies in [0,1), so the samples fall in [-0.4, 0.4).
Block Noise(std::uint32_t seed, int frames)
{
    Block x(2, std::vector<double>(static_cast<std::size_t>(frames)));
    for (auto& channel : x)
        for (double& v : channel) {
            seed = seed * 1664525u + 1013904223u;
            v = 0.8 * (seed / 4294967296.0 - 0.5);
        }
    return x;
}

// The gain passed here is the chain's gain, which decides whether the band runs. The band's own
// shelf gain comes only from SetGain.
void Through(EmphasisPair& pair, Band band, Block& x, double gain)
{
    double* channels[] = {x[0].data(), x[1].data()};
    const int frames = static_cast<int>(x[0].size());
    if (band == EmphasisPair::kPre) {
        pair.PreEmphasis(channels, frames, gain);
    } else {
        pair.DeEmphasis(channels, frames, gain);
    }
}

TEST(EmphasisPair, BothBandsAreHighShelvesOfSlope07ForTwoChannels)
{
    const EmphasisPair pair(44100);
    for (const Band band : {EmphasisPair::kPre, EmphasisPair::kDe}) {
        const FilterBand& b = BandOf(pair, band);
        // 13 is the high-shelf kind that EmphasisPair::kHighShelf names.
        EXPECT_EQ(b.GetType(), 13);
        EXPECT_EQ(b.GetSlope(), 0.7);
        EXPECT_EQ(b.GetChannels(), 2);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(DesignValue(b, c, Dsp::ParamId::SampleRate), 44100);
    }
}

TEST(EmphasisPair, ShelfFrequencyIsWholeHzBelow45PercentOfTheBandRate)
{
    struct Row {
        double hz;
        int bandRate;
        int expected;
    };
    // The cap is 0.45 times the band rate, truncated to whole Hz. At 8000 it is 3600, at 16000 it
    // is 7200, and at 22050 it is 9922.5, so 9922. A rate of 0 or below leaves only truncation.
    // NaN and 1e300 give 0.
    const Row rows[] = {
        {4100, 8000, 3600},    {3599, 8000, 3599}, {15000, 16000, 7200}, {11025, 22050, 9922}, {2500.9, 48000, 2500},
        {15000, 48000, 15000}, {15000, 0, 15000},  {15000, -1, 15000},   {kNaN, 48000, 0},     {1e300, 48000, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EmphasisPair::ShelfFrequency(row.hz, row.bandRate), row.expected)
            << row.hz << " Hz at " << row.bandRate;
}

TEST(EmphasisPair, FrequenciesAreCappedAtTheRateOfTheLastReset)
{
    EmphasisPair pair(48000);
    pair.SetFrequency(EmphasisPair::kPre, 14000);
    EXPECT_EQ(pair.PreBand().GetFrequency(), 14000);
    // Only a reset changes the rate the cap uses. After Reset(8000) a request for 14000 is
    // designed at 3600.
    pair.Reset(8000);
    pair.SetFrequency(EmphasisPair::kPre, 14000);
    pair.SetFrequency(EmphasisPair::kDe, 3000.7);
    EXPECT_EQ(pair.PreBand().GetFrequency(), 3600);
    EXPECT_EQ(pair.DeBand().GetFrequency(), 3000);
    EXPECT_EQ(DesignValue(pair.PreBand(), 1, Dsp::ParamId::Frequency), 3600);
    // At 32000 the cap is 14400, so 14000 passes unchanged and the sample rate in the designs
    // follows the reset.
    pair.Reset(32000);
    pair.SetFrequency(EmphasisPair::kPre, 14000);
    EXPECT_EQ(pair.PreBand().GetFrequency(), 14000);
    EXPECT_EQ(DesignValue(pair.DeBand(), 0, Dsp::ParamId::SampleRate), 32000);
    EXPECT_EQ(pair.DeBand().GetType(), 13) << "kind and slope stay";
    EXPECT_EQ(pair.DeBand().GetSlope(), 0.7);
}

// Blocks of 256 frames through one band, each with the gain the chain passes (the band's own gain
// follows it, except where a row keeps it apart): a band runs while that gain is not exactly 0, and
// at 0 until its 1024-frame glide there has ended; a skipped band sees nothing and continues later
// from the last block it filtered, like a stand-alone band given only the blocks it ran.
TEST(EmphasisPair, ABandRunsUntilItsGlideTo0dBHasEndedThenIsSkipped)
{
    struct Step {
        double gain;
        bool runs;
    };
    struct Row {
        const char* what;
        std::vector<Step> steps;
    };
    // The glide lasts 1024 frames, exactly four 256-frame blocks. After +6 dB, four blocks at 0 dB
    // still run and the fifth is skipped.
    static_assert(FilterBandKinds::kTransitionLength == 4 * 256);
    const Row rows[] = {
        {"0 dB from the start", {{0, false}, {0, false}}},
        {"+6 dB, to 0 dB, back",
         {{6, true}, {0, true}, {0, true}, {0, true}, {0, true}, {0, false}, {0, false}, {6, true}}},
        {"a gain that is no number runs it", {{kNaN, true}, {0, true}}},
        {"back before the glide ended", {{-4, true}, {0, true}, {0, true}, {-4, true}, {0, true}}},
    };
    for (const Band band : {EmphasisPair::kPre, EmphasisPair::kDe}) {
        for (const Row& row : rows) {
            EmphasisPair pair(48000);
            auto alone = std::make_unique<FilterBand>();
            alone->SetSampleRate(48000);
            alone->SetType(EmphasisPair::kHighShelf);
            alone->SetSlope(EmphasisPair::kShelfSlope);
            alone->SetFrequency(3500);
            pair.SetFrequency(band, 3500);
            for (std::size_t s = 0; s < row.steps.size(); ++s) {
                const Step step = row.steps[s];
                // NaN reaches only the chain gain. The band and its stand-alone twin get 6 dB,
                // because a shelf cannot be set to NaN.
                const double bandGain = std::isnan(step.gain) ? 6.0 : step.gain;
                pair.SetGain(band, bandGain);
                alone->SetGain(bandGain);
                // Every block gets its own seed. The expected block stays unfiltered when the step
                // does not run, so a skipped band must leave its input untouched.
                Block x = Noise(static_cast<std::uint32_t>(s + 1), 256), expected = x;
                if (step.runs) {
                    double* channels[] = {expected[0].data(), expected[1].data()};
                    // The stand-alone band only sees the blocks the pair ran. Equality afterwards
                    // shows that a skipped band resumes from its last filtered state.
                    alone->Process(channels, 256);
                }
                Through(pair, band, x, step.gain);
                ASSERT_EQ(x, expected) << row.what << ", block " << s
                                       << (band == EmphasisPair::kPre ? " (pre)" : " (de)");
            }
        }
    }
}

TEST(EmphasisPair, EachBandGlidesAndSkipsOnItsOwn)
{
    EmphasisPair pair(48000);
    pair.SetGain(EmphasisPair::kPre, 6);
    Block x = Noise(1, 256);
    Through(pair, EmphasisPair::kPre, x, 6);
    pair.SetGain(EmphasisPair::kPre, 0);
    for (int b = 0; b < 4; ++b)
        Through(pair, EmphasisPair::kPre, x, 0); // the pre-emphasis glide ends
    const Block before = Noise(2, 256);
    Block y = before;
    // The de-emphasis band has had no gain but 0 and no glide is pending, so its first block is
    // skipped.
    Through(pair, EmphasisPair::kDe, y, 0);
    EXPECT_EQ(y, before) << "the de-emphasis band never ran: skipped at once";
    pair.SetGain(EmphasisPair::kDe, -3);
    Through(pair, EmphasisPair::kDe, y, -3);
    EXPECT_NE(y, before);
    y = before;
    Through(pair, EmphasisPair::kPre, y, 0);
    EXPECT_EQ(y, before) << "the pre-emphasis band stays skipped";
}

TEST(EmphasisPair, FiltersAsManyChannelsAsItIsTold)
{
    EmphasisPair pair(48000);
    pair.SetGain(EmphasisPair::kDe, 9);
    // The channel count is shared by both bands, as the pre-emphasis band's count shows. Only
    // channel 0 is then filtered.
    pair.SetChannels(1);
    const Block before = Noise(3, 512);
    Block x = before;
    Through(pair, EmphasisPair::kDe, x, 9);
    EXPECT_NE(x[0], before[0]);
    EXPECT_EQ(x[1], before[1]) << "channel 1 untouched";
    EXPECT_EQ(pair.PreBand().GetChannels(), 1);
}

// Two pairs hear different things for the same number of frames; after a reset both answer an impulse
// identically.
TEST(EmphasisPair, ResetForgetsWhatBothBandsFiltered)
{
    EmphasisPair heard(48000), quiet(48000);
    for (EmphasisPair* pair : {&heard, &quiet}) {
        pair->SetGain(EmphasisPair::kPre, 12);
        pair->SetGain(EmphasisPair::kDe, -12);
    }
    for (int b = 0; b < 8; ++b) {
        // Both pairs see the same block sizes and gains, so after eight blocks they differ only in
        // their filter history.
        Block loud = Noise(static_cast<std::uint32_t>(b + 5), 256), silence(2, std::vector<double>(256, 0.0));
        for (const Band band : {EmphasisPair::kPre, EmphasisPair::kDe}) {
            Through(heard, band, loud, band == EmphasisPair::kPre ? 12 : -12);
            Through(quiet, band, silence, band == EmphasisPair::kPre ? 12 : -12);
        }
    }
    Block a(2, std::vector<double>(512, 0.0));
    // One impulse per channel at different positions, so a leftover state in either channel would
    // show up.
    a[0][0] = a[1][3] = 0.5;
    Block b = a;
    for (EmphasisPair* pair : {&heard, &quiet})
        pair->Reset(96000);
    for (const Band band : {EmphasisPair::kPre, EmphasisPair::kDe}) {
        Through(heard, band, a, band == EmphasisPair::kPre ? 12 : -12);
        Through(quiet, band, b, band == EmphasisPair::kPre ? 12 : -12);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(DesignValue(heard.PreBand(), 0, Dsp::ParamId::SampleRate), 96000);
}

} // namespace
} // namespace brelvo
