// The instance's processing objects: their set-up at creation and at reset, and the block chain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "PluginRig.h"
#include "plugin/ParamMath.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;
using test::Sine;

// The hiss level every analog stage reports right after construction.
constexpr double kHissLevel = 3.981071705535956e-06;
// 10^(-90/20): the -90 dB default of the dither level, and also the noise level both converters
// start with.
constexpr double kMinus90dB = 3.162277660169027e-05;

// A constructed instance with no host already has both channels' stages and converters configured
// from the defaults. The A/D step is computed from 48000 against the default 44.1K target, with no
// oversampling factor in it.
TEST(SignalPath, CreationSetsUpEveryObjectAtTheStartRate)
{
    const BrelvoZilk plugin({});
    for (int c = 0; c < 2; ++c) {
        for (const AnalogStage* stage : {&plugin.InputStage(c), &plugin.OutputStage(c)}) {
            EXPECT_EQ(stage->GetModel(), 0);
            EXPECT_EQ(stage->GetSampleRate(), 48000) << "the framework's rate before the host sets one";
            EXPECT_EQ(stage->GetColour(), 0.0);
            EXPECT_EQ(stage->GetGain(), 1.0) << "0 dB";
            EXPECT_EQ(stage->GetHeadroom(), 18.0) << "drive 0 %";
            EXPECT_EQ(stage->GetHissLevel(), kHissLevel);
            EXPECT_FALSE(stage->GetBypass());
        }
        const adc& a = plugin.Adc(c);
        EXPECT_EQ(a.getBitDepth(), 16);
        EXPECT_EQ(a.getNoiseLevel(), kMinus90dB);
        EXPECT_EQ(a.getStep(), 48000.0 / 44100.0) << "setRates(48000, 44100)";
        EXPECT_EQ(a.getInterpolation(), 3);
        EXPECT_EQ(plugin.Dac(c).getBitDepth(), 16);
        EXPECT_EQ(plugin.Dac(c).getNoiseLevel(), kMinus90dB);
    }
}

// One row per setting the reset pushes: the parameter value stored silently, then what the objects hold.
struct ResetCase {
    const char* what;
    int index;
    // The value in the parameter's own unit, stored with PluginRig::Store.
    double value;
    // True when channel c's objects hold the setting.
    std::function<bool(const BrelvoZilk&, int c)> holds;
};

TEST(SignalPath, ResetPushesTheConfiguringParametersToBothChannels)
{
    // The drive rows (0 % → 18 dB, 50 % → 9 dB, 100 % → 0 dB) fit 18 dB of headroom scaled down
    // linearly with drive. The 22K row expects a step of 4 * 48000 / 22050 ≈ 8.707, since the
    // reset uses the oversampled rate.
    const std::vector<ResetCase> cases = {
        {"input drive 50 % is 9 dB of headroom", kInputDrive, 50,
         [](const BrelvoZilk& p, int c) { return p.InputStage(c).GetHeadroom() == 9.0; }},
        {"output drive 100 % leaves no headroom", kOutputDrive, 100,
         [](const BrelvoZilk& p, int c) { return p.OutputStage(c).GetHeadroom() == 0.0; }},
        {"analog input off bypasses and silences the hiss", kInputEnabled, 0,
         [](const BrelvoZilk& p, int c) { return p.InputStage(c).GetBypass() && !p.InputStage(c).GetHissOn(); }},
        {"output hiss off", kOutputHiss, 0,
         [](const BrelvoZilk& p, int c) { return !p.OutputStage(c).GetHissOn() && !p.OutputStage(c).GetBypass(); }},
        {"ADC bit depth \"8\"", kAdcBitDepth, 6,
         [](const BrelvoZilk& p, int c) { return p.Adc(c).getBitDepth() == 8; }},
        {"resample freq \"22K\" is 22050 Hz (at 4x)", kAdcResampleFreq, 3,
         [](const BrelvoZilk& p, int c) { return p.Adc(c).getStep() == 4 * 48000.0 / 22050.0; }},
        {"interpolation sample & hold", kAdcResampleInterpolation, 1,
         [](const BrelvoZilk& p, int c) { return p.Adc(c).getInterpolation() == 1; }},
        {"anti-alias off", kAdcAntialiasEnabled, 0,
         [](const BrelvoZilk& p, int c) { return !p.Adc(c).getAntiAliasOn(); }},
        {"resample off", kAdcResampleEnabled, 0, [](const BrelvoZilk& p, int c) { return !p.Adc(c).getResampleOn(); }},
        {"DAC bit depth \"4\"", kDacBitDepth, 7,
         [](const BrelvoZilk& p, int c) { return p.Dac(c).getBitDepth() == 4; }},
        {"dither -60 dB", kDacDitherLevel, -60,
         [](const BrelvoZilk& p, int c) { return p.Dac(c).getNoiseLevel() == DbToFactor(-60); }},
    };
    for (const ResetCase& row : cases) {
        // A fresh rig per row keeps one setting from leaking into the next.
        PluginRig rig;
        rig.Store(row.index, row.value);
        // Checking before the reset shows that Store alone changed nothing, so the later pass is
        // the reset's doing.
        EXPECT_FALSE(row.holds(rig.plugin, 0)) << row.what << ": not before the reset";
        rig.plugin.ResetForSampleRate();
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(row.holds(rig.plugin, c)) << row.what << ", channel " << c;
    }
}

