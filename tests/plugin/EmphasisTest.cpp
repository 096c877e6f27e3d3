// The pre-emphasis and de-emphasis bands: their set-up, their places around the chain, the skip at
// exactly 0 dB, the two links, and the pair's flat response with the gain link on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "PluginRig.h"
#include "dsp/band/FilterBandKinds.h"
#include "plugin/ParamMath.h"

namespace brelvo {
namespace {

using test::HostRecorder;
using test::PageRecorder;
using test::PluginRig;
using test::RigOptions;
using test::Sine;

constexpr int kHighShelf = 13;
constexpr double kLinkTolerance = 1e-9;

using Block = std::vector<std::vector<double>>;

double DesignValue(const FilterBand& band, int channel, int paramId)
{
    const Dsp::Filter& design = band.GetDesign(FilterBand::MainSet, kHighShelf, channel);
    return design.getParam(design.indexOfParamId(paramId));
}

TEST(Emphasis, BothBandsAreHighShelvesWithTheirParametersAndFollowEveryReset)
{
    PluginRig rig({.sampleRate = 44100.9});
    const BrelvoZilk& p = rig.plugin;
    for (const FilterBand* band : {&p.PreEmphasisBand(), &p.DeEmphasisBand()}) {
        EXPECT_EQ(band->GetType(), kHighShelf);
        EXPECT_EQ(band->GetSlope(), 0.7);
        EXPECT_EQ(band->GetFrequency(), 3500);
        EXPECT_EQ(band->GetGain(), 0.0);
        EXPECT_EQ(band->GetChannels(), 2);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(DesignValue(*band, c, Dsp::ParamId::SampleRate), 176400) << "4 x the whole rate";
            EXPECT_EQ(DesignValue(*band, c, Dsp::ParamId::Frequency), 3500);
            EXPECT_EQ(DesignValue(*band, c, Dsp::ParamId::ShelfSlope), 0.7);
        }
    }

