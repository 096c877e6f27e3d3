/*
 * Tests SmoothedFilterDesign, which wraps a design and, after the first application, moves its
 * parameters to a new target over a fixed number of samples, setting the design up again for every
 * sample. Position 1 (frequency for a shelf, order for Butterworth) takes its target at once; an
 * optional fade time instead crossfades from the old filter to a new one started from rest when
 * position 1 changes after the filter has run. The reference function models the glide on its own,
 * and outputs are compared with it sample by sample across block splits, restarts and rate
 * changes. Other tests cover float against double, channels, pairs, clearState and empty blocks.
 */
#include "filters/SmoothedFilterDesign.h"
#include "filters/ButterworthDesigns.h"
#include "filters/RBJ.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace Dsp;

// Transition length passed to every filter built here: a glide takes 1024 samples.
constexpr int kLength = 1024;

using HighShelf = SmoothedFilterDesign<RBJ::Design::HighShelf, 1, DirectFormII>;
using ButterLowPass = SmoothedFilterDesign<Butterworth::Design::LowPass<4>, 1, DirectFormII>;

// shelfA is a 0 dB shelf at 44100 Hz and shelfB a 12 dB shelf at 48000 Hz with slope 0.5; the last
// four slots are unused by the shelf.
const ParamSet shelfA{44100, 1000, 0, 1, 0, 0, 0, 0};
const ParamSet shelfB{48000, 3000, 12, 0.5, 0, 0, 0, 0};

// A deterministic test input: a slow and a fast sine, peak at most 0.8, where the phase shifts the
// two parts by different amounts so shifted calls give different mixes.
std::vector<double> signal(int n, double phase = 0)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.031 * i + phase) + 0.3 * std::sin(1.7 * i + 2 * phase);
    return x;
}

template <class Filter, class Sample>
void run(Filter& filter, Sample* data, int n)
{
    // filterBlock takes an array of channel pointers; a single buffer is wrapped as a one-channel
    // array.
    Sample* channels[] = {data};
    filter.filterBlock(n, channels);
}

// Independent model of a glide: `before` samples at `from`, then a change to `to`; the glide
// points come from linear interpolation in closed form, position 1 jumps at once.
template <class Design>
std::vector<double> reference(const ParamSet& from, const ParamSet& to, int before, std::vector<double> x)
{
    // The design is set up again on every sample while state keeps its delays, as the smoothed
    // filter is expected to do.
    Design design;
    ChannelState<DirectFormII, Design::kMaxStages> state;
    for (int n = 0; n < static_cast<int>(x.size()); ++n) {
        // s counts samples since the change and weights by (s + 1) / kLength: s = 0 already moves
        // 1/1024 of the way, s = 1023 lands exactly on the target, and from s = 1024 on the target
        // is used as is.
        const int s = n - before;
        ParamSet p = from;
        if (s >= kLength) {
            p = to;
        } else if (s >= 0) {
            // Only the design's own kNumParams slots are interpolated; the rest keep the values of
            // from.
            for (std::size_t i = 0; i < Design::kNumParams; ++i)
                p[i] = from[i] + (to[i] - from[i]) * (s + 1) / kLength;
            // Position 1 is overwritten with its target, so it jumps on the first glide sample
            // while the others glide.
            p[1] = to[1];
        }
        design.setParams(p);
        double& v = x[static_cast<std::size_t>(n)];
        v = state.processSample(v, design.getStages(), design.getNumStages());
    }
    return x;
}

TEST(SmoothedFilterDesign, FirstApplicationSetsUpWithoutAGlide)
{
    HighShelf smoothed(kLength);
    FilterDesign<RBJ::Design::HighShelf, 1, DirectFormII> plain;
    EXPECT_EQ(smoothed.getSamplesLeft(), -1);
    smoothed.assignParams(shelfB);
    plain.assignParams(shelfB);
    EXPECT_EQ(smoothed.getSamplesLeft(), 0);
    EXPECT_EQ(smoothed.getTransitionParams(), shelfB);

    auto a = signal(512);
    auto b = a;
    run(smoothed, a.data(), 512);
    run(plain, b.data(), 512);
    EXPECT_EQ(a, b);
}

