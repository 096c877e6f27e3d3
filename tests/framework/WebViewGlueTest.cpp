/*
 * These tests drive WebViewGlue between a plug-in and its page. OnPageLoaded sends one base64 JSON
 * description per parameter, then asks the plug-in for its startup. OnIdleTick sends values queued
 * or changed since the last tick, then the meters. OnMessageFromPage parses a JSON message and
 * routes it to a parameter change, an arbitrary plug-in message or a host gesture, and returns
 * false for anything it rejects. EditorPlugin, Host and View record what reaches each side.
 */
#include "framework/WebViewGlue.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RecordingPlugin.h"
#include "framework/Base64.h"
#include "framework/HostProfile.h"

namespace brelvo {
namespace {

using test::Call;

// Records the editor operations on top of the framework calls.
class EditorPlugin : public test::RecordingPlugin {
public:
    using RecordingPlugin::RecordingPlugin;
    // Startup and meter requests are recorded as calls so their order against other calls can be
    // checked.
    void SendEditorStartup() override { calls.push_back({"startup"}); }
    void SendMeterLevels() override { calls.push_back({"meters"}); }
    // Copies exactly dataSize bytes, so a test can compare the decoded payload.
    bool HandleEditorMessage(int msgTag, int controlTag, int dataSize, const void* data) override
    {
        calls.push_back({"message", msgTag, controlTag, dataSize});
        messages.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(dataSize));
        return true;
    }
    // A link, as a plug-in makes one: parameter 0 drives parameter 2 through the framework, and the
    // page hears of it through the queue (the change may have come on the audio thread).
    void ApplyParamChange(int index, int source, int offset) override
    {
        // Recording first puts parameter 0's apply before the linked parameter 2's apply.
        RecordingPlugin::ApplyParamChange(index, source, offset);
        if (index == 0 && linkOn) {
            // A normalised 0.75 on parameter 0 sets parameter 2 to 0.25.
            SetParamFromPlugin(2, 1.0 - GetParam(0).Normalised());
            // The change is queued so the page learns of it on the next idle tick.
            QueueParamValueForPage(2);
        }
    }
    std::vector<std::string> messages;
    bool linkOn = false;
};

struct Host : HostCallbacks {
    void ParamChangedByPlugin(int index, double normalised) noexcept override { told.emplace_back(index, normalised); }
    void BeginParamGesture(int index) noexcept override { gestures.push_back("begin " + std::to_string(index)); }
    void EndParamGesture(int index) noexcept override { gestures.push_back("end " + std::to_string(index)); }
    std::vector<std::pair<int, double>> told;
    std::vector<std::string> gestures;
};

struct View : WebView {
    void LoadHtml(std::string_view) override {}
    void EvaluateScript(std::string_view script) override { scripts.emplace_back(script); }
    void Resize(int, int) override {}
    std::vector<std::string> scripts;
};

// Members are constructed in declaration order, so glue, declared last, gets a fully built plugin.
// The constructor body attaches host and view after all members exist.
struct Fixture : ::testing::Test {
    Fixture()
    {
        plugin.SetHostCallbacks(&host);
        plugin.AttachWebView(view);
    }
    EditorPlugin plugin;
    Host host;
    View view;
    WebViewGlue glue{plugin};
};

using WebViewGlueTest = Fixture;

TEST_F(WebViewGlueTest, PageLoadedSendsOneDescriptionPerParameterThenTheStartup)
{
    // Parameter 1 is a list with texts a, b and c, so 2.0 selects its third text.
    plugin.GetParam(1).Set(2.0); // a list value with its own text: no label
    glue.OnPageLoaded();
    ASSERT_EQ(view.scripts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string prefix = "SCMFD(" + std::to_string(i) + ", -1, ";
        ASSERT_EQ(view.scripts[i].rfind(prefix, 0), 0u) << view.scripts[i];
        const auto quote = view.scripts[i].find('"');
        // The payload runs from just after the opening quote to before the closing quote and
        // parenthesis. Its length is therefore size - (quote + 1) - 2 = size - quote - 3.
        const auto payload = Base64Decode(view.scripts[i].substr(quote + 1, view.scripts[i].size() - quote - 3));
        ASSERT_TRUE(payload);
        const auto description = nlohmann::json::parse(payload->begin(), payload->end());
        EXPECT_EQ(description["id"], i);
        // The size field counts decoded payload bytes, not base64 characters.
        EXPECT_EQ(view.scripts[i], prefix + std::to_string(payload->size()) + ", \"" + Base64Encode(*payload) + "\")")
            << "the size is the payload's byte count";
    }
    // Descriptions reach the page as scripts, so startup is the only recorded call.
    EXPECT_EQ(plugin.calls, (std::vector<Call>{{"startup"}})) << "startup after the descriptions";
}

// Host changes are coalesced per parameter and sent in index order. Parameter 0's last normalised
// value, 1.0, wins over 0.75.
TEST_F(WebViewGlueTest, IdleTickSendsHostChangesAndLinksOnceEachThenTheMeters)
{
    HostProfile profile(plugin, HostFormat::Vst3);
    profile.SetParamFromHost(2, 0.5);
    profile.SetParamFromHost(0, 0.75);
    profile.SetParamFromHost(0, 1.0); // coalesced: the latest value goes to the page
    plugin.SetParamFromPlugin(1, 0.5);
    plugin.QueueParamValueForPage(1);
    // Cleared so that only calls made by the tick are counted.
    plugin.calls.clear();

    glue.OnIdleTick();
    EXPECT_EQ(view.scripts,
              (std::vector<std::string>{"SPVFD(0, 1.000000)", "SPVFD(1, 0.500000)", "SPVFD(2, 0.500000)"}));
    EXPECT_EQ(plugin.calls, (std::vector<Call>{{"meters"}}));

    view.scripts.clear();
    glue.OnIdleTick();
    EXPECT_TRUE(view.scripts.empty()) << "nothing new to send";
    // The second tick adds a second meters call and nothing else.
    EXPECT_EQ(plugin.calls.size(), 2u) << "the meters on every tick";

    // A change made while the editor is closed is dropped, not held until the editor is
    // reattached.
    plugin.DetachWebView();
    profile.SetParamFromHost(2, 0.25);
    glue.OnIdleTick();
    EXPECT_EQ(plugin.calls.back(), Call{"meters"}) << "the tick runs with the editor closed";
    plugin.AttachWebView(view);
    glue.OnIdleTick();
    EXPECT_TRUE(view.scripts.empty()) << "a closed editor's updates are dropped: opening sends every value";
}

// Gain runs from -15 to 15, so normalised 0.75 gives -15 + 0.75 × 30 = 7.5. The host gets two
// reports, the first for parameter 0.
TEST_F(WebViewGlueTest, ParameterFromThePageIsSetAsTheEditorAndOnlyItsLinkGoesBack)
{
    plugin.linkOn = true;
    ASSERT_TRUE(glue.OnMessageFromPage(R"({"msg":"SPVFUI","paramIdx":0,"value":0.75})"));
    EXPECT_EQ(plugin.GetParam(0).Value(), 7.5);
    EXPECT_EQ(plugin.calls,
              (std::vector<Call>{
                  {"apply", 0, kSourceEditor, -1}, {"apply", 2, kSourceEditor, -1}, {"editor", 0, kSourceEditor}}))
        << "store, ApplyParamChange(i, 3, -1) with its link, then EditorParamChanged";
    ASSERT_EQ(host.told.size(), 2u);
    EXPECT_EQ(host.told[0], (std::pair<int, double>{0, 0.75})) << "the host hears of the editor's change";
    glue.OnIdleTick();
    // The page set parameter 0 itself, so only the linked parameter 2 goes back to it.
    EXPECT_EQ(view.scripts, std::vector<std::string>{"SPVFD(2, 0.250000)"})
        << "the page is told of the link, not of its own change";
}

TEST_F(WebViewGlueTest, ArbitraryMessageIsDecodedAndHandedOnWithItsTagsAndSize)
{
    const std::string request = R"({"x":1000,"y":750})";
    // The request is 18 bytes long, and that byte count is the size handed to HandleEditorMessage.
    ASSERT_TRUE(glue.OnMessageFromPage(R"({"msg":"SAMFUI","msgTag":-99,"ctrlTag":-1,"data":")" + Base64Encode(request) +
                                       "\"}"));
    EXPECT_EQ(plugin.calls, (std::vector<Call>{{"message", -99, -1, 18}}));
    EXPECT_EQ(plugin.messages, std::vector<std::string>{request});
    // This payload decodes to 3 bytes, and the tags pass through unchanged.
    ASSERT_TRUE(glue.OnMessageFromPage(R"({"msg":"SAMFUI","msgTag":7,"ctrlTag":3,"data":"YWJj"})"));
    EXPECT_EQ(plugin.calls.back(), (Call{"message", 7, 3, 3}));
}