TEST(SignalPath, ResetLeavesGainsBitReductionSwitchesAndConverterNoiseAlone)
{
    PluginRig rig;
    // Turning the I/O gain link off first lets the two gains be set to different values.
    rig.Set(kLinkIoGain, 0);
    rig.Set(kInputGain, 6);
    rig.Set(kOutputGain, -3);
    rig.Set(kAdcBitReductionEnabled, 0);
    rig.Set(kDacBitReductionEnabled, 0);
    // These store the defaults back silently; a reset that re-pushed them would undo the host
    // values checked below.
    rig.Store(kInputGain, 0);
    rig.Store(kOutputGain, 0);
    rig.Store(kAdcBitReductionEnabled, 1);
    rig.Store(kDacBitReductionEnabled, 1);
    rig.host.SetSampleRateAndBlockSize(96000.0, 512);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(rig.plugin.InputStage(c).GetGain(), DbToFactor(6));
        EXPECT_EQ(rig.plugin.OutputStage(c).GetGain(), DbToFactor(-3));
        EXPECT_FALSE(rig.plugin.Adc(c).getBitReductionOn());
        EXPECT_FALSE(rig.plugin.Dac(c).getBitReductionOn());
        EXPECT_EQ(rig.plugin.Adc(c).getNoiseLevel(), kMinus90dB) << "only the constructor sets it";
    }
}

TEST(SignalPath, WholeRateAndProcessingRate)
{
    // 44100.9 truncates to a whole rate of 44100. Auto picked 4x at the start rate and keeps it,
    // so the objects run at 4 * 44100 = 176400, and the A/D step for the 44.1K target is 176400 /
    // 44100 = 4.
    PluginRig rig({.sampleRate = 44100.9});
    EXPECT_EQ(rig.plugin.WholeSampleRate(), 44100);
    EXPECT_EQ(rig.plugin.OversamplingFactor(), 4) << "Auto chosen at the start rate 48000";
    EXPECT_EQ(rig.plugin.InputStage(0).GetSampleRate(), 176400);
    EXPECT_EQ(rig.plugin.OutputStage(1).GetSampleRate(), 176400);
    EXPECT_EQ(rig.plugin.Adc(1).getStep(), 176400.0 / 44100.0);
}

TEST(SignalPath, ResampleFreq8KAt2xAnd48kHz)
{
    PluginRig rig;
    // Index 1 is 2X and index 5 is 8K, so at 48 kHz the A/D model runs at 96000 and steps 96000 /
    // 8000 = 12. Its cutoff sits at half the target rate, 4000 / 96000 ≈ 0.0417.
    rig.Set(kOversampling, 1);
    rig.Set(kAdcResampleFreq, 5);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(rig.plugin.Adc(c).getStep(), 96000.0 / 8000.0) << "setRates(96000, 8000)";
        EXPECT_EQ(rig.plugin.Adc(c).getCutoff(), 0.5 * 8000.0 / 96000.0);
    }
    rig.Store(kAdcResampleFreq, 0);
    rig.plugin.ResetForSampleRate();
    // After 44.1K is stored silently, only the reset brings the step to 96000 / 44100.
    EXPECT_EQ(rig.plugin.Adc(0).getStep(), 96000.0 / 44100.0) << "the reset calls setRates with the processing rate";
}

