// The change handler: every parameter into its objects, the I/O gain link, the hiss logic and the
// oversampling choice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include "PluginRig.h"
#include "plugin/ParamMath.h"

namespace brelvo {
namespace {

using test::HostRecorder;
using test::PageRecorder;
using test::PluginRig;
using test::RigOptions;

// One parameter change: its label, the parameter, the plain value set, and a check that must hold
// for channel c afterwards.
struct ChangeCase {
    const char* what;
    int index;
    double value;
    std::function<bool(const BrelvoZilk&, int c)> holds;
};

TEST(ParamChanges, EveryParameterReachesBothChannelsObjects)
{
    // Values are plain values or list positions; for example "4K" is position 6, and at 4x of 48
    // kHz the ADC steps 192000 / 4000 = 48 processing samples per held sample.
    const std::vector<ChangeCase> cases = {
        {"ADC bit reduction off", kAdcBitReductionEnabled, 0,
         [](const BrelvoZilk& p, int c) { return !p.Adc(c).getBitReductionOn(); }},
        {"ADC bit depth \"12\"", kAdcBitDepth, 4,
         [](const BrelvoZilk& p, int c) { return p.Adc(c).getBitDepth() == 12; }},
        {"ADC resample off", kAdcResampleEnabled, 0,
         [](const BrelvoZilk& p, int c) { return !p.Adc(c).getResampleOn(); }},
        {"interpolation \"Cubic\"", kAdcResampleInterpolation, 3,
         [](const BrelvoZilk& p, int c) { return p.Adc(c).getInterpolation() == 3; }},
        {"resample freq \"4K\" at 4x 48 kHz", kAdcResampleFreq, 6,
         [](const BrelvoZilk& p, int c) { return p.Adc(c).getStep() == 192000.0 / 4000.0; }},
        {"anti-alias off", kAdcAntialiasEnabled, 0,
         [](const BrelvoZilk& p, int c) { return !p.Adc(c).getAntiAliasOn(); }},
        {"DAC bit reduction off", kDacBitReductionEnabled, 0,
         [](const BrelvoZilk& p, int c) { return !p.Dac(c).getBitReductionOn(); }},
        {"DAC bit depth \"24\"", kDacBitDepth, 0,
         [](const BrelvoZilk& p, int c) { return p.Dac(c).getBitDepth() == 24; }},
        {"dither -120 dB", kDacDitherLevel, -120,
         [](const BrelvoZilk& p, int c) { return p.Dac(c).getNoiseLevel() == DbToFactor(-120); }},
        {"input gain +4.5 dB", kInputGain, 4.5,
         [](const BrelvoZilk& p, int c) { return p.InputStage(c).GetGain() == DbToFactor(4.5); }},
        {"input drive 25 % is 13.5 dB of headroom", kInputDrive, 25,
         [](const BrelvoZilk& p, int c) { return p.InputStage(c).GetHeadroom() == 13.5; }},
        {"analog input off", kInputEnabled, 0, [](const BrelvoZilk& p, int c) { return p.InputStage(c).GetBypass(); }},
        {"output gain -2 dB", kOutputGain, -2,
         [](const BrelvoZilk& p, int c) { return p.OutputStage(c).GetGain() == DbToFactor(-2); }},
        {"output drive 100 %", kOutputDrive, 100,
         [](const BrelvoZilk& p, int c) { return p.OutputStage(c).GetHeadroom() == 0.0; }},
        {"analog output off", kOutputEnabled, 0,
         [](const BrelvoZilk& p, int c) { return p.OutputStage(c).GetBypass(); }},
    };
    // A fresh rig for each row, so no change carries over into the next row's before-check.
    for (const ChangeCase& row : cases) {
        PluginRig rig;
        // The check must fail at the defaults, or a passing row would prove nothing; only channel
        // 0 is checked before.
        EXPECT_FALSE(row.holds(rig.plugin, 0)) << row.what << ": not before the change";
        rig.Set(row.index, row.value);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(row.holds(rig.plugin, c)) << row.what << ", channel " << c;
        // The snapshot that processing reads must hold the same plain value that was set.
        EXPECT_EQ(rig.plugin.Snapshot().Load(row.index), row.value) << row.what;
    }
}

// Hiss is on only while both the stage and its hiss switch are on, whichever of the two changes
// last.
TEST(ParamChanges, HissFollowsBothSwitchesOfItsStage)
{
    // Rows: stage enabled, hiss switch, in the order they are changed; the hiss that results.
    struct Row {
        int enabledParam, hissParam;
        bool outputSide;
    };
    for (const Row side : {Row{kInputEnabled, kInputHiss, false}, Row{kOutputEnabled, kOutputHiss, true}}) {
        PluginRig rig;
        const auto hissOn = [&](int c) {
            return side.outputSide ? rig.plugin.OutputStage(c).GetHissOn() : rig.plugin.InputStage(c).GetHissOn();
        };
        rig.Set(side.enabledParam, 0);
        EXPECT_FALSE(hissOn(0) || hissOn(1)) << "a disabled stage has no hiss";
        // Off then on, so the hiss switch really changes while the stage is disabled.
        rig.Set(side.hissParam, 0);
        rig.Set(side.hissParam, 1);
        EXPECT_FALSE(hissOn(0) || hissOn(1)) << "switching hiss on in a disabled stage leaves it off";
        // The hiss switch is still on from above, so enabling the stage alone must turn hiss on in
        // both channels.
        rig.Set(side.enabledParam, 1);
        EXPECT_TRUE(hissOn(0) && hissOn(1)) << "enabling the stage turns the hiss on";
        rig.Set(side.hissParam, 0);
        EXPECT_FALSE(hissOn(0) || hissOn(1));
    }
}

// The recorded rig adds a host recorder (changes it is told of) and a page recorder (scripts sent
// to the page) to the rig.
class IoLink : public test::RecordedRig {
protected:
    // Plain value, in dB for the gains.
    double Gain(int index) const { return rig.plugin.GetParam(index).Value(); }
    // An editor change, as the page makes it.
    void FromEditor(int index, double value)
    {
        // Set the value first, then apply it as an editor change, the order the page uses.
        Param& p = rig.plugin.GetParam(index);
        p.Set(value);
        rig.plugin.ApplyParamChange(index, kSourceEditor, -1);
    }
};

TEST_F(IoLink, InputGainMirrorsIntoOutputGainTellsTheHostAndMovesThePage)
{
    // With the link on by default, +6 dB in becomes -6 dB out in both output stages; the host
    // hears exactly one change, the linked output gain, and the page gets one script for it.
    FromEditor(kInputGain, 6);
    EXPECT_NEAR(Gain(kOutputGain), -6, 1e-9);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR(rig.plugin.OutputStage(c).GetGain(), DbToFactor(-6), 1e-12);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].first, kOutputGain);
    EXPECT_NEAR(host.changes[0].second, 0.3, 1e-12);
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0], "SPVFD(15, 0.300000)");
}

