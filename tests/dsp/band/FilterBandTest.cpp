/*
 * Checks FilterBand against reference designs run on their own: a smoothed design of the same
 * kind, given its defaults and then the test's values, must give bit-identical samples to Process.
 * Set-ups reach the designs at once until a block has run or LeaveSetUpsToProcess is called; after
 * that they are recorded and applied by the next Process, which does not wait for the process-wide
 * band mutex. Each band holds a main, a detector and a complement set of 20 kinds for two
 * channels, and the tests follow the values through them in every mode.
 */
#include "dsp/band/FilterBand.h"

#include "filters/ButterworthDesigns.h"
#include "filters/RBJ.h"
#include "filters/SmoothedFilterDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brelvo {
namespace {

namespace ParamId = Dsp::ParamId;
// A one-channel direct form II design that glides its parameters; it is built with a step count,
// 1024 in this file.
template <class D>
using Smoothed = Dsp::SmoothedFilterDesign<D, 1, Dsp::DirectFormII>;

double Param(const Dsp::Filter& d, int id)
{
    return d.getParam(d.indexOfParamId(id));
}

// A slow sine plus a fast one; the phase moves both, so left (phase 0) and right (phase 1) differ.
std::vector<double> Signal(int n, double phase)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.03 * i + phase) + 0.3 * std::sin(1.7 * i + 2 * phase);
    return x;
}

// Two channels of test signal and the pointer array Process takes.
struct Stereo {
    explicit Stereo(int n) : left(Signal(n, 0.0)), right(Signal(n, 1.0)), frames(n) {}
    double* const* Channels() { return pointers; }
    std::vector<double> left, right;
    int frames;
    // Initialised after left and right, which are declared first, so the pointers see the built
    // vectors.
    double* pointers[2] = {left.data(), right.data()};
};

// A design as a reference: its defaults first, as the band gives them, then the final values.
template <class D>
std::vector<double> Filtered(std::vector<double> x, const std::vector<std::pair<int, double>>& values)
{
    Smoothed<D> design(1024);
    // Starting from the defaults copies where the band starts, so both glide the same path to the
    // final values.
    design.assignParams(design.collectDefaultParams());
    for (const auto& [id, value] : values)
        design.setParamById(id, value);
    double* p = x.data();
    design.filterBlock(static_cast<int>(x.size()), &p);
    return x;
}

// The emphasis filters' set-up.
void SetUpHighShelf(FilterBand& band, int rate, int hz, double dB)
{
    band.SetSampleRate(rate);
    band.SetType(13);
    band.SetSlope(0.7);
    band.SetFrequency(hz);
    band.SetGain(dB);
}

// The values SetUpHighShelf(band, 48000, 3500, 6) gives, in the reference design's terms.
const std::vector<std::pair<int, double>> kShelf = {
    {ParamId::SampleRate, 48000}, {ParamId::Frequency, 3500}, {ParamId::GainDb, 6}, {ParamId::ShelfSlope, 0.7}};

TEST(FilterBandTest, NewBandFiltersWithTheBandShelfAtItsDefaults)
{
    FilterBand band;
    EXPECT_EQ(band.GetType(), 10);
    EXPECT_EQ(band.GetFrequency(), 1000);
    EXPECT_EQ(band.GetGain(), 0.0);
    EXPECT_EQ(band.GetSlope(), 0.707);
    Stereo s(2048);
    const Stereo input(2048);
    // The getters report 1000 Hz and 0 dB, yet the expected output is the band-shelf design run at
    // its own defaults with no values set.
    band.Process(s.Channels(), s.frames);
    EXPECT_EQ(s.left, Filtered<Dsp::RBJ::Design::BandShelf>(input.left, {})) << "44100 Hz, 2000 Hz, -6 dB, 1 octave";
    EXPECT_EQ(s.right, Filtered<Dsp::RBJ::Design::BandShelf>(input.right, {}));
}