    // Values stored without a change reach the bands with the next reset, which keeps kind and slope.
    rig.Store(kPreEmphasisFreq, 2500.9);
    rig.Store(kPreEmphasisGain, 3);
    rig.Store(kDeEmphasisFreq, 14999.99);
    rig.Store(kDeEmphasisGain, -2.5);
    rig.Store(kOversampling, 1); // not pushed by a reset: the factor stays 4
    rig.host.SetSampleRateAndBlockSize(96000, 512);
    EXPECT_EQ(p.PreEmphasisBand().GetFrequency(), 2500) << "2500.9 Hz designs the shelf at 2500 Hz";
    EXPECT_EQ(p.PreEmphasisBand().GetGain(), 3.0);
    EXPECT_EQ(p.DeEmphasisBand().GetFrequency(), 14999);
    EXPECT_EQ(p.DeEmphasisBand().GetGain(), -2.5);
    for (const FilterBand* band : {&p.PreEmphasisBand(), &p.DeEmphasisBand()}) {
        EXPECT_EQ(band->GetType(), kHighShelf);
        EXPECT_EQ(band->GetSlope(), 0.7);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(DesignValue(*band, c, Dsp::ParamId::SampleRate), 384000);
    }
    EXPECT_EQ(DesignValue(p.PreEmphasisBand(), 1, Dsp::ParamId::Frequency), 2500);
    EXPECT_EQ(DesignValue(p.PreEmphasisBand(), 0, Dsp::ParamId::GainDb), 3.0);
}

TEST(Emphasis, ChangesReachTheBandsTruncatedToWholeHz)
{
    struct Row {
        const char* what;
        int index;
        double value;
        bool preBand;
        double expected; // frequency in Hz or gain in dB as the band holds it
    };
    const Row rows[] = {
        {"pre-emphasis frequency 2500.9 Hz", kPreEmphasisFreq, 2500.9, true, 2500},
        {"pre-emphasis frequency at its maximum", kPreEmphasisFreq, 15000, true, 15000},
        {"pre-emphasis gain -7.3 dB", kPreEmphasisGain, -7.3, true, -7.3},
        {"de-emphasis frequency 1000.999 Hz", kDeEmphasisFreq, 1000.999, false, 1000},
        {"de-emphasis gain +12 dB", kDeEmphasisGain, 12, false, 12},
    };
    for (const Row& row : rows) {
        PluginRig rig;
        rig.Set(kLinkEmphasis, 0);
        rig.host.SetParamValueFromHost(row.index, row.value);
        const FilterBand& band = row.preBand ? rig.plugin.PreEmphasisBand() : rig.plugin.DeEmphasisBand();
        const bool frequency = row.index == kPreEmphasisFreq || row.index == kDeEmphasisFreq;
        EXPECT_EQ(frequency ? band.GetFrequency() : band.GetGain(), row.expected) << row.what;
        for (int c = 0; c < 2; ++c) {
            const int id = frequency ? Dsp::ParamId::Frequency : Dsp::ParamId::GainDb;
            EXPECT_EQ(DesignValue(band, c, id), row.expected) << row.what << ", channel " << c;
        }
        EXPECT_EQ(rig.plugin.Snapshot().Load(row.index), row.value) << row.what;
    }
}

// While the instance processes, a change reaches a band's settings at the start of the next block and
// its designs when the band next filters; a skipped band keeps what it is given until it runs again.
TEST(Emphasis, WhileProcessingTheBandsTakeTheirValuesOnTheAudioThread)
{
    PluginRig rig;
    const FilterBand& pre = rig.plugin.PreEmphasisBand();
    rig.Set(kPreEmphasisGain, 6);
    Block block(2, std::vector<double>(64, 0.1));
    rig.Process(block);

    std::thread([&] { rig.host.SetParamValueFromHost(kPreEmphasisFreq, 5000); }).join();
    EXPECT_EQ(pre.GetFrequency(), 3500) << "nothing changes the band outside the audio thread";
    EXPECT_EQ(DesignValue(pre, 0, Dsp::ParamId::Frequency), 3500);
    rig.Process(block);
    EXPECT_EQ(pre.GetFrequency(), 5000);
    EXPECT_EQ(DesignValue(pre, 0, Dsp::ParamId::Frequency), 5000);

    rig.Set(kPreEmphasisGain, 0);
    // The band runs on until its glide to 0 dB has ended.
    for (int frames = 0; frames < FilterBandKinds::kTransitionLength; frames += 64)
        rig.Process(block);
    rig.host.SetParamValueFromHost(kPreEmphasisFreq, 7000);
    rig.Process(block);
    EXPECT_EQ(pre.GetFrequency(), 7000);
    EXPECT_EQ(DesignValue(pre, 0, Dsp::ParamId::Frequency), 5000) << "skipped: the design waits";
    rig.Set(kPreEmphasisGain, 3);
    rig.Process(block);
    EXPECT_EQ(DesignValue(pre, 0, Dsp::ParamId::Frequency), 7000) << "running again: the band catches up";
    EXPECT_EQ(DesignValue(pre, 1, Dsp::ParamId::GainDb), 3.0);
}

// A stand-alone band set up the way the instance sets up its emphasis bands, whose reset restarts them
// at the processing rate.
std::unique_ptr<FilterBand> Shelf(int rate, int hz, double dB)
{
    auto band = std::make_unique<FilterBand>();
    band->SetType(kHighShelf);
    band->SetSlope(0.7);
    band->Restart(rate);
    band->SetFrequency(hz);
    band->SetGain(dB);
    return band;
}

Block Noise(unsigned seed)
{
    Block x(2, std::vector<double>(512));
    std::srand(seed);
    for (auto& channel : x)
        for (double& v : channel)
            v = 0.8 * (std::rand() / static_cast<double>(RAND_MAX) - 0.5);
    return x;
}

void Filter(FilterBand& band, Block& x)
{
    double* channels[] = {x[0].data(), x[1].data()};
    band.Process(channels, static_cast<int>(x[0].size()));
}

// Each band against the per-channel chain of an instance whose bands both stay at 0 dB and a
// stand-alone band: the pre-emphasis band runs before the chain, the de-emphasis band after it; at
// exactly 0 dB a band is skipped once its glide there has ended and sees no audio, and with its gain
// back it continues from the state of the last block it filtered. Without oversampling, so the chain
// runs on the blocks themselves.
TEST(Emphasis, TheBandsFrameTheChainAndAreSkippedAtExactly0dB)
{
    for (const bool pre : {true, false}) {
        const char* what = pre ? "pre-emphasis" : "de-emphasis";
        const int gainParam = pre ? kPreEmphasisGain : kDeEmphasisGain;
        const auto makeRig = [&] {
            std::srand(21); // the same component tolerances in both instances
            auto rig = std::make_unique<PluginRig>();
            rig->Set(kOversampling, 0);
            rig->Set(kLinkEmphasis, 0);
            return rig;
        };
        const auto withBand = makeRig();
        const auto chainOnly = makeRig();
        const auto shelf = Shelf(48000, 3500, 6);
        withBand->Set(gainParam, 6);

        const auto expected = [&](Block x) {
            if (pre)
                Filter(*shelf, x);
            chainOnly->Process(x);
            if (!pre)
                Filter(*shelf, x);
            return x;
        };
        Block x = Noise(1);
        Block y = x;
        withBand->Process(y);
        EXPECT_EQ(y, expected(x)) << what << " at +6 dB";

        // To 0 dB: the band glides there like the stand-alone one, then is skipped.
        withBand->Set(gainParam, 0);
        shelf->SetGain(0);
        for (unsigned seed : {4u, 5u}) { // the glide's 1024 frames
            x = y = Noise(seed);
            withBand->Process(y);
            EXPECT_EQ(y, expected(x)) << what << " gliding to 0 dB";
        }
        x = y = Noise(2);
        withBand->Process(y);
        chainOnly->Process(x);
        EXPECT_EQ(y, x) << what << " at 0 dB: the chain alone";

        withBand->Set(gainParam, 6);
        shelf->SetGain(6); // the instance gives its band the gain again
        x = y = Noise(3);
        withBand->Process(y);
        EXPECT_EQ(y, expected(x)) << what << " back at +6 dB continues from the first block";
    }
}

TEST(Emphasis, TheGainLinkNegatesThePreEmphasisGainFromAnySource)
{
    for (const int source : {kSourceHost, kSourceRestore, kSourceEditor, kSourceInit}) {
        PluginRig rig;
        HostRecorder host;
        rig.plugin.SetHostCallbacks(&host);
        rig.plugin.GetParam(kPreEmphasisGain).Set(4);
        rig.plugin.ApplyParamChange(kPreEmphasisGain, source, -1);
        const double de = rig.plugin.GetParam(kDeEmphasisGain).Value();
        EXPECT_NEAR(de, -4, kLinkTolerance) << "source " << source;
        EXPECT_EQ(rig.plugin.DeEmphasisBand().GetGain(), de) << "source " << source;
        EXPECT_EQ(rig.plugin.PreEmphasisBand().GetGain(), 4.0);
        EXPECT_NE(rig.plugin.Snapshot().Load(kPreEmphasisGain), 0.0) << "both bands run";
        EXPECT_NE(rig.plugin.Snapshot().Load(kDeEmphasisGain), 0.0) << "both bands run";
        ASSERT_EQ(host.changes.size(), 1u) << "source " << source;
        EXPECT_EQ(host.changes[0].first, kDeEmphasisGain);
        EXPECT_NEAR(host.changes[0].second, 11.0 / 30.0, 1e-12);
    }
}

TEST(Emphasis, BackToExactly0dBTheLinkedDeEmphasisGainIsExactly0dBToo)
{
    PluginRig rig;
    rig.Set(kPreEmphasisGain, 4);
    rig.Set(kPreEmphasisGain, 0);
    EXPECT_EQ(rig.plugin.GetParam(kDeEmphasisGain).Value(), 0.0);
    EXPECT_EQ(rig.plugin.Snapshot().Load(kPreEmphasisGain), 0.0) << "the pre-emphasis band is skipped";
    EXPECT_EQ(rig.plugin.Snapshot().Load(kDeEmphasisGain), 0.0) << "and the de-emphasis band as well";
}

class EmphasisLinks : public test::RecordedRig {
protected:
    double Value(int index) const { return rig.plugin.GetParam(index).Value(); }
    // A change from the page, which sends normalised values.
    void FromEditor(int index, double value)
    {
        Param& p = rig.plugin.GetParam(index);
        p.SetNormalised(p.ToNormalised(value));
        rig.plugin.ApplyParamChange(index, kSourceEditor, -1);
    }
};

TEST_F(EmphasisLinks, APageChangeOfThePreEmphasisFrequencyMovesTheDeEmphasisFrequency)
{
    FromEditor(kPreEmphasisFreq, 6000);
    EXPECT_NEAR(Value(kDeEmphasisFreq), 6000, kLinkTolerance);
    EXPECT_EQ(rig.plugin.DeEmphasisBand().GetFrequency(), WholeHz(Value(kDeEmphasisFreq)));
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].first, kDeEmphasisFreq);
    EXPECT_EQ(host.changes[0].second, rig.plugin.GetParam(kPreEmphasisFreq).Normalised());
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_TRUE(page.scripts[0].starts_with("SPVFD(21, ")) << page.scripts[0];
    EXPECT_EQ(Value(kPreEmphasisGain), 0.0) << "the gain stays";
}