TEST(SmoothedFilterDesign, GlideFollowsTheSameScheduleWhateverTheBlockSizes)
{
    const int before = 100;
    // 100 samples before the change, the 1024-sample glide, then 400 settled samples: 1524 in all.
    const int total = before + kLength + 400;
    const std::vector<double> expected = reference<RBJ::Design::HighShelf>(shelfA, shelfB, before, signal(total));

    struct Case {
        std::vector<int> blocks; // after the change
        const char* why;
    };
    // Every split adds up to 1424 samples after the change, each exercising a different way of
    // cutting the glide.
    const Case cases[] = {
        {{kLength, 400}, "one block of exactly the transition length"},
        {{kLength - 100, 256, 244}, "a block of 256 with 100 glide samples left"},
        {{1, 511, 700, 212}, "glide points carry over between blocks"},
        {{kLength + 400}, "glide and main design in one block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HighShelf filter(kLength);
        filter.assignParams(shelfA);
        std::vector<double> x = signal(total);
        run(filter, x.data(), before);
        filter.assignParams(shelfB);
        // A second application starts a full glide of kLength samples.
        EXPECT_EQ(filter.getSamplesLeft(), kLength);

        int done = before;
        for (int block : c.blocks) {
            const int left = filter.getSamplesLeft();
            run(filter, x.data() + done, block);
            done += block;
            // The count falls by the block size and stops at 0 instead of going negative.
            EXPECT_EQ(filter.getSamplesLeft(), left > block ? left - block : 0);
        }
        EXPECT_EQ(filter.getTransitionParams(), shelfB) << "the glide ends exactly on the target";
        for (int n = 0; n < total; ++n)
            ASSERT_NEAR(x[static_cast<std::size_t>(n)], expected[static_cast<std::size_t>(n)], 1e-9) << "sample " << n;
    }
}

TEST(SmoothedFilterDesign, FrequencyJumpsWhileGainGlidesInEqualSteps)
{
    HighShelf filter(kLength);
    filter.assignParams(shelfA);
    filter.assignParams(shelfB);
    std::vector<double> x = signal(kLength);

    run(filter, x.data(), 1);
    // After one sample the weight is 1/1024: gain goes 0 to 12/1024, the rate 44100 + 3900/1024,
    // while the frequency is already 3000.
    EXPECT_EQ(filter.getTransitionParams()[1], 3000) << "position 1 takes its target on the first sample";
    EXPECT_DOUBLE_EQ(filter.getTransitionParams()[2], 12.0 / kLength);
    EXPECT_DOUBLE_EQ(filter.getTransitionParams()[0], 44100 + 3900.0 / kLength) << "the sample rate glides";

    run(filter, x.data() + 1, 511);
    // After 512 samples the weight is exactly one half: gain 6 and slope halfway from 1 to 0.5,
    // that is 0.75.
    EXPECT_NEAR(filter.getTransitionParams()[2], 6.0, 1e-12);
    EXPECT_NEAR(filter.getTransitionParams()[3], 0.75, 1e-12);
    EXPECT_EQ(filter.getSamplesLeft(), 512);
}

TEST(SmoothedFilterDesign, ButterworthOrderJumpsWhileCutoffGlides)
{
    ButterLowPass filter(kLength);
    // For Butterworth the order sits in position 1 and the cutoff in position 2: the order jumps 2
    // to 4 while the cutoff moves 3000/1024 from 1000 after one sample.
    filter.assignParams({44100, 2, 1000, 0, 0, 0, 0, 0});
    filter.setParamById(ParamId::Order, 4);
    filter.setParamById(ParamId::Frequency, 4000);
    std::vector<double> x = signal(4);
    run(filter, x.data(), 1);
    EXPECT_EQ(filter.getTransitionParams()[1], 4);
    EXPECT_DOUBLE_EQ(filter.getTransitionParams()[2], 1000 + 3000.0 / kLength);
}

TEST(SmoothedFilterDesign, SecondChangeRestartsAFullGlideFromWhereItStands)
{
    HighShelf filter(kLength);
    filter.assignParams(shelfA);
    filter.assignParams(shelfB);
    std::vector<double> x = signal(301);
    run(filter, x.data(), 300);
    const ParamSet standing = filter.getTransitionParams();
    // After 300 samples the gain stands at 12 × 300 / 1024, about 3.52.
    EXPECT_NEAR(standing[2], 12.0 * 300 / kLength, 1e-12);

    // A change mid-glide restarts a full kLength glide from the standing values, not from shelfA:
    // one sample later the gain has moved 1/1024 of the way from about 3.52 to -6.
    filter.setParamById(ParamId::GainDb, -6);
    EXPECT_EQ(filter.getSamplesLeft(), kLength);
    run(filter, x.data() + 300, 1);
    EXPECT_NEAR(filter.getTransitionParams()[2], standing[2] + (-6 - standing[2]) / kLength, 1e-12);
    EXPECT_EQ(filter.getSamplesLeft(), kLength - 1);
}

TEST(SmoothedFilterDesign, ReapplyingTheSameValuesStillGlidesThroughUnchangedSetUps)
{
    HighShelf smoothed(kLength);
    FilterDesign<RBJ::Design::HighShelf, 1, DirectFormII> plain;
    smoothed.assignParams(shelfB);
    plain.assignParams(shelfB);
    // Reapplying unchanged values still starts a glide, but every per-sample set-up receives the
    // same parameters, so the output matches the plain design bit for bit.
    smoothed.assignParams(shelfB);
    EXPECT_EQ(smoothed.getSamplesLeft(), kLength);

    auto a = signal(kLength);
    auto b = a;
    run(smoothed, a.data(), kLength);
    run(plain, b.data(), kLength);
    EXPECT_EQ(a, b) << "per-sample set-ups of unchanged parameters give the same coefficients";
    EXPECT_EQ(smoothed.getSamplesLeft(), 0);
}

TEST(SmoothedFilterDesign, EmptyOrNegativeBlocksChangeNothing)
{
    HighShelf touched(kLength);
    HighShelf untouched(kLength);
    for (HighShelf* f : {&touched, &untouched}) {
        f->assignParams(shelfA);
        f->assignParams(shelfB);
    }
    double dummy = 0.25;
    // Zero or negative frame counts leave the data and the counter untouched; matching untouched
    // afterwards shows no internal state moved either.
    run(touched, &dummy, 0);
    run(touched, &dummy, -7);
    EXPECT_EQ(dummy, 0.25);
    EXPECT_EQ(touched.getSamplesLeft(), kLength);

    auto a = signal(300);
    auto b = a;
    run(touched, a.data(), 300);
    run(untouched, b.data(), 300);
    EXPECT_EQ(a, b) << "not even the guards moved";
}

TEST(SmoothedFilterDesign, ClearStateMidGlideSilencesTheDelaysAndTheGlideGoesOn)
{
    HighShelf filter(kLength);
    filter.assignParams(shelfA);
    filter.assignParams(shelfB);
    std::vector<double> loud(200, 0.0);
    // The impulse comes on the last sample so the delays still hold energy when clearState runs.
    loud[199] = 1000.0;
    run(filter, loud.data(), 200);
    // clearState empties the delays but keeps the glide position: 1024 - 200 = 824 samples left.
    filter.clearState();
    EXPECT_EQ(filter.getSamplesLeft(), kLength - 200);

    std::vector<double> silence(100, 0.0);
    run(filter, silence.data(), 100);
    for (double v : silence)
        ASSERT_LT(std::fabs(v), 1e-6) << "only the guard's tiny offset remains";
    EXPECT_EQ(filter.getSamplesLeft(), kLength - 300);
}

// A restart as a band makes it: delays silenced, then the new rate, then the frequency capped for it.
// The rate glides as any value does, unless the frequency reaches the Nyquist frequency of the rate
// the glide starts from: then the designs on the way would fall apart, and the rate is taken at once.
TEST(SmoothedFilterDesign, ARisingRateIsTakenAtOnceOnlyWhereItsGlideWouldReachTheFrequency)
{
    struct Case {
        double from, to, hz;
        bool atOnce;
    };
    const Case cases[] = {
        {16000, 32000, 10084, true}, // above the old Nyquist frequency
        {16000, 32000, 8000, true},  // exactly on it
        {16000, 32000, 7999, false}, // below it: safe all along the glide
        {32000, 16000, 7200, false}, // a falling rate
        {44100, 96000, 15000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " Hz to " << c.to << " Hz at " << c.hz << " Hz");
        // The starting frequency is capped at 0.45 of the starting rate so the first design is
        // valid: 10084 Hz becomes 7200 Hz at 16000 Hz.
        const ParamSet before{c.from, std::min(c.hz, 0.45 * c.from), 15, 0.7, 0, 0, 0, 0};
        const ParamSet after{c.to, c.hz, 15, 0.7, 0, 0, 0, 0};
        // The second argument is the fade time in seconds; the fade length is this times the
        // sample rate, 96 samples at 48000 Hz.
        HighShelf filter(kLength, 0.002);
        filter.assignParams(before);
        std::vector<double> x = signal(2000);
        run(filter, x.data(), 2000);

        // Clearing first leaves nothing to fade, so the only switch under test is whether the rate
        // jumps.
        filter.clearState();
        filter.setParamById(ParamId::SampleRate, c.to);
        filter.setParamById(ParamId::Frequency, c.hz);
        EXPECT_EQ(filter.getParams(), after);
        // Rate 16000 puts the limit at 8000 Hz: 10084 and 8000 reach it and take 32000 at once;
        // 7999 stays below and glides, as do the falling rate and 15000 Hz at 44100.
        EXPECT_EQ(filter.getTransitionParams()[0], c.atOnce ? c.to : c.from);
        EXPECT_EQ(filter.getFadeLeft(), 0) << "no fade from delays that were emptied";

        const int n = kLength + 500;
        std::vector<double> y = signal(n, 0.5);
        std::vector<double> expected = y;
        run(filter, y.data(), n);
        // A rate taken at once must match a fresh filter at the new rate from rest; otherwise the
        // output must match the modelled glide starting at sample 0.
        if (c.atOnce) {
            // As a new filter at the new rate from rest.
            FilterDesign<RBJ::Design::HighShelf, 1, DirectFormII> fresh;
            fresh.assignParams(after);
            run(fresh, expected.data(), n);
        } else {
            expected = reference<RBJ::Design::HighShelf>(before, after, 0, expected);
        }
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR(y[i], expected[i], 1e-9) << "sample " << i;
        EXPECT_EQ(filter.getTransitionParams(), after);
    }
}

// A frequency that comes while the rate glides up is checked against the rate the glide stands at.
TEST(SmoothedFilterDesign, AFrequencyDuringARisingGlideIsCheckedAgainstTheRateReachedSoFar)
{
    for (const double hz : {11000.0, 13000.0}) {
        HighShelf filter(kLength);
        filter.assignParams({16000, 7000, 15, 0.7, 0, 0, 0, 0});
        filter.setParamById(ParamId::SampleRate, 32000);
        std::vector<double> x = signal(kLength / 2);
        run(filter, x.data(), kLength / 2);
        const double reached = filter.getTransitionParams()[0];
        // Halfway through a glide from 16000 to 32000 the rate stands at 24000, so the limit is
        // 12000 Hz: 11000 keeps the glide and 13000 takes 32000 at once.
        ASSERT_NEAR(reached, 24000, 1e-6);

        filter.setParamById(ParamId::Frequency, hz);
        EXPECT_EQ(filter.getTransitionParams()[0], hz >= reached / 2 ? 32000 : reached) << hz << " Hz";
        x = signal(2 * kLength);
        run(filter, x.data(), 2 * kLength);
        // The bound of 10 only checks that the output stays finite and bounded over two transition
        // lengths afterwards.
        for (double v : x)
            ASSERT_LT(std::abs(v), 10.0) << hz << " Hz";
    }
}

TEST(SmoothedFilterDesign, ResponseDuringAGlideDescribesTheTarget)
{
    HighShelf filter(kLength);
    filter.assignParams(shelfA);
    filter.assignParams(shelfB);
    std::vector<double> x = signal(10);
    run(filter, x.data(), 10);
    RBJ::Design::HighShelf target;
    target.setParams(shelfB);
    // Mid-glide, getResponse reports the target design rather than the coefficients currently
    // running.
    EXPECT_EQ(filter.getResponse(0.3), target.getResponse(0.3));
}

TEST(SmoothedFilterDesign, FloatAndDoubleShareTheScheduleAndDifferOnlyByRounding)
{
    HighShelf d(kLength);
    HighShelf f(kLength);
    for (HighShelf* filter : {&d, &f}) {
        filter->assignParams(shelfA);
        filter->assignParams(shelfB);
    }
    std::vector<double> xd = signal(1500);
    std::vector<float> xf(xd.size());
    // The input is rounded through float first, so both filters see identical sample values.
    for (std::size_t i = 0; i < xd.size(); ++i) {
        xf[i] = static_cast<float>(xd[i]);
        xd[i] = xf[i];
    }
    // Blocks of 700 and 800 cross the end of the glide at 1024 samples, and both filters must keep
    // the same count.
    for (int start : {0, 700}) {
        const int n = start == 0 ? 700 : 800;
        run(d, xd.data() + start, n);
        run(f, xf.data() + start, n);
        EXPECT_EQ(d.getSamplesLeft(), f.getSamplesLeft());
    }
    for (std::size_t i = 0; i < xd.size(); ++i)
        ASSERT_EQ(xf[i], static_cast<float>(xd[i])) << "sample " << i;
}

TEST(SmoothedFilterDesign, ChannelsRunIndependently)
{
    SmoothedFilterDesign<RBJ::Design::HighShelf, 2, DirectFormII> stereo(kLength);
    HighShelf mono(kLength);
    EXPECT_EQ(stereo.getChannelCount(), 2);
    stereo.assignParams(shelfA);
    mono.assignParams(shelfA);
    stereo.assignParams(shelfB);
    mono.assignParams(shelfB);

    auto left = signal(1500);
    auto right = signal(1500, 1.0);
    auto monoData = left;
    double* channels[] = {left.data(), right.data()};
    stereo.filterBlock(1500, channels);
    run(mono, monoData.data(), 1500);
    // The left channel must match a mono filter bit for bit; the right channel, fed another phase,
    // must be changed.
    EXPECT_EQ(left, monoData);
    EXPECT_NE(right, signal(1500, 1.0)) << "the second channel is filtered too";
}

TEST(SmoothedFilterDesign, FilteringBeforeTheFirstApplicationStaysDefined)
{
    ButterLowPass butterworth(kLength);
    auto x = signal(64);
    const auto original = x;
    run(butterworth, x.data(), 64);
    // A Butterworth filter with no application yet has no stages and leaves the samples unchanged,
    // while the shelf may move them by at most 1e-7.
    EXPECT_EQ(x, original) << "no stages yet: the samples pass unchanged";
    EXPECT_EQ(butterworth.getSamplesLeft(), -1);

    HighShelf shelf(kLength);
    run(shelf, x.data(), 64);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], original[i], 1e-7);

    butterworth.assignParams(butterworth.collectDefaultParams());
    // Applying the defaults counts as the first application and starts no glide.
    EXPECT_EQ(butterworth.getSamplesLeft(), 0) << "the first application still starts no glide";
}