TEST(FilterBandTest, SetUpCallsMakeItTheHighShelf)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 6);
    for (int c = 0; c < 2; ++c) {
        const Dsp::Filter& d = band.GetDesign(FilterBand::MainSet, 13, c);
        EXPECT_EQ(d.getParams(), (Dsp::ParamSet{48000, 3500, 6, 0.7})) << "channel " << c;
    }
    Stereo s(3000);
    const Stereo input(3000);
    band.Process(s.Channels(), s.frames);
    EXPECT_EQ(s.left, Filtered<Dsp::RBJ::Design::HighShelf>(input.left, kShelf)) << "glides from the defaults";
    EXPECT_EQ(s.right, Filtered<Dsp::RBJ::Design::HighShelf>(input.right, kShelf));

    // With the response switch off, GetMagnitude returns exactly 1 whatever the frequency.
    EXPECT_EQ(band.GetMagnitude(20000, false), 1.0) << "response switch off";
    band.SetResponseEnabled(true);
    EXPECT_NEAR(20 * std::log10(band.GetMagnitude(23000, false)), 6.0, 0.2) << "shelf top";
    EXPECT_NEAR(20 * std::log10(band.GetMagnitude(20, false)), 0.0, 0.01) << "below the shelf";
    // GetMagnitude takes hertz; the design's getResponse takes the frequency as a fraction of the
    // rate.
    const double f = 5000.0 / 48000;
    EXPECT_EQ(band.GetMagnitude(5000, false), std::abs(band.GetDesign(FilterBand::MainSet, 13, 0).getResponse(f)));
    // The detector's magnitude is the reciprocal of the detector design's response.
    EXPECT_EQ(band.GetMagnitude(5000, true),
              1 / std::abs(band.GetDesign(FilterBand::DetectorSet, 13, 0).getResponse(f)));
}

// The emphasis pair: a shelf at +g followed by one at -g gives the signal back once both glides
// are over (their responses are exact inverses; the denormal guards add about 1e-8).
TEST(FilterBandTest, OppositeShelvesCancel)
{
    for (double dB : {4.0, 6.0, 15.0}) {
        FilterBand pre;
        FilterBand de;
        SetUpHighShelf(pre, 192000, 3500, dB);
        SetUpHighShelf(de, 192000, 3500, -dB);
        Stereo s(8192);
        const Stereo input(8192);
        pre.Process(s.Channels(), s.frames);
        de.Process(s.Channels(), s.frames);
        // Only the second half is compared, after both glides have ended.
        for (int i = 4096; i < 8192; ++i) {
            ASSERT_NEAR(s.left[i], input.left[i], 1e-6) << dB << " dB at " << i;
            ASSERT_NEAR(s.right[i], input.right[i], 1e-6) << dB << " dB at " << i;
        }
    }
}

TEST(FilterBandTest, BypassStillAppliesPendingValues)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 6);
    Stereo warmUp(256);
    // Running a block makes later set-ups wait for the next Process.
    band.Process(warmUp.Channels(), warmUp.frames);

    // Once blocks run, a set-up waits for the next block.
    band.SetFrequency(5000);
    EXPECT_EQ(band.GetFrequency(), 5000);
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 0), ParamId::Frequency), 3500);
    band.SetBypass(true);
    Stereo s(256);
    const Stereo input(256);
    // Bypass leaves the samples untouched but still brings the recorded 5000 Hz into both
    // channels' designs.
    band.Process(s.Channels(), s.frames);
    EXPECT_EQ(s.left, input.left);
    EXPECT_EQ(s.right, input.right);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, c), ParamId::Frequency), 5000);

    // The modes' updates are always left to Process.
    FilterBand fresh;
    fresh.SetBypass(true);
    fresh.SetDynamicGainMode(true);
    // Before any Process the detector design still has its own 2000 Hz; Process(nullptr, 0) runs
    // no frames and only applies updates.
    EXPECT_EQ(Param(fresh.GetDesign(FilterBand::DetectorSet, 4, 1), ParamId::Frequency), 2000) << "own default";
    fresh.Process(nullptr, 0);
    for (int k = 0; k < 20; ++k) {
        // After Process every detector kind follows the band's 1000 Hz, while the complement
        // designs keep 2000 because complement mode is off.
        EXPECT_EQ(Param(fresh.GetDesign(FilterBand::DetectorSet, k, 1), ParamId::Frequency), 1000) << "kind " << k;
        EXPECT_EQ(Param(fresh.GetDesign(FilterBand::ComplementSet, k, 1), ParamId::Frequency), 2000)
            << "complement mode off, kind " << k;
    }
}