// A whole frequency can come back from its normalised position a hair below itself; truncation then
// designs the linked shelf 1 Hz lower.
TEST_F(EmphasisLinks, TheLinkedFrequencyIsTruncatedAfterTheRoundTrip)
{
    const Param& freq = rig.plugin.GetParam(kPreEmphasisFreq);
    int hz = 1000;
    while (hz <= 15000 && freq.FromNormalised(freq.ToNormalised(hz)) >= hz)
        ++hz;
    ASSERT_LE(hz, 15000) << "some whole frequency comes back below itself";
    FromEditor(kPreEmphasisFreq, hz);
    EXPECT_EQ(rig.plugin.PreEmphasisBand().GetFrequency(), WholeHz(Value(kPreEmphasisFreq)));
    EXPECT_LT(Value(kDeEmphasisFreq), hz);
    EXPECT_EQ(rig.plugin.DeEmphasisBand().GetFrequency(), hz - 1);
}

TEST_F(EmphasisLinks, TheFrequencyLinkIgnoresHostAndRestoreChangesAndTheSwitchOff)
{
    rig.Set(kPreEmphasisFreq, 6000);
    rig.plugin.GetParam(kPreEmphasisFreq).Set(7000);
    rig.plugin.ApplyParamChange(kPreEmphasisFreq, kSourceRestore, -1);
    rig.plugin.GetParam(kPreEmphasisFreq).Set(8000);
    rig.plugin.ApplyParamChange(kPreEmphasisFreq, kSourceInit, -1);
    FromEditor(kLinkEmphasis, 0);
    FromEditor(kPreEmphasisFreq, 9000);
    EXPECT_EQ(Value(kDeEmphasisFreq), 3500.0);
    EXPECT_EQ(rig.plugin.DeEmphasisBand().GetFrequency(), 3500);
    EXPECT_EQ(rig.plugin.PreEmphasisBand().GetFrequency(), 9000);
    EXPECT_TRUE(host.changes.empty());
    EXPECT_TRUE(page.scripts.empty());
}

