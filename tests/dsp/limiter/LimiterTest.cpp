/*
 * Checks SimpleLimiter's block path and readouts: when the block is left alone, what passes below
 * the ceiling, true-peak metering, how readouts follow the last block, and how the look-ahead
 * sizes the delay lines. Blocks are filled from seeded generators, so every run sees the same
 * samples. Expected linear gains use exp(dB × 0.1151292546497); the factor is ln 10 / 20, so the
 * result equals 10^(dB / 20).
 */
#include "dsp/limiter/SimpleLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace brelvo {

namespace {

// Readout of a peak or envelope meter that has seen nothing, as after a reset.
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// A block of channel buffers with the pointer array ProcessBlock takes.
struct Block {
    // Pointers are taken once from the inner vectors' buffers, so data must not be resized while
    // Channels() is in use.
    Block(int channels, int frames) : data(channels, std::vector<double>(frames, 0.0))
    {
        for (auto& ch : data) {
            pointers.push_back(ch.data());
        }
    }
    double* const* Channels() { return pointers.data(); }
    // Reads the size of the first channel, so a Block needs at least one channel.
    int Frames() const { return static_cast<int>(data[0].size()); }

    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;
};

// Uniform noise in [-amplitude, amplitude) from a fixed seed, so the same seed always gives the
// same block.
Block Noise(int channels, int frames, double amplitude, unsigned seed)
{
    Block b(channels, frames);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    for (auto& ch : b.data) {
        for (double& x : ch) {
            x = dist(gen);
        }
    }
    return b;
}

// Magnitude in dB, so negative samples can be compared with peak readouts.
double Db(double v)
{
    return 20.0 * std::log10(std::fabs(v));
}

} // namespace

TEST(LimiterTest, WithoutChannelCountTheBlockIsUntouchedAndReadoutsReset)
{
    SimpleLimiter lim;
    lim.SetSampleRate(44100);
    EXPECT_FALSE(lim.HasMeter()) << "no meter is made for the unset channel count";

    Block b = Noise(2, 256, 3.0, 1);
    // The comparison is exact: with no channel count the samples must not even pass through the
    // input gain.
    const auto before = b.data;
    lim.ProcessBlock(b.Channels(), b.Frames());
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(lim.GetGainReductionDb(), 0.0);
    EXPECT_EQ(lim.GetPeakDb(), kMinusInf);
    EXPECT_EQ(lim.GetEnvelopeDb(), kMinusInf);

    // Readouts of an earlier limited block are cleared too.
    lim.SetChannels(2);
    lim.ProcessBlock(b.Channels(), b.Frames());
    // Noise of amplitude 3 peaks well above the default 0 dB ceiling, so this block is limited and
    // the readouts are non-default before the reset.
    ASSERT_LT(lim.GetGainReductionDb(), -1.0);
    // A negative count clears the channel count; processing must then restore the idle readouts
    // without touching the already limited samples.
    lim.SetChannels(-1);
    const auto limited = b.data;
    lim.ProcessBlock(b.Channels(), b.Frames());
    EXPECT_EQ(b.data, limited);
    EXPECT_EQ(lim.GetGainReductionDb(), 0.0);
    EXPECT_EQ(lim.GetPeakDb(), kMinusInf);
}

TEST(LimiterTest, BlockStaysUntouchedWhenNoMeterCanBeMade)
{
    struct Case {
        int channels;
        int rate;
        const char* why;
    };
    for (const Case c : {Case{2, 0, "sample rate never set"}, Case{2, 8, "rate the meter library rejects"},
                         Case{0, 44100, "no channels"}}) {
        SimpleLimiter lim;
        lim.SetChannels(c.channels);
        lim.SetSampleRate(c.rate);
        EXPECT_FALSE(lim.HasMeter()) << c.why;
        // The block always has two channels, even in the zero-channel case, so channels the
        // limiter was not told about must stay untouched too.
        Block b = Noise(2, 64, 3.0, 2);
        const auto before = b.data;
        lim.ProcessBlock(b.Channels(), b.Frames());
        EXPECT_EQ(b.data, before) << c.why;
        EXPECT_EQ(lim.GetGainReductionDb(), 0.0) << c.why;
    }
}