TEST(FilterBandTest, OwnerCanLeaveSetUpsToProcessBeforeTheFirstBlock)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 6);
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 0), ParamId::Frequency), 3500) << "at once until told";
    band.LeaveSetUpsToProcess();
    band.SetFrequency(5000);
    band.SetGain(-3);
    band.SetFrequency(6000); // recorded twice, applied once with the last value
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 1), ParamId::Frequency), 3500);
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 1), ParamId::GainDb), 6);
    band.Process(nullptr, 0);
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 1), ParamId::Frequency), 6000);
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 1), ParamId::GainDb), -3);
}

// 3 sets times 20 kinds times 2 channels gives 120 parameter sets, in that order.
std::vector<Dsp::ParamSet> AllParams(const FilterBand& band)
{
    std::vector<Dsp::ParamSet> all;
    for (int set = 0; set < 3; ++set)
        for (int k = 0; k < 20; ++k)
            for (int c = 0; c < 2; ++c)
                all.push_back(band.GetDesign(set, k, c).getParams());
    return all;
}

TEST(FilterBandTest, SetTypeGivesOrdersOnlyToButterworthPassKinds)
{
    FilterBand band;
    const auto before = AllParams(band);
    band.SetType(13);
    EXPECT_EQ(band.GetType(), 13);
    EXPECT_EQ(AllParams(band), before) << "kind 13 is only stored";

    band.SetType(2);
    const auto after = AllParams(band);
    int changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i)
        changed += after[i] != before[i];
    // Kind 2 sets the Order of its design in each of the 3 sets for both channels, so 6 of the 120
    // sets change.
    EXPECT_EQ(changed, 6);
    for (int set = 0; set < 3; ++set)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(Param(band.GetDesign(set, 2, c), ParamId::Order), 2) << "set " << set << " channel " << c;

    // Kinds outside 0 to 19 are ignored and the kind stays 2.
    for (int bad : {-1, 20, 1000}) {
        band.SetType(bad);
        EXPECT_EQ(band.GetType(), 2) << "kind " << bad << " is outside the band's designs";
    }
}

// Per kind: the main and complement designs (name, maximum order or 0), the order SetType gives,
// and whether the kind has a gain and a Q or slope.
struct KindRow {
    int kind;
    const char* main;
    int mainMaxOrder;
    const char* complement;
    int complementMaxOrder;
    int order;
    bool hasGain;
    bool hasSlope;
};

const KindRow kKinds[] = {
    {0, "RBJ Low Pass", 0, "RBJ High Pass", 0, 0, false, true},
    {1, "Butterworth Low Pass", 1, "Butterworth High Pass", 1, 1, false, false},
    {2, "Butterworth Low Pass", 2, "Butterworth High Pass", 2, 2, false, false},
    {3, "Butterworth Low Pass", 3, "Butterworth High Pass", 3, 3, false, false},
    {4, "Butterworth Low Pass", 4, "Butterworth High Pass", 4, 4, false, false},
    {5, "RBJ High Pass", 0, "RBJ Low Pass", 0, 0, false, true},
    {6, "Butterworth High Pass", 1, "Butterworth Low Pass", 1, 1, false, false},
    {7, "Butterworth High Pass", 2, "Butterworth Low Pass", 2, 2, false, false},
    {8, "Butterworth High Pass", 3, "Butterworth Low Pass", 3, 3, false, false},
    {9, "Butterworth High Pass", 4, "Butterworth Low Pass", 4, 4, false, false},
    {10, "RBJ Band Shelf", 0, "RBJ Band Pass 2", 0, 0, true, true},
    {11, "RBJ Low Shelf", 0, "RBJ Low Pass", 0, 0, true, true},
    {12, "Butterworth Low Shelf", 2, "Butterworth Low Pass", 2, 0, true, false},
    {13, "RBJ High Shelf", 0, "RBJ High Pass", 0, 0, true, true},
    {14, "Butterworth High Shelf", 2, "Butterworth High Pass", 2, 0, true, false},
    {15, "RBJ Band Pass 2", 0, "RBJ Band Stop", 0, 0, false, true},
    {16, "RBJ Band Stop", 0, "RBJ Band Pass 2", 0, 0, false, true},
    {17, "Butterworth Low Pass", 8, "Butterworth High Pass", 8, 8, false, false},
    {18, "Butterworth High Pass", 8, "Butterworth Low Pass", 8, 8, false, false},
    {19, "RBJ All Pass", 0, "RBJ All Pass", 0, 0, false, true},
};