TEST_F(IoLink, AHostChangeQueuesThePageUpdateForTheIdleTick)
{
    // A host change applies the link at once but sends nothing to the page until the idle tick
    // drains the queue.
    rig.Set(kInputGain, 6);
    EXPECT_NEAR(Gain(kOutputGain), -6, 1e-9);
    EXPECT_TRUE(page.scripts.empty()) << "a host change may come on the audio thread";
    rig.plugin.SendQueuedParamValuesToPage();
    EXPECT_EQ(page.scripts, (std::vector<std::string>{"SPVFD(11, 0.700000)", "SPVFD(15, 0.300000)"}))
        << "the host's change and its link";
    // A second tick with nothing queued adds no scripts.
    rig.plugin.SendQueuedParamValuesToPage();
    EXPECT_EQ(page.scripts.size(), 2u) << "the queue is empty after the tick";
}

TEST_F(IoLink, OffTheInputGainChangesAlone)
{
    // With the link off, the input gain moves alone: no mirrored value, no host change and no page
    // script.
    FromEditor(kLinkIoGain, 0);
    FromEditor(kInputGain, 6);
    EXPECT_EQ(Gain(kOutputGain), 0.0);
    EXPECT_TRUE(host.changes.empty());
    EXPECT_TRUE(page.scripts.empty());
}