// With a fade time, a frequency change once the filter has run crosses from the old coefficients
// with their own delays to the new ones from rest: old + (new - old) x (t + 1) / length.
TEST(SmoothedFilterDesign, FrequencyChangeFadesFromTheOldFilterToANewOneFromRest)
{
    constexpr double kFade = 0.002;
    const ParamSet from{48000, 1000, 15, 0.7, 0, 0, 0, 0};
    const ParamSet to{48000, 15000, 15, 0.7, 0, 0, 0, 0};
    // 0.002 × 48000 gives a fade of 96 samples.
    const int length = static_cast<int>(kFade * 48000);

    HighShelf filter(kLength, kFade);
    filter.assignParams(from);
    std::vector<double> x = signal(600);
    std::vector<double> y = x;
    run(filter, y.data(), 200);
    filter.setParamById(ParamId::Frequency, 15000);
    EXPECT_EQ(filter.getFadeLeft(), length);
    run(filter, y.data() + 200, 400);
    EXPECT_EQ(filter.getFadeLeft(), 0);

    RBJ::Design::HighShelf oldDesign, newDesign;
    oldDesign.setParams(from);
    newDesign.setParams(to);
    ChannelState<DirectFormII, 1> oldState;
    for (int n = 0; n < 200; ++n)
        EXPECT_EQ(y[n], oldState.processSample(x[n], oldDesign.getStages(), 1)) << n;
    // The new filter is a copy with zeroed delays, so it starts from rest while the old one
    // continues from its own delays.
    ChannelState<DirectFormII, 1> newState = oldState;
    newState.zeroDelays();
    for (int n = 200; n < 600; ++n) {
        const double b = newState.processSample(x[n], newDesign.getStages(), 1);
        if (n - 200 < length) {
            const double a = oldState.processSample(x[n], oldDesign.getStages(), 1);
            // The weight (t + 1) / 96 reaches 1 on the 96th sample, after which only the new
            // filter is heard.
            const double w = static_cast<double>(n - 200 + 1) / length;
            EXPECT_EQ(y[n], a + (b - a) * w) << n;
        } else {
            EXPECT_EQ(y[n], b) << n;
        }
    }
}