// 0 for designs without an Order parameter, otherwise the top of that parameter's range.
int MaxOrder(const Dsp::Filter& d)
{
    const int i = d.indexOfParamId(ParamId::Order);
    return i < 0 ? 0 : static_cast<int>(d.describeParam(i).rangeHigh);
}

TEST(FilterBandTest, KindTable)
{
    FilterBand band;
    // Gain and slope are set before the loop, so each kind shows whether it keeps them or reports
    // kNoValue.
    band.SetGain(-3);
    band.SetSlope(0.5);
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE("kind " + std::to_string(row.kind));
        for (int c = 0; c < 2; ++c) {
            for (int set : {FilterBand::MainSet, FilterBand::DetectorSet}) {
                EXPECT_EQ(band.GetDesign(set, row.kind, c).getDesignName(), row.main);
                EXPECT_EQ(MaxOrder(band.GetDesign(set, row.kind, c)), row.mainMaxOrder);
            }
            EXPECT_EQ(band.GetDesign(FilterBand::ComplementSet, row.kind, c).getDesignName(), row.complement);
            EXPECT_EQ(MaxOrder(band.GetDesign(FilterBand::ComplementSet, row.kind, c)), row.complementMaxOrder);
        }
        band.SetType(row.kind);
        // Kinds 12 and 14 have an Order parameter but no order in the table, so SetType leaves it
        // at 1.
        const int expectedOrder = row.order > 0 ? row.order : 1;
        if (row.mainMaxOrder > 0) {
            EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, row.kind, 1), ParamId::Order), expectedOrder);
            EXPECT_EQ(Param(band.GetDesign(FilterBand::ComplementSet, row.kind, 1), ParamId::Order), expectedOrder);
        }
        EXPECT_EQ(band.GetGain(), row.hasGain ? -3 : FilterBand::kNoValue);
        EXPECT_EQ(band.GetSlope(), row.hasSlope ? 0.5 : FilterBand::kNoValue);
    }
}