// Turning the link on sets the output to the negated input at once: input 3 dB and output 5 dB
// become output -3 dB, and the input stays at 3 dB.
TEST_F(IoLink, SwitchingItOnAlignsAtOnce)
{
    FromEditor(kLinkIoGain, 0);
    FromEditor(kInputGain, 3);
    FromEditor(kOutputGain, 5);
    FromEditor(kLinkIoGain, 1);
    EXPECT_NEAR(Gain(kOutputGain), -3, 1e-9);
    EXPECT_EQ(rig.plugin.InputStage(0).GetGain(), DbToFactor(3));
}

// An output change leaves the input where it was and tells the host nothing.
TEST_F(IoLink, RunsOneWayOnly)
{
    FromEditor(kOutputGain, -4);
    EXPECT_EQ(Gain(kInputGain), 0.0);
    EXPECT_TRUE(host.changes.empty());
}

// A host whose controls are the truth (LV2) has the links follow the editor alone: the host's changes,
// the defaults and a restore set what they set and nothing else; the editor's changes link and tell
// the host, as ever.
TEST_F(IoLink, FollowingTheEditorAloneOnlyTheEditorsChangesLink)
{
    // In this mode only changes from the editor source set linked partners.
    rig.plugin.SetLinksFollow(BrelvoZilk::LinksFollow::EditorAlone);
    // Init, host and restore changes, including re-applying the link switch, must leave both
    // linked partners at 0 dB.
    for (const int source : {kSourceInit, kSourceHost, kSourceRestore}) {
        for (const int index : {kInputGain, kPreEmphasisGain}) {
            rig.plugin.GetParam(index).Set(6);
            rig.plugin.ApplyParamChange(index, source, -1);
        }
        rig.plugin.ApplyParamChange(kLinkIoGain, source, -1); // the switch, applied again
        EXPECT_EQ(Gain(kOutputGain), 0.0) << "source " << source;
        EXPECT_EQ(Gain(kDeEmphasisGain), 0.0) << "source " << source;
        EXPECT_EQ(rig.plugin.InputStage(0).GetGain(), DbToFactor(6)) << "the change itself applies";
    }
    EXPECT_TRUE(host.changes.empty());

    // Editor changes still link, and the host is told of the linked parameters in the order the
    // changes were made.
    FromEditor(kInputGain, 3);
    FromEditor(kPreEmphasisGain, 9);
    EXPECT_NEAR(Gain(kOutputGain), -3, 1e-9);
    EXPECT_NEAR(Gain(kDeEmphasisGain), -9, 1e-9);
    ASSERT_EQ(host.changes.size(), 2u);
    EXPECT_EQ(host.changes[0].first, kOutputGain);
    EXPECT_EQ(host.changes[1].first, kDeEmphasisGain);
}

// "Auto" (choice 3) picks 4x up to 48000 Hz, 2x up to 96000 Hz and 1x above; an oversampled factor
// reports 5 samples of latency, 1x reports 0.
TEST(OversamplingChoice, AutoFollowsTheRateAtTheMomentOfTheChange)
{
    struct Row {
        double rate;
        int factor;
        int latency;
    };
    for (const Row row : {Row{44100, 4, 5}, Row{48000, 4, 5}, Row{48001, 2, 5}, Row{88200, 2, 5}, Row{96000, 2, 5},
                          Row{96001, 1, 0}, Row{192000, 1, 0}}) {
        // An AAX rig, so the factor follows the rate as the choice is applied; the host is
        // attached after the rig is built, so only this change's latency report is recorded.
        PluginRig rig({.format = HostFormat::Aax, .sampleRate = row.rate});
        HostRecorder host;
        rig.plugin.SetHostCallbacks(&host);
        rig.Set(kOversampling, 3);
        EXPECT_EQ(rig.plugin.OversamplingFactor(), row.factor) << row.rate;
        EXPECT_EQ(rig.plugin.GetLatency(), row.latency) << row.rate;
        EXPECT_EQ(host.latencies, std::vector<int>{row.latency}) << row.rate;
        // The stages run at factor times the host rate, so their rate shows that the reset
        // happened.
        EXPECT_EQ(rig.plugin.InputStage(0).GetSampleRate(), row.factor * static_cast<int>(row.rate)) << "reset";
    }
}

