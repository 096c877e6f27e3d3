/*
 * Tests of the plug-in class on its own, built from an empty options brace and driven either
 * directly or through a HostProfile that acts as a host of a given format. They cover a fresh
 * instance's state and its fixed configuration record and format identifiers. They check that a
 * stored parameter value reaches the snapshot only through ApplyParamChange, and that each
 * instance keeps its own snapshot. The last test checks that a processed block copies input to
 * exactly the connected outputs.
 */
#include "plugin/BrelvoZilk.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/HostProfile.h"

namespace brelvo {
namespace {

// Checks every snapshot entry from 0 to kNumParams - 1 against its default in kParamTable; `why`
// goes into each failure message to say why the defaults should be there.
void ExpectSnapshotHoldsDefaults(const BrelvoZilk& plugin, const char* why)
{
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(plugin.Snapshot().Load(i), kParamTable[i].defaultValue) << "entry " << i << ": " << why;
}

TEST(BrelvoZilk, StartState)
{
    // No host call is made, so these are the values straight from the constructor: the whole
    // sample rate is still 0 while GetSampleRate already reports 48000.
    const BrelvoZilk plugin({});
    ExpectSnapshotHoldsDefaults(plugin, "filled at declaration");
    EXPECT_EQ(plugin.ConnectedChannels(), 2);
    EXPECT_EQ(plugin.PreparedBlockSize(), 512);
    EXPECT_EQ(plugin.WholeSampleRate(), 0);
    EXPECT_EQ(plugin.OversamplingFactor(), 1);
    EXPECT_EQ(plugin.NPresets(), 1);
    EXPECT_EQ(plugin.GetLatency(), 0);
    EXPECT_EQ(plugin.GetSampleRate(), 48000.0);
}

TEST(BrelvoZilk, ConfigurationRecordAndIdentity)
{
    // Config() is read from a temporary instance; the record is fixed, so any change to the
    // plug-in's declaration must be mirrored here.
    const PluginConfig c = BrelvoZilk({}).Config();
    EXPECT_EQ(c.nParams, 26);
    EXPECT_EQ(c.nPresets, 1);
    EXPECT_EQ(c.channelIO, "1-1 2-2");
    EXPECT_EQ(c.pluginName, "BrelvoZilk");
    EXPECT_EQ(c.productName, "BrelvoZilk");
    EXPECT_EQ(c.makerName, "Brelvo");
    EXPECT_EQ(c.version, 65539);
    EXPECT_EQ(c.pluginCode, 0x32666E6Cu) << "\"2fnl\", first character most significant";
    EXPECT_EQ(c.makerCode, 0x4272766Fu) << "\"Brvo\"";
    EXPECT_EQ(c.latency, 0);
    EXPECT_FALSE(c.midiIn || c.midiOut || c.mpe);
    EXPECT_TRUE(c.stateChunks);
    EXPECT_EQ(c.pluginType, 0);
    EXPECT_TRUE(c.hasEditor);
    EXPECT_EQ(std::vector<int>({c.editorWidth, c.editorHeight, c.minWidth, c.maxWidth, c.minHeight, c.maxHeight}),
              std::vector<int>({800, 600, 400, 1600, 300, 1200}));
    EXPECT_TRUE(c.hostResize);

    // The last two words of the VST3 class id are the maker code and the plugin code checked
    // above, in that order.
    EXPECT_EQ(kVst3ClassId, (std::array<std::uint32_t, 4>{0xF2AEE70D, 0x00DE4F4E, 0x4272766F, 0x32666E6C}));
    EXPECT_EQ(kAaxTypeNativeMono, 0x49454631u);
    EXPECT_EQ(kAaxTypeNativeStereo, 0x49454632u);
    EXPECT_EQ(kAaxTypeAudioSuiteMono, 0x49454131u);
    EXPECT_EQ(kAaxTypeAudioSuiteStereo, 0x49454132u);
    // The AAX chunk id is not a value of its own; it must equal the plugin code.
    EXPECT_EQ(kAaxChunkId, c.pluginCode);
}

TEST(BrelvoZilk, ApplyParamChangeWritesTheStoredValueIntoTheSnapshot)
{
    BrelvoZilk plugin({});
    // Set only stores the value on the parameter; the snapshot keeps the default 0.0 until
    // ApplyParamChange copies it across.
    plugin.GetParam(kInputGain).Set(6.0);
    EXPECT_EQ(plugin.Snapshot().Load(kInputGain), 0.0) << "storing alone does not reach the snapshot";
    plugin.ApplyParamChange(kInputGain, kSourceHost, -1);
    EXPECT_EQ(plugin.Snapshot().Load(kInputGain), 6.0);
}

TEST(BrelvoZilk, TwoInstancesHoldSeparateSnapshots)
{
    BrelvoZilk a({});
    BrelvoZilk b({});
    // Only `a` gets a host; its change must reach neither `b`'s snapshot nor `b`'s stored
    // parameter, which both keep 1.0.
    HostProfile hostA(a, HostFormat::Vst3);
    hostA.SetParamFromHost(kAdcEnabled, 0.0);
    EXPECT_EQ(a.Snapshot().Load(kAdcEnabled), 0.0);
    EXPECT_EQ(b.Snapshot().Load(kAdcEnabled), 1.0) << "the other instance's converter keeps running";
    EXPECT_EQ(b.GetParam(kAdcEnabled).Value(), 1.0);
}

TEST(BrelvoZilk, AaxProfileKeepsTheDefaultsInTheSnapshot)
{
    BrelvoZilk plugin({});
    // A full AAX setup and one 64-frame block must leave every snapshot entry at its default.
    HostProfile host(plugin, HostFormat::Aax);
    host.Initialise();
    host.SetChannelConnections(2, 2);
    host.SetSampleRateAndBlockSize(44100.0, 512);
    std::vector<double> left(64, 0.25), right(64, -0.5);
    double* channels[] = {left.data(), right.data()};
    host.ProcessBlock(channels, channels, 64);
    ExpectSnapshotHoldsDefaults(plugin, "no defaults pass through the change handler, yet they are there");
}

TEST(BrelvoZilk, ProcessBlockCopiesInputToTheConnectedOutputs)
{
    // Runs once mono and once stereo; the outputs start at 9.0 so that a channel the instance
    // never writes still shows 9.0.
    for (int n : {1, 2}) {
        BrelvoZilk plugin({});
        HostProfile host(plugin, HostFormat::Vst3);
        host.Initialise();
        host.SetChannelConnections(n, n);
        host.SetSampleRateAndBlockSize(48000.0, 512);
        std::vector<double> in0 = {0.1, 0.2, 0.3}, in1 = {-0.1, -0.2, -0.3};
        std::vector<double> out0(3, 9.0), out1(3, 9.0);
        double* ins[] = {in0.data(), in1.data()};
        double* outs[] = {out0.data(), out1.data()};
        host.ProcessBlock(ins, outs, 3);
        EXPECT_EQ(out0, in0);
        EXPECT_EQ(out1, n == 2 ? in1 : std::vector<double>(3, 9.0)) << "a mono instance touches channel 0 only";
        EXPECT_EQ(plugin.ConnectedChannels(), n);
    }
}

} // namespace
} // namespace brelvo