TEST(FilterBandTest, SlopeBecomesQBandwidthOrShelfSlope)
{
    // The denominator is 2 * Q * Q: slope 1 tripled gives Q 3 and 18; slope 2 gives Q 6 and 72,
    // and tripled again Q 18 and 648.
    const double narrow = std::log2(1 + 1.0 / 18 + std::sqrt(1.0 / 18));
    FilterBand band;
    band.SetSlope(1.0);
    const auto main = [&](int k) -> const Dsp::Filter& { return band.GetDesign(FilterBand::MainSet, k, 1); };
    EXPECT_NEAR(Param(main(15), ParamId::BandwidthOctaves), 0.3688, 5e-5) << "band pass: Q tripled";
    EXPECT_NEAR(Param(main(15), ParamId::BandwidthOctaves), narrow, 1e-12);
    EXPECT_NEAR(Param(main(10), ParamId::BandwidthOctaves), 1.1422, 5e-5) << "not the textbook 1.3885";
    EXPECT_NEAR(Param(main(16), ParamId::BandwidthOctaves), 1.1422, 5e-5);
    // The RBJ low pass takes the slope as its Q unchanged; the high shelf takes it as its shelf
    // slope.
    EXPECT_EQ(Param(main(0), ParamId::Q), 1.0);
    EXPECT_EQ(Param(main(13), ParamId::ShelfSlope), 1.0);
    EXPECT_EQ(Param(band.GetDesign(FilterBand::DetectorSet, 13, 1), ParamId::ShelfSlope), 1.0) << "own default";

    // The complement designs read what the main design's step left behind.
    band.SetComplementMode(true);
    band.SetSlope(2.0);
    // Complement mode and the new slope reach the complement designs only through Process.
    band.Process(nullptr, 0);
    const auto other = [&](int k) -> const Dsp::Filter& { return band.GetDesign(FilterBand::ComplementSet, k, 0); };
    const double q6 = std::log2(1 + 1.0 / 72 + std::sqrt(1.0 / 72));
    const double q18 = std::log2(1 + 1.0 / 648 + std::sqrt(1.0 / 648));
    EXPECT_NEAR(Param(other(10), ParamId::BandwidthOctaves), q6, 1e-12) << "shelf's q, tripled by the band pass";
    EXPECT_NEAR(Param(other(15), ParamId::BandwidthOctaves), q6, 1e-12) << "band pass's tripled q";
    EXPECT_NEAR(Param(other(16), ParamId::BandwidthOctaves), q6, 1e-12) << "band stop's q, tripled";
    // Kind 15's complement must not be tripled a second time, which would give Q 18.
    EXPECT_NE(Param(other(15), ParamId::BandwidthOctaves), q18);
    EXPECT_EQ(Param(other(11), ParamId::Q), 2.0) << "low shelf's slope as the low pass's Q";
    EXPECT_EQ(Param(band.GetDesign(FilterBand::DetectorSet, 13, 0), ParamId::ShelfSlope), 2.0)
        << "the detector's shelf follows in complement mode";
}

TEST(FilterBandTest, OneChannelFiltersOnlyChannelZero)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 6);
    band.SetChannels(1);
    Stereo s(1500);
    const Stereo input(1500);
    band.Process(s.Channels(), s.frames);
    EXPECT_EQ(s.left, Filtered<Dsp::RBJ::Design::HighShelf>(input.left, kShelf));
    EXPECT_EQ(s.right, input.right);

    band.SetGain(-4);
    // Channel 1 is not filtered, but its designs still take the new gain.
    band.Process(nullptr, 0);
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 1), ParamId::GainDb), -4) << "channel 1 still follows";
}

// Mid/side: which signal runs through the band, and how the channels are put back together.
TEST(FilterBandTest, MidSideFiltersOneOfTheTwoSignals)
{
    // Kind 0 is the RBJ low pass and its complement the RBJ high pass; Q 0.707 is the band's
    // default slope.
    const std::vector<std::pair<int, double>> lowPass = {
        {ParamId::SampleRate, 48000}, {ParamId::Frequency, 2000}, {ParamId::Q, 0.707}};
    struct Row {
        int mode;
        bool complement;
        const char* why;
    };
    for (const Row& row :
         {Row{1, false, "mid filtered"}, Row{2, false, "side filtered"}, Row{1, true, "mid, complement copied to both"},
          Row{2, true, "side, complement copied to both"}}) {
        FilterBand band;
        band.SetSampleRate(48000);
        band.SetType(0);
        band.SetFrequency(2000);
        band.SetComplementMode(row.complement);
        band.SetMidSideMode(row.mode);
        Stereo s(2000);
        band.Process(s.Channels(), s.frames);

        const Stereo input(2000);
        std::vector<double> mid(2000), side(2000);
        for (int i = 0; i < 2000; ++i) {
            mid[i] = (input.left[i] + input.right[i]) * 0.5;
            side[i] = (input.left[i] - input.right[i]) * 0.5;
        }
        // Mode 1 filters mid = (L + R) / 2 and mode 2 filters side = (L - R) / 2; L is mid + side
        // and R is mid - side.
        std::vector<double>& filtered = row.mode == 1 ? mid : side;
        filtered = row.complement ? Filtered<Dsp::RBJ::Design::HighPass>(filtered, lowPass)
                                  : Filtered<Dsp::RBJ::Design::LowPass>(filtered, lowPass);
        for (int i = 0; i < 2000; ++i) {
            // In complement mode both channels receive the complement-filtered signal instead of a
            // rebuilt pair.
            const double l = row.complement ? filtered[i] : mid[i] + side[i];
            const double r = row.complement ? filtered[i] : mid[i] - side[i];
            ASSERT_EQ(s.left[i], l) << row.why << " at " << i;
            ASSERT_EQ(s.right[i], r) << row.why << " at " << i;
        }
    }
}