// The host hears of the new latency before the oversampler is re-prepared and the objects reset.
TEST(OversamplingChoice, TheLatencyIsReportedBeforeTheReset)
{
    // Records each latency report together with the input stage's rate at the moment of the
    // report.
    struct RateAtReport : HostCallbacks {
        explicit RateAtReport(const BrelvoZilk& p) : plugin(p) {}
        void LatencyChanged(int samples) noexcept override
        {
            reports.push_back({samples, plugin.InputStage(0).GetSampleRate()});
        }
        const BrelvoZilk& plugin;
        std::vector<std::pair<int, int>> reports; // latency, the stages' rate at that moment
    };
    PluginRig rig({.sampleRate = 48000});
    // Starts at 1x before the recorder is attached, so this change is not recorded.
    rig.Set(kOversampling, 0);
    RateAtReport host(rig.plugin);
    rig.plugin.SetHostCallbacks(&host);
    // To 4x and back: the reports should find 48000 Hz, then 192000 Hz, the rate left by the
    // factor before each change.
    rig.Set(kOversampling, 2);
    rig.Set(kOversampling, 0);
    const std::vector<std::pair<int, int>> expected = {{5, 48000}, {0, 192000}};
    EXPECT_EQ(host.reports, expected) << "each report still finds the rate of the factor before it";
    EXPECT_EQ(rig.plugin.InputStage(0).GetSampleRate(), 48000) << "and the reset follows";
}

TEST(OversamplingChoice, FixedChoices)
{
    // At 192000 Hz, choices 0, 1 and 2 are 1x, 2x and 4x regardless of the rate, and the ADC step
    // is the processing rate over 44100 Hz.
    PluginRig rig({.sampleRate = 192000});
    for (const auto& [choice, factor] : {std::pair{0, 1}, {1, 2}, {2, 4}}) {
        rig.Set(kOversampling, choice);
        EXPECT_EQ(rig.plugin.OversamplingFactor(), factor);
        EXPECT_EQ(rig.plugin.GetLatency(), factor == 1 ? 0 : 5);
        EXPECT_EQ(rig.plugin.Adc(1).getStep(), factor * 192000.0 / 44100.0);
    }
}

// With hiss, dither and the converters off, silence after a loud block keeps ringing in the
// oversampler's and stages' memories unless a re-preparation and reset clear them.
std::vector<double> SilenceAfterNoise(bool applyChoiceAgain)
{
    // Hiss, ADC and DAC off leave nothing that adds sound of its own, so silence comes out exactly
    // zero only when filter memories are clear.
    PluginRig rig({.channels = 1});
    for (int index : {kInputHiss, kOutputHiss, kAdcEnabled, kDacEnabled})
        rig.Set(index, 0);
    rig.Set(kOversampling, 2);
    std::vector<double> noise(512);
    // Deterministic noise-like input, sin(i²) scaled to 0.8.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = std::sin(double(i * i)) * 0.8;
    rig.ProcessMono(noise);
    // The same choice applied again, with no change of factor.
    if (applyChoiceAgain)
        rig.Set(kOversampling, 2);
    EXPECT_EQ(rig.plugin.OversamplingFactor(), 4);
    // 64 samples of silence through the rig; their output shows any ringing memory.
    return rig.ProcessMono(std::vector<double>(64, 0.0));
}

TEST(OversamplingChoice, Applying4XAgainPreparesAndResetsAgain)
{
    EXPECT_NE(SilenceAfterNoise(false), std::vector<double>(64, 0.0)) << "memories ring on";
    EXPECT_EQ(SilenceAfterNoise(true), std::vector<double>(64, 0.0)) << "the second \"4X\" cleared them";
}