TEST(SmoothedFilterDesign, FadeOnlyOnceTheFilterRanAndAChangeDuringOneWaits)
{
    const ParamSet from{48000, 1000, 15, 0.7, 0, 0, 0, 0};
    HighShelf faded(kLength, 0.002), jumped(kLength);
    for (HighShelf* f : {&faded, &jumped}) {
        f->assignParams(from);
        f->setParamById(ParamId::Frequency, 5000);
    }
    // The filter has not run yet, so the frequency change jumps without a fade and matches the
    // filter built without a fade time.
    EXPECT_EQ(faded.getFadeLeft(), 0) << "silent delays: nothing to fade";
    auto a = signal(300), b = a;
    run(faded, a.data(), 300);
    run(jumped, b.data(), 300);
    EXPECT_EQ(a, b);

    faded.setParamById(ParamId::GainDb, 6);
    EXPECT_EQ(faded.getFadeLeft(), 0) << "only the jumping position fades";
    faded.setParamById(ParamId::Frequency, 8000);
    // Only a change to position 1 fades; 96 = 0.002 × 48000.
    EXPECT_EQ(faded.getFadeLeft(), 96);
    run(faded, a.data(), 40);
    faded.setParamById(ParamId::Frequency, 2000);
    // After 40 of 96 samples, 56 remain; a change during the fade neither restarts it nor takes
    // effect yet.
    EXPECT_EQ(faded.getFadeLeft(), 56) << "the running fade goes on";
    EXPECT_EQ(faded.getTransitionParams()[1], 8000) << "and the new value waits for its end";
    run(faded, a.data(), 57);
    // 56 of the 57 samples finish the first fade, then 2000 Hz starts its own fade of 96, one
    // sample of which is used: 95 left.
    EXPECT_EQ(faded.getFadeLeft(), 95) << "then fades in turn";
    EXPECT_EQ(faded.getTransitionParams()[1], 2000);

    faded.clearState();
    EXPECT_EQ(faded.getFadeLeft(), 0) << "with the delays cleared there is nothing to fade";
}