TEST(FilterBandTest, MidSideAroundAPassThroughMidIsTheIdentity)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 0.0); // a 0 dB shelf passes the signal once its glide is over
    std::vector<double> silence[2] = {std::vector<double>(2048), std::vector<double>(2048)};
    double* quiet[2] = {silence[0].data(), silence[1].data()};
    // 2048 silent frames let the glide finish before mid/side is switched on, so output should
    // equal input within 1e-7.
    band.Process(quiet, 2048);
    band.SetMidSideMode(1);
    Stereo s(4096);
    const Stereo input(4096);
    band.Process(s.Channels(), s.frames);
    for (int i = 0; i < 4096; ++i) {
        ASSERT_NEAR(s.left[i], input.left[i], 1e-7) << i;
        ASSERT_NEAR(s.right[i], input.right[i], 1e-7) << i;
    }
}

TEST(FilterBandTest, SaturationIsASoftTanhAfterTheFilter)
{
    for (double drive : {1.0, 2.0, 0.5}) {
        FilterBand saturated;
        FilterBand plain;
        for (FilterBand* band : {&saturated, &plain})
            SetUpHighShelf(*band, 48000, 3500, 12);
        saturated.SetSaturation(true);
        saturated.SetSaturationDrive(drive);
        Stereo a(1000);
        Stereo b(1000);
        saturated.Process(a.Channels(), a.frames);
        plain.Process(b.Channels(), b.frames);
        for (int i = 0; i < 1000; ++i) {
            // Exact equality expects the same operations in this order: scale by 0.125893 and the
            // drive, tanh, then divide both back out; drive 0.5 is included.
            ASSERT_EQ(a.left[i], std::tanh(b.left[i] * 0.125893 * drive) / drive / 0.125893) << drive << " " << i;
            ASSERT_EQ(a.right[i], std::tanh(b.right[i] * 0.125893 * drive) / drive / 0.125893) << drive << " " << i;
        }
    }
}

TEST(FilterBandTest, SaturationMapsOneToPoint99475)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 0.0);
    band.SetSaturation(true);
    band.SetChannels(1);
    std::vector<double> x(2048, 0.0);
    // The single 1.0 comes at the end, after 2047 silent frames.
    x[2047] = 1.0;
    double* p = x.data();
    band.Process(&p, 2048);
    EXPECT_NEAR(x[2047], 0.99475, 5e-6) << "a 0 dB shelf passes 1.0 up to the denormal guard";
}

TEST(FilterBandTest, ChannelCountsOutsideTheStorageAreLimited)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 6);
    band.SetChannels(5);
    // A count of 5 is limited to the 2 channels the band stores, and -1 below to 0.
    EXPECT_EQ(band.GetChannels(), 2);
    band.SetSaturation(true);
    Stereo s(600);
    band.Process(s.Channels(), s.frames); // a third channel would be read past the array

    band.SetChannels(-1);
    EXPECT_EQ(band.GetChannels(), 0);
    Stereo t(600);
    const Stereo input(600);
    band.Process(t.Channels(), t.frames);
    EXPECT_EQ(t.left, input.left) << "no channel, nothing filtered";
}

TEST(FilterBandTest, MidSideWithOneChannelFiltersItAsMono)
{
    for (int mode : {1, 2}) {
        FilterBand band;
        SetUpHighShelf(band, 48000, 3500, 6);
        band.SetChannels(1);
        band.SetMidSideMode(mode);
        std::vector<double> x = Signal(1500, 0.0);
        // With one channel and mid/side on, the band must not read a second pointer.
        double* only[1] = {x.data()}; // no second channel to reach
        band.Process(only, 1500);
        EXPECT_EQ(x, Filtered<Dsp::RBJ::Design::HighShelf>(Signal(1500, 0.0), kShelf)) << "mode " << mode;
    }
}

