/*
 * These tests check four things. ProcessingGate runs a set-up callback at once only while no audio
 * block is inside the gate. A block that arrives during a set-up gives up instead of waiting.
 * HostProfile starts and stops processing on the plug-in. Parameter values queued for the page go
 * out once each, in index order.
 */
#include "framework/ProcessingGate.h"

#include <gtest/gtest.h>

#include <thread>

#include "RecordingPlugin.h"
#include "framework/HostProfile.h"

namespace brelvo {
namespace {

// RunIfIdle returns whether it ran the callback. After Enter succeeds, set-ups are refused until
// SetProcessing(false) clears the processing flag.
TEST(ProcessingGate, SetUpsRunAtOnceUntilTheAudioThreadEnters)
{
    ProcessingGate gate;
    int runs = 0;
    EXPECT_TRUE(gate.RunIfIdle([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(gate.Enter());
    EXPECT_TRUE(gate.IsProcessing());
    EXPECT_FALSE(gate.RunIfIdle([&] { ++runs; })) << "left to the audio thread";
    EXPECT_EQ(runs, 1);
    gate.SetProcessing(false);
    EXPECT_TRUE(gate.RunIfIdle([&] { ++runs; }));
    EXPECT_EQ(runs, 2);
}

TEST(ProcessingGate, TheAudioThreadNeverWaitsForASetUpInProgress)
{
    ProcessingGate gate;
    bool entered = true;
    // Enter runs on another thread that is joined inside the set-up callback. If Enter blocked
    // while the set-up held the gate, the join would never return.
    gate.RunIfIdle([&] { std::thread([&] { entered = gate.Enter(); }).join(); });
    EXPECT_FALSE(entered) << "a block meeting a set-up in progress gives up instead of waiting";
    EXPECT_FALSE(gate.IsProcessing());
    // Once RunIfIdle has returned, the gate is idle again and a later Enter succeeds.
    EXPECT_TRUE(gate.Enter()) << "the next block enters";
}

TEST(ProcessingGate, HostProfileStartsAndStopsProcessing)
{
    test::RecordingPlugin plugin(0);
    HostProfile profile(plugin, HostFormat::Vst3);
    EXPECT_FALSE(plugin.IsProcessing());
    profile.SetProcessing(true);
    EXPECT_TRUE(plugin.IsProcessing());
    profile.SetProcessing(false);
    EXPECT_FALSE(plugin.IsProcessing());
    // The null buffers are accepted because RecordingPlugin's ProcessBlock only records the frame
    // count.
    profile.ProcessBlock(nullptr, nullptr, 16);
    EXPECT_TRUE(plugin.IsProcessing()) << "a block without a start starts processing";
}

TEST(PageQueue, QueuedValuesReachThePageOnceInIndexOrder)
{
    struct Page : WebView {
        void LoadHtml(std::string_view) override {}
        void EvaluateScript(std::string_view s) override { scripts.emplace_back(s); }
        void Resize(int, int) override {}
        std::vector<std::string> scripts;
    } page;
    test::RecordingPlugin plugin(70); // more than one word of bits
    plugin.AttachWebView(page);
    // Index 3 is queued twice but sent once. Indices 70 and -1 fall outside 0..69 and are dropped.
    // Indices 3 and 66 are gain parameters (index % 3 == 0) whose default 0 in -15..15 normalises
    // to 0.5.
    plugin.QueueParamValueForPage(66);
    plugin.QueueParamValueForPage(3);
    plugin.QueueParamValueForPage(3);
    plugin.QueueParamValueForPage(70); // no such parameter
    plugin.QueueParamValueForPage(-1);
    EXPECT_TRUE(page.scripts.empty());
    plugin.SendQueuedParamValuesToPage();
    // The output is in ascending index order although 66 was queued first.
    EXPECT_EQ(page.scripts, (std::vector<std::string>{"SPVFD(3, 0.500000)", "SPVFD(66, 0.500000)"}));
    // Sending empties the queue, so a second send adds no script.
    plugin.SendQueuedParamValuesToPage();
    EXPECT_EQ(page.scripts.size(), 2u);
}

} // namespace
} // namespace brelvo