TEST_F(EmphasisLinks, AHostGainChangeQueuesThePageUpdateForTheIdleTick)
{
    rig.Set(kPreEmphasisGain, 4);
    EXPECT_TRUE(page.scripts.empty()) << "a host change may come on the audio thread";
    rig.plugin.SendQueuedParamValuesToPage();
    ASSERT_EQ(page.scripts.size(), 2u) << "the host's change and its link";
    EXPECT_TRUE(page.scripts[0].starts_with("SPVFD(20, 0.63333")) << page.scripts[0];
    EXPECT_TRUE(page.scripts[1].starts_with("SPVFD(22, 0.36666")) << page.scripts[1];

    FromEditor(kPreEmphasisGain, -3);
    ASSERT_EQ(page.scripts.size(), 3u) << "a page change updates the page at once";
    EXPECT_EQ(page.scripts[2], "SPVFD(22, 0.600000)");
}

TEST_F(EmphasisLinks, RunOneWayAndSwitchingOnAlignsNothing)
{
    FromEditor(kLinkEmphasis, 0);
    FromEditor(kPreEmphasisGain, 5);
    FromEditor(kPreEmphasisFreq, 5000);
    FromEditor(kLinkEmphasis, 1);
    EXPECT_EQ(Value(kDeEmphasisGain), 0.0) << "switching the link on aligns nothing";
    EXPECT_EQ(Value(kDeEmphasisFreq), 3500.0);
    FromEditor(kDeEmphasisGain, -9);
    FromEditor(kDeEmphasisFreq, 12000);
    EXPECT_EQ(Value(kPreEmphasisGain), 5.0) << "nothing runs backwards";
    EXPECT_NEAR(Value(kPreEmphasisFreq), 5000, kLinkTolerance);
    EXPECT_TRUE(host.changes.empty());
    FromEditor(kPreEmphasisGain, 5);
    EXPECT_NEAR(Value(kDeEmphasisGain), -5, kLinkTolerance) << "the next change aligns";
}