TEST(FilterBandTest, DynamicGainOpensTheShelfWhenTheDetectorHearsLittle)
{
    // Per input: the selected shelf's gain after a few blocks, and why.
    struct Row {
        double step;
        double expectedGain;
        const char* why;
    };
    // The step is radians per sample: 50 Hz and 12000 Hz at 48000 Hz, below and above the 1000 Hz
    // shelf.
    for (const Row& row : {Row{2 * M_PI * 50 / 48000, 0.0, "low tone: the cut is released"},
                           Row{2 * M_PI * 12000 / 48000, -12.0, "high tone: the full cut"}}) {
        FilterBand band;
        SetUpHighShelf(band, 48000, 1000, -12);
        band.SetDynamicGainMode(true);
        std::vector<double> x(1024);
        std::vector<double> y(1024);
        double* p[2] = {x.data(), y.data()};
        for (int block = 0; block < 8; ++block) {
            for (int i = 0; i < 1024; ++i)
                x[i] = y[i] = 0.5 * std::sin(row.step * (block * 1024 + i));
            band.Process(p, 1024);
        }
        // Only the selected kind 13 moves: a low tone releases the cut to 0 dB, a high tone keeps
        // the full -12 dB.
        EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 0), ParamId::GainDb), row.expectedGain) << row.why;
        EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 11, 0), ParamId::GainDb), -12) << "other kinds keep it";
        // The detector's shelf gets the negated gain, +12 for a -12 dB band.
        EXPECT_EQ(Param(band.GetDesign(FilterBand::DetectorSet, 13, 1), ParamId::GainDb), 12) << "detector: -gain";
        for (double v : x)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(FilterBandTest, DynamicGainTakesLongBlocksInParts)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 1000, -12);
    band.SetDynamicGainMode(true);
    // More than twice kWorkFrames frames in one call.
    const int n = FilterBand::kWorkFrames * 2 + 100;
    std::vector<double> x = Signal(n, 0.0);
    // Both pointers share one buffer; with one channel only the first is processed.
    double* p[2] = {x.data(), x.data()};
    band.SetChannels(1);
    band.Process(p, n); // more frames than the detector's buffer holds
    for (double v : x)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(FilterBandTest, DriftRaisesValuesByTheDrawAndTheLevel)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 2000, 6);
    band.SetDriftMode(true);
    double drifted[2];
    for (int c = 0; c < 2; ++c) {
        const Dsp::Filter& d = band.GetDesign(FilterBand::MainSet, 13, c);
        drifted[c] = Param(d, ParamId::Frequency);
        EXPECT_GE(drifted[c], 2000);
        EXPECT_LT(drifted[c], 2100) << "at most 5 % of drift";
        // A draw of 2050 Hz gives a share of 0.025, so gain 6 * 1.025 = 6.15 and slope 0.7 * 1.025
        // = 0.7175.
        const double share = drifted[c] / 2000 - 1;
        EXPECT_NEAR(Param(d, ParamId::GainDb), 6 * (1 + share), 1e-12) << "the same draw scales the gain";
        EXPECT_NEAR(Param(d, ParamId::ShelfSlope), 0.7 * (1 + share), 1e-12);
    }
    Stereo loud(2048);
    band.Process(loud.Channels(), loud.frames);
    for (int c = 0; c < 2; ++c)
        EXPECT_GT(Param(band.GetDesign(FilterBand::MainSet, 13, c), ParamId::Frequency), drifted[c]) << c;

    band.SetDriftMode(false);
    band.Process(nullptr, 0);
    // Switching drift off brings the plain 2000 Hz back at the next Process.
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 1), ParamId::Frequency), 2000);
}

