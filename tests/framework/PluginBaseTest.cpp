/*
 * Tests PluginBase through RecordingPlugin, which logs every call it receives. RecordingHost
 * implements HostCallbacks and records each notification together with the stored value and the
 * number of plugin calls made so far, so ordering can be checked. RecordingView implements WebView
 * and logs HTML, scripts and resizes in one list. The tests cover changes made by the plugin,
 * start settings, host detection from the name, latency, tail and channels, default presets, and
 * editor scripts with and without an attached view.
 */
#include "framework/PluginBase.h"

#include <gtest/gtest.h>

#include <thread>

#include "RecordingPlugin.h"

namespace brelvo {
namespace {

using test::Call;
using test::RecordingPlugin;

struct RecordingHost : HostCallbacks {
    explicit RecordingHost(RecordingPlugin& p) : plugin(p) {}
    // Reading the parameter's value and calls.size() at notification time shows whether the value
    // was stored before the host heard of it and whether ApplyParamChange had already run.
    void ParamChangedByPlugin(int index, double normalised) noexcept override
    {
        told.push_back(
            {index, normalised, plugin.GetParam(index).Value(), plugin.calls.size(), std::this_thread::get_id()});
    }
    void LatencyChanged(int samples) noexcept override { latencies.push_back(samples); }
    void EditorResizeRequested(int w, int h) noexcept override { sizes.emplace_back(w, h); }
    struct Told {
        int index;
        double normalised;
        double storedValue;
        std::size_t callsBefore;
        std::thread::id thread;
    };
    RecordingPlugin& plugin;
    std::vector<Told> told;
    std::vector<int> latencies;
    std::vector<std::pair<int, int>> sizes;
};

struct RecordingView : WebView {
    void LoadHtml(std::string_view html) override { log.push_back("html:" + std::string(html)); }
    void EvaluateScript(std::string_view script) override { log.emplace_back(script); }
    void Resize(int w, int h) override { log.push_back("resize:" + std::to_string(w) + "x" + std::to_string(h)); }
    std::vector<std::string> log;
};

TEST(PluginBase, SetFromPluginStoresThenTellsHostThenAppliesWithSource3OnTheCallingThread)
{
    RecordingPlugin plugin;
    RecordingHost host(plugin);
    plugin.SetHostCallbacks(&host);

    std::thread::id worker;
    // The change is made on a separate thread; the host notification and the apply must both run
    // on that same thread.
    std::thread([&] {
        worker = std::this_thread::get_id();
        plugin.SetParamFromPlugin(1, 0.8); // list 0..2: 1.6 rounds to 2
    }).join();

    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_EQ(host.told[0].index, 1);
    EXPECT_EQ(host.told[0].storedValue, 2.0) << "the value is stored before the host hears of it";
    // The host receives the position of the stored value 2, which is 1.0, not the 0.8 that was
    // requested.
    EXPECT_EQ(host.told[0].normalised, 1.0) << "the host gets the stored (rounded) position";
    EXPECT_EQ(host.told[0].callsBefore, 0u) << "the host is told before ApplyParamChange";
    EXPECT_EQ(host.told[0].thread, worker);
    ASSERT_EQ(plugin.calls.size(), 1u);
    EXPECT_EQ(plugin.calls[0], (Call{"apply", 1, kSourceEditor, -1}));
    EXPECT_EQ(plugin.calls[0].value, 2.0);
    EXPECT_EQ(plugin.calls[0].thread, worker);
}

TEST(PluginBase, StartValuesOfTheHostFacingSettings)
{
    RecordingPlugin plugin;
    EXPECT_EQ(plugin.GetSampleRate(), 48000.0);
    EXPECT_EQ(plugin.GetBlockSize(), 512);
    EXPECT_EQ(plugin.GetTailSize(), 0);
    EXPECT_EQ(plugin.GetLatency(), 7) << "from the configuration record";
    EXPECT_EQ(plugin.NInChansConnected(), 2);
    EXPECT_EQ(plugin.NOutChansConnected(), 2);
    EXPECT_EQ(plugin.GetHost(), kHostUnknown);
}

TEST(PluginBase, HostCodeIs21WhenTheLowerCasedNameContainsLogic)
{
    // The name is matched case-insensitively as a substring, so "Prologic" counts while the split
    // "Logi c" does not.
    const std::pair<const char*, int> cases[] = {
        {"Logic Pro", kHostLogic}, {"LOGIC", kHostLogic},    {"Apple logic pro x", kHostLogic},
        {"Prologic", kHostLogic},  {"Logi c", kHostUnknown}, {"REAPER", kHostUnknown},
        {"", kHostUnknown},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(HostCodeForName(name), code) << name;
        // The host code is also derived from the name in InstanceInfo when the plugin is
        // constructed.
        EXPECT_EQ(RecordingPlugin(3, 1, InstanceInfo{name}).GetHost(), code) << name;
    }
}

TEST(PluginBase, LatencyTailAndChannelsAsSet)
{
    RecordingPlugin plugin;
    RecordingHost host(plugin);
    plugin.SetHostCallbacks(&host);
    plugin.SetLatency(5);
    EXPECT_EQ(plugin.GetLatency(), 5);
    EXPECT_EQ(host.latencies, std::vector<int>{5});
    plugin.SetTailSize(0xFFFFFF);
    EXPECT_EQ(plugin.GetTailSize(), 16777215);
    plugin.SetChannelConnections(1, 1);
    EXPECT_EQ(plugin.NOutChansConnected(), 1);
    // Eight inputs are limited to the widest layout's two inputs, and a negative output count
    // becomes 0.
    plugin.SetChannelConnections(8, -1);
    EXPECT_EQ(plugin.NInChansConnected(), 2) << "no more than the widest layout";
    EXPECT_EQ(plugin.NOutChansConnected(), 0);
}

TEST(PluginBase, WidestLayoutReadsEveryPair)
{
    // Layouts are inputs-outputs pairs separated by spaces, and the widest takes the largest of
    // each side; an empty string gives 0.
    EXPECT_EQ(WidestLayout("1-1 2-2").outputs, 2);
    EXPECT_EQ(WidestLayout("2-1").inputs, 2);
    EXPECT_EQ(WidestLayout("2-1").outputs, 1);
    EXPECT_EQ(WidestLayout("").outputs, 0);
}

TEST(PluginBase, DefaultPresetFillsTheFirstUnfilledSlotNamedEmpty)
{
    RecordingPlugin plugin(3, 3);
    // writeMarker is written into the preset state, so each slot shows which call filled it.
    plugin.writeMarker = 11;
    plugin.MakeDefaultPreset();
    plugin.writeMarker = 22;
    // Each call fills the first unfilled slot whatever its second argument is: 1 lands in slot 1
    // here and, below, 5 lands in slot 2.
    plugin.MakeDefaultPreset("Mine", 1);
    std::int32_t v = 0;
    EXPECT_TRUE(plugin.GetPreset(0).filled);
    EXPECT_EQ(plugin.GetPreset(0).name, "Empty");
    plugin.GetPreset(0).state.GetInt32(v, 0);
    EXPECT_EQ(v, 11) << "the state is written into the slot";
    EXPECT_EQ(plugin.GetPreset(1).name, "Mine");
    EXPECT_FALSE(plugin.GetPreset(2).filled);

    plugin.MakeDefaultPreset(nullptr, 5);
    EXPECT_TRUE(plugin.GetPreset(2).filled);
    // There is one state write per filled slot, and this plugin has three slots.
    EXPECT_EQ(plugin.calls.size(), 3u) << "slots run out: no more writes";

    RecordingPlugin single;
    single.MakeDefaultPreset();
    single.MakeDefaultPreset();
    // The second call finds no free slot, so it writes nothing.
    EXPECT_EQ(single.calls.size(), 1u) << "with one slot only the first call stores a preset";
}

TEST(PluginBase, EditorOperationsDoNothingWithoutAWebView)
{
    RecordingPlugin plugin;
    RecordingHost host(plugin);
    plugin.SetHostCallbacks(&host);
    int inits = 0;
    plugin.SetEditorInitFunc([&] { ++inits; });
    plugin.LoadHtml("<p>");
    plugin.EvaluateScript("x()");
    plugin.SendParameterValueToPage(0, 0.5);
    plugin.SendAllParameterValuesToPage();
    plugin.SendControlValueToPage(0, -120.0);
    plugin.SendArbitraryMsgToPage(-2, 3, "abc");
    plugin.ResizeEditor(1000, 750);
    // Without a view, the editor init function never runs and no resize reaches the host.
    EXPECT_EQ(inits, 0);
    EXPECT_TRUE(host.sizes.empty());
    EXPECT_FALSE(plugin.HasWebView());
}

TEST(PluginBase, EditorOperationsFormatTheirScripts)
{
    RecordingPlugin plugin;
    RecordingHost host(plugin);
    plugin.SetHostCallbacks(&host);
    RecordingView view;
    // AttachWebView runs the init function, so its HTML is the first entry in the log.
    plugin.SetEditorInitFunc([&] { plugin.LoadHtml("<html>"); });
    plugin.AttachWebView(view);

    plugin.SendParameterValueToPage(3, 0.5);
    plugin.SendControlValueToPage(0, -120.0);
    // Values are printed with six decimals: 6.0205999132796239 becomes 6.020600.
    plugin.SendControlValueToPage(1, 6.0205999132796239);
    // The data is sent in Base64, "abc" becoming "YWJj"; null data with length 0 gives an empty
    // string.
    plugin.SendArbitraryMsgToPage(-2, 3, "abc");
    plugin.SendArbitraryMsgToPage(5, 0, nullptr);
    plugin.EvaluateScript("go()");
    plugin.ResizeEditor(1000, 750);
    const std::vector<std::string> expected = {
        "html:<html>",
        "SPVFD(3, 0.500000)",
        "SCVFD(0, -120.000000)",
        "SCVFD(1, 6.020600)",
        "SAMFD(-2, 3, \"YWJj\")",
        "SAMFD(5, 0, \"\")",
        "go()",
        "resize:1000x750",
    };
    EXPECT_EQ(view.log, expected);
    // ResizeEditor reaches both the view and the host.
    EXPECT_EQ(host.sizes, (std::vector<std::pair<int, int>>{{1000, 750}}));

    view.log.clear();
    plugin.SendAllParameterValuesToPage();
    EXPECT_EQ(view.log, (std::vector<std::string>{"SPVFD(0, 0.500000)", "SPVFD(1, 0.500000)", "SPVFD(2, 0.462607)"}))
        << "every value, in index order, normalised";

    plugin.DetachWebView();
    // Detaching the view ends with a "closed" call on the plugin, and later scripts are no longer
    // sent anywhere.
    EXPECT_EQ(plugin.calls.back(), Call{"closed"});
    view.log.clear();
    plugin.SendControlValueToPage(0, 0.0);
    EXPECT_TRUE(view.log.empty());
}

} // namespace
} // namespace brelvo
