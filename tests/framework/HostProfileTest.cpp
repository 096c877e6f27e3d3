/*
 * Tests HostProfile, which sits between a host format and a RecordingPlugin that logs each call it
 * receives. Initialise passes every parameter default for the VST formats and none for AAX.
 * SetSampleRateAndBlockSize and ProcessBlock decide when the plugin is reset and with which block
 * size. SetParamFromHost and SetParamValueFromHost store host changes and apply them with
 * kSourceHost and a trailing integer that defaults to -1. Expected turns a brace list into a
 * vector so a whole call log compares in one EXPECT_EQ.
 */
#include "framework/HostProfile.h"

#include <gtest/gtest.h>

#include <thread>

#include "RecordingPlugin.h"

namespace brelvo {
namespace {

using test::Call;
using test::RecordingPlugin;

std::vector<Call> Expected(std::initializer_list<Call> calls)
{
    return calls;
}

TEST(HostProfile, Vst3AndVst2PassEveryDefaultWithSource0InIndexOrder)
{
    for (HostFormat format : {HostFormat::Vst3, HostFormat::Vst2}) {
        RecordingPlugin plugin;
        plugin.GetParam(0).Set(3.0); // a value changed before start-up is passed as it stands
        HostProfile profile(plugin, format);
        profile.Initialise();
        // Each parameter gets its apply call followed at once by its editor call; the applies are
        // not grouped first.
        EXPECT_EQ(plugin.calls, Expected({{"apply", 0, 0, -1},
                                          {"editor", 0, 0},
                                          {"apply", 1, 0, -1},
                                          {"editor", 1, 0},
                                          {"apply", 2, 0, -1},
                                          {"editor", 2, 0}}));
        EXPECT_EQ(plugin.calls[2].value, 1.0);
        EXPECT_EQ(plugin.calls[4].value, 3500.0);
    }
}

TEST(HostProfile, AaxPassesNoDefaults)
{
    RecordingPlugin plugin;
    HostProfile(plugin, HostFormat::Aax).Initialise();
    EXPECT_TRUE(plugin.calls.empty());
}

TEST(HostProfile, EveryProfileResetsBeforeTheFirstBlock)
{
    for (HostFormat format : {HostFormat::Vst3, HostFormat::Vst2, HostFormat::Aax}) {
        RecordingPlugin plugin(0);
        HostProfile profile(plugin, format);
        profile.SetSampleRateAndBlockSize(96000.0, 256);
        profile.ProcessBlock(nullptr, nullptr, 256);
        EXPECT_EQ(plugin.calls, Expected({{"reset", 256}, {"process", 256}}));
        // The reset call records the sample rate in force when it runs, which must already be the
        // new one.
        EXPECT_EQ(plugin.calls[0].value, 96000.0) << "the rate is set when the reset runs";

        RecordingPlugin unprepared(0);
        HostProfile lazy(unprepared, format);
        lazy.ProcessBlock(nullptr, nullptr, 64);
        lazy.ProcessBlock(nullptr, nullptr, 64);
        // Without a prior SetSampleRateAndBlockSize, the first block brings one reset with block
        // size 512, and later blocks process without another reset.
        EXPECT_EQ(unprepared.calls, Expected({{"reset", 512}, {"process", 64}, {"process", 64}}))
            << "a block before any reset is preceded by one at the start rate";
    }
}

TEST(HostProfile, AaxBlockGrowthRaisesTheBlockSizeAndResetsOnTheAudioThread)
{
    RecordingPlugin plugin(0);
    HostProfile profile(plugin, HostFormat::Aax);
    profile.SetSampleRateAndBlockSize(48000.0, 512);
    // Clears the reset caused by SetSampleRateAndBlockSize so only the audio-thread calls remain.
    plugin.calls.clear();

    std::thread::id audio;
    // The blocks run on a separate thread; join() completes the log before it is checked. The
    // first 1024-frame block exceeds 512 and causes one reset, the second does not, and 700 frames
    // do not lower the block size.
    std::thread([&] {
        audio = std::this_thread::get_id();
        profile.ProcessBlock(nullptr, nullptr, 1024);
        profile.ProcessBlock(nullptr, nullptr, 1024);
        profile.ProcessBlock(nullptr, nullptr, 700);
    }).join();
    EXPECT_EQ(plugin.calls, Expected({{"reset", 1024}, {"process", 1024}, {"process", 1024}, {"process", 700}}));
    EXPECT_EQ(plugin.calls[1].value, 1024.0) << "the block sees the raised block size";
    EXPECT_EQ(plugin.calls[0].thread, audio);
}

TEST(HostProfile, VstProfilesLeaveTheBlockSizeAlone)
{
    for (HostFormat format : {HostFormat::Vst3, HostFormat::Vst2}) {
        RecordingPlugin plugin(0);
        HostProfile profile(plugin, format);
        profile.SetSampleRateAndBlockSize(48000.0, 512);
        profile.ProcessBlock(nullptr, nullptr, 1024);
        // For VST formats a 1024-frame block is processed with no new reset, and the reset keeps
        // 512.
        EXPECT_EQ(plugin.calls, Expected({{"reset", 512}, {"process", 1024}}));
    }
}

TEST(HostProfile, HostChangesStoreThenApplyWithSource1)
{
    RecordingPlugin plugin;
    HostProfile profile(plugin, HostFormat::Vst3);
    profile.SetParamFromHost(0, 0.75, 17);
    profile.SetParamFromHost(3, 0.5);
    // Index 3 and index -1 are outside the plug-in's parameters, so only the first change reaches
    // the log.
    profile.SetParamFromHost(-1, 0.5);
    ASSERT_EQ(plugin.calls, Expected({{"apply", 0, kSourceHost, 17}})) << "indices the plug-in lacks are ignored";
    // The normalised 0.75 is stored as 7.5 in parameter 0's range before it is applied.
    EXPECT_NEAR(plugin.calls[0].value, 7.5, 1e-12);
}

TEST(HostProfile, PlainValuedHostChangesAreStoredExactly)
{
    RecordingPlugin plugin;
    HostProfile profile(plugin, HostFormat::Vst3);
    profile.SetParamValueFromHost(2, 3500.0);
    profile.SetParamValueFromHost(1, 1.7, 4);
    // Index 5 is outside the parameters and is ignored.
    profile.SetParamValueFromHost(5, 1.0);
    ASSERT_EQ(plugin.calls, Expected({{"apply", 2, kSourceHost, -1}, {"apply", 1, kSourceHost, 4}}));
    EXPECT_EQ(plugin.calls[0].value, 3500.0) << "no trip through the normalised form";
    EXPECT_EQ(plugin.calls[1].value, 2.0) << "stepped and clamped";
}

TEST(HostProfile, ZeroFramesDoNothing)
{
    RecordingPlugin plugin(0);
    // With zero frames there is neither a reset nor a process call, even though no reset has
    // happened yet.
    HostProfile(plugin, HostFormat::Aax).ProcessBlock(nullptr, nullptr, 0);
    EXPECT_TRUE(plugin.calls.empty());
}

} // namespace
} // namespace brelvo