TEST(FilterBandTest, ProcessLeavesValuesPendingWhileAnotherBandHoldsTheMutex)
{
    FilterBand band;
    SetUpHighShelf(band, 48000, 3500, 6);
    // This block makes the following SetFrequency wait for a Process.
    band.Process(nullptr, 0);
    band.SetFrequency(8000);

    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::thread holder([&] {
        // The holder takes the band mutex before signalling, so Process below finds it taken.
        std::lock_guard<std::mutex> band(FilterBand::BandMutex());
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    Stereo s(128);
    band.Process(s.Channels(), s.frames); // must not wait
    // Process does not wait for the mutex, and the recorded 8000 Hz stays pending.
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 0), ParamId::Frequency), 3500);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    band.Process(s.Channels(), s.frames);
    // Once the mutex is free, the next Process applies the pending value.
    EXPECT_EQ(Param(band.GetDesign(FilterBand::MainSet, 13, 0), ParamId::Frequency), 8000);
}

TEST(FilterBandTest, SampleRateReachesEveryDesign)
{
    FilterBand band;
    band.SetSampleRate(96000);
    // Before any block the rate reaches all 120 designs at once; the first parameter is the sample
    // rate.
    for (const auto& params : AllParams(band))
        EXPECT_EQ(params[0], 96000);
}

// A restart while blocks run, so the rate and the frequency wait for the next block and are applied
// rate first: with a frequency at or above the old rate's Nyquist frequency each channel runs as a new
// shelf at the new rate from rest would; below it, or with a falling rate, the rate glides.
TEST(FilterBandTest, ARestartTakesARisingRateAtOnceOnlyWhereItsGlideWouldReachTheFrequency)
{
    struct Case {
        int from, to, hz;
        bool atOnce;
    };
    for (const Case& c : {Case{16000, 32000, 10084, true}, Case{16000, 32000, 7000, false},
                          Case{32000, 16000, 7200, false}}) {
        SCOPED_TRACE(testing::Message() << c.from << " Hz to " << c.to << " Hz at " << c.hz << " Hz");
        FilterBand band;
        // The starting frequency stays below 45 % of the old rate: 7200 Hz from 16000, 14400 Hz
        // from 32000, so min gives 7200, 7000 and 7200.
        SetUpHighShelf(band, c.from, std::min(c.hz, c.from * 45 / 100), 15);
        Stereo settle(4096);
        band.Process(settle.Channels(), settle.frames);

        band.Restart(c.to);
        band.SetFrequency(c.hz);
        Stereo s(2048);
        // The raw left input is kept to run through a new design as a reference.
        const std::vector<double> left = s.left;
        band.Process(s.Channels(), 1);
        const auto& design = dynamic_cast<const Smoothed<Dsp::RBJ::Design::HighShelf>&>(
            band.GetDesign(FilterBand::MainSet, 13, 0));
        // Old Nyquist at 16000 Hz is 8000, so 10084 Hz takes 32000 at once; 7000 Hz glides one
        // step of 1024, 16000 + 16000 / 1024 = 16015.625; the falling case glides too.
        EXPECT_EQ(design.getTransitionParams()[0], c.atOnce ? c.to : c.from + (c.to - c.from) / 1024.0);
        double* rest[] = {s.left.data() + 1, s.right.data() + 1};
        band.Process(rest, s.frames - 1);

        if (c.atOnce) {
            Dsp::FilterDesign<Dsp::RBJ::Design::HighShelf, 1, Dsp::DirectFormII> fresh;
            // Rate, frequency, gain and slope, then zeros for the remaining parameters.
            fresh.assignParams({static_cast<double>(c.to), static_cast<double>(c.hz), 15, 0.7, 0, 0, 0, 0});
            std::vector<double> expected = left;
            double* p = expected.data();
            fresh.filterBlock(s.frames, &p);
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(s.left[i], expected[i], 1e-12) << "sample " << i;
        }
        // Every case must keep its samples below 10 in size, gliding or not.
        for (const auto* channel : {&s.left, &s.right})
            for (double v : *channel)
                ASSERT_LT(std::abs(v), 10.0);
    }
}

} // namespace
} // namespace brelvo