TEST(SignalPath, LogicGetsALongTailFromTheFirstReset)
{
    // Only the exact host name "Logic Pro X" gets the long tail, and only from the first reset on;
    // before any reset every instance reports 0.
    for (const char* name : {"Logic Pro X", "REAPER", ""}) {
        BrelvoZilk plugin(InstanceInfo{name});
        EXPECT_EQ(plugin.GetTailSize(), 0) << name;
        plugin.ResetForSampleRate();
        EXPECT_EQ(plugin.GetTailSize(), std::string(name) == "Logic Pro X" ? 16777215 : 0) << name;
    }
}

TEST(SignalPath, AaxBlockGrowthResetsAndPreparesOnce)
{
    // AAX: a block larger than the prepared size is preceded by a reset, which picks up silently
    // stored settings. Blocks no larger than the prepared 1024 are not, so the later stored 4-bit
    // setting stays unapplied.
    PluginRig rig({.format = HostFormat::Aax});
    rig.host.SetProcessing(true);
    std::vector<std::vector<double>> block(2, std::vector<double>(1024, 0.1));
    rig.Store(kAdcBitDepth, 6);
    rig.Process(block);
    EXPECT_EQ(rig.plugin.PreparedBlockSize(), 1024);
    EXPECT_EQ(rig.plugin.Adc(0).getBitDepth(), 8) << "the grown block was preceded by a reset";

    rig.Store(kAdcBitDepth, 7);
    rig.Process(block);
    std::vector<std::vector<double>> shorter(2, std::vector<double>(700, 0.1));
    rig.Process(shorter);
    EXPECT_EQ(rig.plugin.Adc(0).getBitDepth(), 8) << "blocks of 1024 frames or fewer reset nothing";
    EXPECT_EQ(rig.plugin.PreparedBlockSize(), 1024);
}

TEST(SignalPath, ABlockSizeChangeReachesTheOversamplerWithTheNextBlock)
{
    PluginRig rig({.blockSize = 256});
    // The host's 256 is not applied until a block arrives, so the prepared size still holds 512
    // until then.
    EXPECT_EQ(rig.plugin.PreparedBlockSize(), 512) << "nothing prepared before a block";
    std::vector<std::vector<double>> block(2, std::vector<double>(256, 0.1));
    rig.Process(block);
    EXPECT_EQ(rig.plugin.PreparedBlockSize(), 256);
}

TEST(SignalPath, MonoRunsOnlyChannelZero)
{
    PluginRig rig({.channels = 1});
    std::vector<double> left = Sine(512, 1000, 48000, 0.5);
    std::vector<double> right(512, 0.25);
    const std::vector<double> rightBefore = right;
    double* pointers[] = {left.data(), right.data()};
    rig.host.ProcessBlock(pointers, pointers, 512);
    // The input stage's block peak times its make-up gain comes back to the sine's amplitude of
    // 0.5, within 0.01.
    EXPECT_NEAR(rig.plugin.InputStage(0).GetBlockPeak() * rig.plugin.InputStage(0).GetMakeUpGain(), 0.5, 0.01);
    EXPECT_EQ(rig.plugin.InputStage(1).GetBlockPeak(), 0.0);
    EXPECT_EQ(rig.plugin.OutputStage(1).GetBlockPeak(), 0.0);
    EXPECT_EQ(right, rightBefore) << "channel 1 is neither processed nor written";
    EXPECT_EQ(rig.plugin.ConnectedChannels(), 1);
}