TEST(LimiterTest, ChannelCountsAreHeldBetweenMinusOneAndEight)
{
    SimpleLimiter lim;
    lim.SetSampleRate(48000);
    // 12 is clamped to 8, and with a valid rate a meter is built for that count.
    lim.SetChannels(12);
    EXPECT_EQ(lim.GetChannels(), 8) << "a frame holds eight values";
    EXPECT_TRUE(lim.HasMeter());
    lim.SetChannels(-7);
    EXPECT_EQ(lim.GetChannels(), -1) << "any negative count means not set";
    EXPECT_FALSE(lim.HasMeter());

    // Eight channels pass through the whole frame path (the sanitizers watch the frame buffer).
    lim.SetChannels(8);
    lim.SetCeiling(-3.0);
    Block b = Noise(8, 512, 2.0, 3);
    lim.ProcessBlock(b.Channels(), b.Frames());
    // -3 dB is about 0.708; the 1e-12 slack allows only rounding in the gain product.
    const double ceiling = std::exp(-3.0 * 0.1151292546497);
    for (const auto& ch : b.data) {
        for (double x : ch) {
            ASSERT_LE(std::fabs(x), ceiling * (1.0 + 1e-12));
        }
    }
}

TEST(LimiterTest, BelowTheCeilingOnlyInputGainAndOffsetApply)
{
    SimpleLimiter lim;
    lim.SetChannels(2);
    lim.SetSampleRate(44100);
    lim.SetCeiling(0.0);
    lim.SetInputGain(-6.0);
    const double gain = std::exp(-6.0 * 0.1151292546497);

    Block b(2, 1024);
    for (int i = 0; i < b.Frames(); ++i) {
        b.data[0][i] = 0.9 * std::sin(0.05 * i);
        b.data[1][i] = -0.9 * std::cos(0.031 * i);
    }
    // The offset flips its sign before every block, so the first block carries -1e-15 and the next +1e-15.
    for (double offset : {-1e-15, 1e-15}) {
        const auto in = b.data;
        lim.ProcessBlock(b.Channels(), b.Frames());
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < b.Frames(); ++i) {
                // The comparison is exact: with the signal under the 0 dB ceiling no reduction
                // applies, so the output is the offset input times about 0.501 (-6 dB).
                ASSERT_EQ(b.data[c][i], (in[c][i] + offset) * gain) << "channel " << c << " frame " << i;
            }
        }
        EXPECT_EQ(lim.GetGainReductionDb(), 0.0);
        // Restores the input so the second pass, with the flipped offset, sees the same samples.
        b.data = in;
    }
    EXPECT_GE(lim.GetPeakDb(), Db(0.9 * gain) - 1e-6) << "a true peak is never below the sample peak";
    EXPECT_LT(lim.GetPeakDb(), 0.0);
}

TEST(LimiterTest, MeasuresTruePeaksBetweenSamples)
{
    // A quarter-rate sine at 45 degrees: every sample is +-0.707, the waveform between them reaches 1.
    SimpleLimiter lim;
    lim.SetChannels(1);
    lim.SetSampleRate(48000);
    lim.SetCeiling(-1.0);
    Block b(1, 2048);
    for (int i = 0; i < b.Frames(); ++i) {
        b.data[0][i] = std::sin(std::numbers::pi / 2.0 * i + std::numbers::pi / 4.0);
    }
    lim.ProcessBlock(b.Channels(), b.Frames());
    EXPECT_GT(lim.GetPeakDb(), -0.5) << "the inter-sample peak is seen, not just 0.707 (-3 dB)";
    EXPECT_LT(lim.GetGainReductionDb(), 0.0) << "so the limiter acts although no sample is above -1 dB";
}

TEST(LimiterTest, ReadoutsDescribeTheLastBlock)
{
    SimpleLimiter lim;
    lim.SetChannels(2);
    lim.SetSampleRate(44100);
    lim.SetCeiling(-2.0);
    // Amplitude 4 is about 12 dB, well over the -2 dB ceiling.
    Block loud = Noise(2, 2048, 4.0, 4);
    double samplePeak = 0.0;
    for (const auto& ch : loud.data) {
        for (double x : ch) {
            samplePeak = std::max(samplePeak, std::fabs(x));
        }
    }
    lim.ProcessBlock(loud.Channels(), loud.Frames());
    EXPECT_GE(lim.GetPeakDb(), Db(samplePeak) - 1e-9);
    EXPECT_GE(lim.GetEnvelopeDb(), lim.GetPeakDb() - 1e-9) << "the envelope jumps to every peak";
    EXPECT_NEAR(lim.GetGainReductionDb(), -2.0 - lim.GetEnvelopeDb(), 1e-9)
        << "deepest gain = ceiling / largest envelope";

    // Silence first so the meter's interpolation history and the envelope forget the loud block.
    lim.SetReleaseTime(0.0);
    Block silence(2, 256);
    lim.ProcessBlock(silence.Channels(), silence.Frames());
    Block quiet = Noise(2, 64, 0.001, 5);
    lim.ProcessBlock(quiet.Channels(), quiet.Frames());
    // With release 0 the envelope drops straight to the quiet level, about -60 dB, which is under
    // the ceiling, so no reduction is reported.
    EXPECT_EQ(lim.GetGainReductionDb(), 0.0);
    EXPECT_LT(lim.GetPeakDb(), -50.0);
}