TEST(OversamplingChoice, Vst3InstanceKeepsTheStartFactorUntilTheChoiceIsAppliedAgain)
{
    // A VST3 instance at 96000 Hz keeps the 4x that "Auto" picked at 48000 Hz during
    // initialisation, with 5 samples of latency, until the choice is applied again and gives 2x.
    PluginRig vst3({.sampleRate = 96000});
    EXPECT_EQ(vst3.plugin.OversamplingFactor(), 4) << "Auto chosen at 48000 Hz during initialisation";
    EXPECT_EQ(vst3.plugin.InputStage(0).GetSampleRate(), 384000);
    EXPECT_EQ(vst3.plugin.GetLatency(), 5);
    vst3.Set(kOversampling, 3);
    EXPECT_EQ(vst3.plugin.OversamplingFactor(), 2);
    EXPECT_EQ(vst3.plugin.InputStage(0).GetSampleRate(), 192000);

    // An AAX instance at the same rate starts at 1x with no latency, its stages at the host rate.
    PluginRig aax({.format = HostFormat::Aax, .sampleRate = 96000});
    EXPECT_EQ(aax.plugin.OversamplingFactor(), 1);
    EXPECT_EQ(aax.plugin.GetLatency(), 0);
    EXPECT_EQ(aax.plugin.InputStage(0).GetSampleRate(), 96000);
}

// A host that knows its rate before it passes the defaults (an LV2 host, the render command) has
// "Auto" chosen for that rate; a later rate change keeps the factor.
TEST(OversamplingChoice, InitialisedAtTheHostsRateAutoIsChosenForIt)
{
    // When the host initialises at its rate, "Auto" is chosen for that rate: 44100 Hz gives 4x,
    // 96000 Hz 2x, 192000 Hz 1x.
    for (const auto& [rate, factor] : {std::pair{44100.0, 4}, {96000.0, 2}, {192000.0, 1}}) {
        BrelvoZilk plugin({});
        HostProfile host(plugin, HostFormat::Vst3);
        host.InitialiseAtRate(rate);
        host.SetChannelConnections(2, 2);
        host.SetSampleRateAndBlockSize(rate, 512);
        EXPECT_EQ(plugin.OversamplingFactor(), factor) << rate;
        EXPECT_EQ(plugin.GetLatency(), factor == 1 ? 0 : 5) << rate;
        EXPECT_EQ(plugin.InputStage(0).GetSampleRate(), factor * static_cast<int>(rate)) << rate;

        // A later rate change does not choose the factor again.
        host.SetSampleRateAndBlockSize(48000, 512);
        EXPECT_EQ(plugin.OversamplingFactor(), factor) << rate << ", then 48000 Hz: the factor stays";
    }
}

TEST(OversamplingChoice, TakesTheInstanceLock)
{
    PluginRig rig;
    // The test thread holds the lock that editor resizes take, before the changing thread starts.
    std::unique_lock<std::recursive_mutex> held(rig.plugin.InstanceLock());
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread change([&] {
        started = true;
        rig.Set(kOversampling, 0);
        done = true;
    });
    // Waiting cannot be observed, only its absence: once the thread runs, it gets a window in which
    // to finish wrongly.
    while (!started)
        std::this_thread::yield();
    // Gives the changing thread 20 ms in which it would finish if it did not wait for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done) << "waits while an editor resize holds the lock";
    held.unlock();
    change.join();
    // Once the lock is released the change completes: choice 0 is 1x.
    EXPECT_EQ(rig.plugin.OversamplingFactor(), 1);
}

TEST(ParamChanges, InitialisationBeforeAnyRateSetsTheConvertersUpWithoutFailing)
{
    BrelvoZilk plugin({});
    HostProfile host(plugin, HostFormat::Vst2);
    host.Initialise(); // index 5 calls setRates with a processing rate of 0
    // Before any rate the instance still picks 4x.
    EXPECT_EQ(plugin.OversamplingFactor(), 4);
    EXPECT_EQ(plugin.Adc(0).getStep(), 192000.0 / 44100.0) << "the reset of index 24 sets up at 4 x 48000 Hz";
    host.SetSampleRateAndBlockSize(44100, 512);
    // At 44100 Hz and 4x the ADC step is 4 x 44100 / 44100 = 4.
    EXPECT_EQ(plugin.Adc(0).getStep(), 4.0);
}

} // namespace
} // namespace brelvo