// With hiss and the D/A model off, silence leaves every object's state at rest except the A/D model's
// resampler, whose position moves with every sample it sees. Instances are made with the same
// component tolerances. The second block of silence runs with the A/D model on or off; switched back
// on, the model's filter fades in the same way after any gap.
std::vector<double> SineAfterSilence(bool adcDuringSecondBlock, int secondBlockFrames)
{
    // Seeding before the rig is built makes every call construct identical instances, so the
    // outputs can be compared sample for sample.
    std::srand(11);
    PluginRig rig({.channels = 1});
    rig.Set(kInputHiss, 0);
    rig.Set(kOutputHiss, 0);
    rig.Set(kDacEnabled, 0);
    rig.ProcessMono(std::vector<double>(300, 0.0));
    const std::vector<double> silence(static_cast<std::size_t>(secondBlockFrames), 0.0);
    rig.Set(kAdcEnabled, adcDuringSecondBlock ? 1 : 0);
    // With hiss and the D/A model off, silence comes out exactly as silence, whatever the A/D
    // switch.
    EXPECT_EQ(rig.ProcessMono(silence), silence);
    rig.Set(kAdcEnabled, 1);
    return rig.ProcessMono(Sine(512, 3000, 48000, 0.5));
}

TEST(SignalPath, AdcOffSkipsTheWholeModel)
{
    // Only the length of the second block differs between each pair of calls. With the model off
    // the outputs match exactly; with it on, the resampler's position differs, and so do the
    // outputs.
    EXPECT_EQ(SineAfterSilence(false, 100), SineAfterSilence(false, 200))
        << "the A/D model saw nothing of the second block";
    EXPECT_NE(SineAfterSilence(true, 100), SineAfterSilence(true, 200))
        << "the same blocks with the model on move its state";
}

TEST(SignalPath, ConverterSwitchesActFromTheNextSlice)
{
    PluginRig rig({.channels = 1});
    // No oversampling, 4 bits, and the D/A model and both stages off leave the A/D quantiser as
    // the main source of error.
    rig.Set(kOversampling, 0);
    rig.Set(kAdcBitDepth, 7); // 4 bits: steps of 1/8
    rig.Set(kDacEnabled, 0);
    rig.Set(kInputEnabled, 0);
    rig.Set(kOutputEnabled, 0);
    // One sine across the blocks, well above the four DC blockers of the bypassed stages. The floor
    // quantiser's offset leaves the blockers a slow drift when the model goes off, so the error is
    // measured around its straight-line trend.
    const std::vector<double> sine = Sine(3 * 512, 3000, 48000, 0.5);
    // Each call takes the next 512 samples, so the three blocks continue one sine.
    int block = 0;
    const auto rmsErrorOfNextBlock = [&] {
        const std::vector<double> input(sine.begin() + block * 512, sine.begin() + (block + 1) * 512);
        ++block;
        const std::vector<double> x = rig.ProcessMono(input);
        const double n = static_cast<double>(x.size());
        double si = 0, se = 0, sii = 0, sie = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double e = x[i] - input[i];
            si += double(i), se += e, sii += double(i) * double(i), sie += double(i) * e;
        }
        // A least-squares line through the error against sample index: slope = (nΣie − ΣiΣe) /
        // (nΣi² − (Σi)²), with the offset taken from the means.
        const double slope = (n * sie - si * se) / (n * sii - si * si);
        const double offset = (se - slope * si) / n;
        double sum = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double r = x[i] - input[i] - (offset + slope * double(i));
            sum += r * r;
        }
        return std::sqrt(sum / n);
    };
    // Uniform quantisation with steps of 1/8 gives about 0.125 / √12 ≈ 0.036 rms, above the 0.025
    // bound; with the model off, the bound drops to 0.015.
    EXPECT_GT(rmsErrorOfNextBlock(), 0.025) << "4-bit A/D model: steps of 1/8";
    rig.Set(kAdcEnabled, 0);
    EXPECT_LT(rmsErrorOfNextBlock(), 0.015) << "the next block skips the A/D model";
    rig.Set(kAdcEnabled, 1);
    EXPECT_GT(rmsErrorOfNextBlock(), 0.025) << "and the one after runs it again";
}

} // namespace
} // namespace brelvo