// Two one-channel filters run as a pair give the bits of their own filterBlock runs, whether
// they glide, fade or sit settled, in step or not; odd blocks keep the denormal guards in step.
TEST(SmoothedFilterDesign, PairRunsAsTheTwoChannelsWouldAlone)
{
    struct Step {
        int frames;
        int channel; // the change goes to this channel only, or to both (-1), before the block
        int param;
        double value;
    };
    // A param of 0 marks a step with no change; the odd block sizes keep the denormal guards of
    // both runs in step.
    const Step schedule[] = {
        {301, -1, 0, 0},
        {1100, -1, ParamId::GainDb, 9},
        {77, 1, ParamId::Frequency, 4000},
        {513, -1, 0, 0},
        {1, 0, ParamId::Frequency, 7000},
        {2048, -1, ParamId::ShelfSlope, 0.4},
        {255, 0, ParamId::GainDb, -3},
        {1500, -1, 0, 0},
    };
    const ParamSet start{48000, 1000, 6, 0.7, 0, 0, 0, 0};
    HighShelf pair[2] = {HighShelf(kLength, 0.002), HighShelf(kLength, 0.002)};
    HighShelf alone[2] = {HighShelf(kLength, 0.002), HighShelf(kLength, 0.002)};
    for (HighShelf* f : {&pair[0], &pair[1], &alone[0], &alone[1]})
        f->assignParams(start);

    double phase = 0;
    for (const Step& step : schedule) {
        for (int c = 0; c < 2; ++c) {
            // Channel -1 sends the change to both filters; 0 or 1 sends it to one only, so the
            // pair's glides and fades fall out of step.
            if (step.param != 0 && (step.channel < 0 || step.channel == c)) {
                pair[c].setParamById(step.param, step.value);
                alone[c].setParamById(step.param, step.value);
            }
        }
        auto left = signal(step.frames, phase), right = signal(step.frames, phase + 1);
        auto leftAlone = left, rightAlone = right;
        // filterPair reports success with true; each half must match its own filter run alone, bit
        // for bit.
        ASSERT_TRUE(pair[0].filterPair(pair[1], step.frames, left.data(), right.data()));
        run(alone[0], leftAlone.data(), step.frames);
        run(alone[1], rightAlone.data(), step.frames);
        EXPECT_EQ(left, leftAlone) << step.frames;
        EXPECT_EQ(right, rightAlone) << step.frames;
        phase += 0.5;
    }

    // Multi-stage designs pair through their one-channel runs; different designs do not pair.
    ButterLowPass butterworth[2] = {ButterLowPass(kLength), ButterLowPass(kLength)};
    ButterLowPass butterworthAlone(kLength);
    for (ButterLowPass* f : {&butterworth[0], &butterworth[1], &butterworthAlone})
        f->assignParams(f->collectDefaultParams());
    auto x = signal(333), y = signal(333), z = signal(333);
    // Both Butterworth channels get the same input as z, so both outputs must equal the single
    // run.
    ASSERT_TRUE(butterworth[0].filterPair(butterworth[1], 333, x.data(), y.data()));
    run(butterworthAlone, z.data(), 333);
    EXPECT_EQ(x, z);
    EXPECT_EQ(y, z);
    // A high shelf and a Butterworth low pass are different designs: filterPair returns false and
    // leaves the buffers as they were.
    EXPECT_FALSE(pair[0].filterPair(butterworth[0], 333, x.data(), y.data()));
    EXPECT_EQ(x, z) << "a refused pair filters nothing";
}

} // namespace