TEST(Emphasis, AMonoInstanceFiltersChannelZeroOnlyAndItsChannelOneDesignsStillFollow)
{
    const auto makeRig = [](int channels) {
        std::srand(5);
        auto rig = std::make_unique<PluginRig>(RigOptions{.channels = channels});
        rig->Set(kPreEmphasisGain, 6);
        return rig;
    };
    const auto mono = makeRig(1);
    const auto stereo = makeRig(2);
    EXPECT_EQ(mono->plugin.PreEmphasisBand().GetChannels(), 2) << "two until the first block counts one";

    std::vector<double> left = Sine(512, 5000, 48000, 0.5), right(512, 0.25);
    const std::vector<double> rightBefore = right;
    double* pointers[] = {left.data(), right.data()};
    mono->host.ProcessBlock(pointers, pointers, 512);
    Block reference{Sine(512, 5000, 48000, 0.5), std::vector<double>(512, 0.25)};
    stereo->Process(reference);

    for (const FilterBand* band : {&mono->plugin.PreEmphasisBand(), &mono->plugin.DeEmphasisBand()})
        EXPECT_EQ(band->GetChannels(), 1);
    EXPECT_EQ(right, rightBefore) << "channel 1 is neither filtered nor written";
    EXPECT_EQ(left, reference[0]) << "channel 0 as in a stereo instance";

    mono->host.SetParamValueFromHost(kPreEmphasisFreq, 8000);
    mono->host.SetParamValueFromHost(kDeEmphasisGain, 2);
    mono->host.ProcessBlock(pointers, pointers, 512); // bands apply their set-ups in their own Process
    EXPECT_EQ(DesignValue(mono->plugin.PreEmphasisBand(), 1, Dsp::ParamId::Frequency), 8000);
    EXPECT_EQ(DesignValue(mono->plugin.DeEmphasisBand(), 1, Dsp::ParamId::GainDb), 2.0);
}

// Amplitude of a sine of frequency hz in x[from..], by least squares.
double SineAmplitude(const std::vector<double>& x, std::size_t from, double hz, double rate)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (std::size_t i = from; i < x.size(); ++i) {
        const double s = std::sin(2 * M_PI * hz * double(i) / rate), c = std::cos(2 * M_PI * hz * double(i) / rate);
        ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    return std::hypot((xs * cc - xc * sc) / det, (xc * ss - xs * sc) / det);
}

// +6 dB of pre-emphasis, the gain link on, converters off and analog stages disabled, "Auto" at
// 48 kHz (4x): once the gain glide has settled, tones from 200 Hz to 20 kHz come out within 0.05 dB of
// their level, and the shelves at +6 and -6 dB cancel up to rounding: the output level is that of an
// instance without emphasis (with the same component tolerances). What remains of the 0.05 dB is the
// bypassed stages' DC blockers, largest at 200 Hz.
TEST(Emphasis, WithTheGainLinkTheChainIsFlatFrom200HzTo20kHz)
{
    constexpr double kRate = 48000, kAmplitude = 0.5;
    const auto makeRig = [](double preEmphasisGain) {
        std::srand(8);
        auto rig = std::make_unique<PluginRig>(RigOptions{.sampleRate = kRate, .channels = 1});
        for (int index : {kAdcEnabled, kDacEnabled, kInputEnabled, kOutputEnabled})
            rig->Set(index, 0);
        rig->Set(kPreEmphasisGain, preEmphasisGain);
        for (int b = 0; b < 16; ++b)
            rig->ProcessMono(std::vector<double>(512, 0.0)); // the glide settles
        return rig;
    };
    const auto emphasis = makeRig(6);
    const auto plain = makeRig(0);
    ASSERT_EQ(emphasis->plugin.OversamplingFactor(), 4);
    ASSERT_NEAR(emphasis->plugin.GetParam(kDeEmphasisGain).Value(), -6, kLinkTolerance);

    // Each tone runs for eight blocks; its level is taken over the last four.
    const auto level = [&](PluginRig& rig, double hz) {
        const std::vector<double> tone = Sine(8 * 512, hz, kRate, kAmplitude);
        std::vector<double> y;
        for (auto start = tone.begin(); start != tone.end(); start += 512) {
            const std::vector<double> out = rig.ProcessMono(std::vector<double>(start, start + 512));
            y.insert(y.end(), out.begin(), out.end());
        }
        return 20 * std::log10(SineAmplitude(y, 4 * 512, hz, kRate) / kAmplitude);
    };
    for (double hz = 200; hz <= 20000 * 1.0001; hz *= std::pow(10.0, 0.05)) {
        const double withEmphasis = level(*emphasis, hz);
        EXPECT_LT(std::abs(withEmphasis), 0.05) << hz << " Hz";
        EXPECT_NEAR(withEmphasis, level(*plain, hz), 1e-9) << hz << " Hz: the shelves cancel";
    }
}

} // namespace
} // namespace brelvo