TEST(LimiterTest, LookaheadIsCappedAtEightMsAndSizesTheUsedDelayLines)
{
    SimpleLimiter lim;
    lim.SetChannels(2);
    lim.SetSampleRate(44100);
    // The default look-ahead is 5 ms; 12 is cut down to 8.
    EXPECT_EQ(lim.GetLookahead(), 5.0);
    lim.SetLookahead(12.0);
    EXPECT_EQ(lim.GetLookahead(), 8.0);
    // 397 = ceil(44100 × 9 / 1000), one millisecond more than the look-ahead, and 353 = ceil(44100
    // × 8 / 1000).
    for (int i : {0, 1, 10}) {
        const SimpleDelay& d = lim.GetDelayLine(i);
        EXPECT_TRUE(d.IsReady()) << "line " << i;
        EXPECT_EQ(d.GetSampleRate(), 44100) << "line " << i;
        EXPECT_EQ(d.GetLength(), 397) << "line " << i << ": 9 ms";
        EXPECT_EQ(d.GetDelayTime(), 8.0) << "line " << i;
        EXPECT_EQ(d.GetDelaySamples(), 353) << "line " << i << ": ceil(352.8)";
    }
    for (int i = 2; i < 10; ++i) {
        EXPECT_FALSE(lim.GetDelayLine(i).IsReady()) << "line " << i << " is beyond the channel count";
    }

    lim.SetLookahead(-4.0);
    EXPECT_EQ(lim.GetLookahead(), 0.0) << "a negative look-ahead would give negative sizes";
    EXPECT_EQ(lim.GetDelayLine(0).GetDelaySamples(), 0);
    // With look-ahead 0 the line still holds 1 ms: ceil(44.1) = 45.
    EXPECT_EQ(lim.GetDelayLine(0).GetLength(), 45);
}

TEST(LimiterTest, SettersStoreTheirValues)
{
    SimpleLimiter lim;
    EXPECT_EQ(lim.GetInputGain(), 1.0);
    EXPECT_EQ(lim.GetCeiling(), 1.0);
    EXPECT_EQ(lim.GetReleaseTime(), 500.0);
    EXPECT_EQ(lim.GetSampleRate(), 0);
    EXPECT_EQ(lim.GetChannels(), -1);

    lim.SetInputGain(6.0);
    // 6 dB as a factor is 10^(6/20) ≈ 1.995, and -20 dB is exactly 0.1.
    EXPECT_NEAR(lim.GetInputGain(), 1.9952623149688795, 1e-12);
    lim.SetCeiling(-20.0);
    EXPECT_NEAR(lim.GetCeiling(), 0.1, 1e-12);

    lim.SetSampleRate(1000);
    lim.StoreReleaseTime(100.0);
    EXPECT_EQ(lim.GetReleaseTime(), 100.0);
    EXPECT_EQ(lim.GetFollower().fallCoefficient, SixtyDbCoefficient(1000, 500.0))
        << "storing alone leaves the coefficients for the next set-up";
    // Setting the same rate again is enough to pick up the stored 100 ms.
    lim.SetSampleRate(1000);
    EXPECT_EQ(lim.GetFollower().fallCoefficient, SixtyDbCoefficient(1000, 100.0));
}

TEST(LimiterTest, WorksThroughTheBasePointer)
{
    std::unique_ptr<Limiter> lim = std::make_unique<SimpleLimiter>();
    lim->SetChannels(1);
    lim->SetSampleRate(44100);
    EXPECT_TRUE(lim->HasMeter());
    // The first Detect after set-up returns the input magnitude itself, reached through the
    // virtual call.
    EXPECT_EQ(lim->Detect(0.5), 0.5);
    // Destroying through the base releases the meter (the leak checker in the asan build watches it).
}

} // namespace brelvo