TEST_F(WebViewGlueTest, GesturesGoToTheHost)
{
    // Gesture begin and end reach only the host; the plug-in records no call.
    EXPECT_TRUE(glue.OnMessageFromPage(R"({"msg":"BPCFUI","paramIdx":2})"));
    EXPECT_TRUE(glue.OnMessageFromPage(R"({"msg":"EPCFUI","paramIdx":2})"));
    EXPECT_EQ(host.gestures, (std::vector<std::string>{"begin 2", "end 2"}));
    EXPECT_TRUE(plugin.calls.empty());
}

// The rejected messages include MIDI, sysex, unknown or wrongly cased names, a missing or
// non-string name, non-objects, and truncated or trailing text. They also include out-of-range,
// non-integer or string indices, and non-numeric, overflowing or missing values. The rest are bad
// or missing message data, an empty string and two bytes that do not parse.
TEST_F(WebViewGlueTest, MidiSysexUnknownAndMalformedMessagesChangeNothing)
{
    const char* ignored[] = {
        R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})",
        R"({"msg":"SSMFUI","data":0})",
        R"({"msg":"XYZ","paramIdx":0,"value":0.5})",
        R"({"msg":"spvfui","paramIdx":0,"value":0.5})",
        R"({"paramIdx":0,"value":0.5})",
        R"({"msg":5,"paramIdx":0,"value":0.5})",
        R"(["SPVFUI",0,0.5])",
        R"({"msg":"SPVFUI","paramIdx":0,"value":0.5)",
        R"({"msg":"SPVFUI","paramIdx":0,"value":0.5} x)",
        R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})",
        R"({"msg":"SPVFUI","paramIdx":3,"value":0.5})",
        R"({"msg":"SPVFUI","paramIdx":4294967296,"value":0.5})",
        R"({"msg":"SPVFUI","paramIdx":1.5,"value":0.5})",
        R"({"msg":"SPVFUI","paramIdx":"0","value":0.5})",
        R"({"msg":"SPVFUI","paramIdx":0,"value":"0.5"})",
        R"({"msg":"SPVFUI","paramIdx":0,"value":true})",
        R"({"msg":"SPVFUI","paramIdx":0,"value":null})",
        R"({"msg":"SPVFUI","paramIdx":0,"value":1e999})",
        R"({"msg":"SPVFUI","paramIdx":0})",
        R"({"msg":"SAMFUI","msgTag":-99,"ctrlTag":-1,"data":"not base64!"})",
        R"({"msg":"SAMFUI","msgTag":-99,"ctrlTag":-1})",
        R"({"msg":"SAMFUI","msgTag":"-99","ctrlTag":-1,"data":"YWJj"})",
        R"({"msg":"SAMFUI","msgTag":-99,"ctrlTag":-1,"data":5})",
        R"({"msg":"BPCFUI","paramIdx":26})",
        R"({"msg":"EPCFUI"})",
        "",
        "\xff\xfe",
    };
    // Each message must be reported as not handled.
    for (const char* text : ignored) {
        EXPECT_FALSE(glue.OnMessageFromPage(text)) << text;
    }
    EXPECT_TRUE(plugin.calls.empty());
    EXPECT_TRUE(host.told.empty());
    EXPECT_TRUE(host.gestures.empty());
    // Parameter 0 keeps its default of 0, so no rejected message set it.
    EXPECT_EQ(plugin.GetParam(0).Value(), 0.0);
}

} // namespace
} // namespace brelvo
