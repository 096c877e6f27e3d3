// The editor UI through its descriptor, as a host without an embedding toolkit drives it: shown, it
// serves the page for the browser; the test plays the page over HTTP (page, event stream, messages)
// and checks what reaches the page and what the UI writes to the host's ports.
#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Base64.h"
#include "lv2/FakePage.h"
#include "lv2/LilvHost.h"
#include "lv2/UiHarness.h"
#include "plugin/EditorBridge.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

using lv2::InputLevelPort;
using lv2::OutputLevelPort;

std::string Spvfd(int index, double normalised)
{
    char text[64];
    std::snprintf(text, sizeof text, "SPVFD(%d, %.6f)", index, normalised);
    return text;
}

// Normalised frequency of the emphasis controls: 1000 to 15000 Hz on a logarithmic scale.
double FrequencyPosition(double hz)
{
    return std::log(hz / 1000.0) / std::log(15.0);
}

class UiTest : public ::testing::Test {
protected:
    std::string ShowAndGetUrl(UiHarness& ui)
    {
        const std::size_t before = browser.Opened().size();
        EXPECT_EQ(ui.Show(), 0);
        EXPECT_TRUE(WaitUntil([&] { return browser.Opened().size() > before; })) << "xdg-open was not started";
        const auto opened = browser.Opened();
        return opened.size() > before ? opened.back() : std::string();
    }

    FakeBrowser browser;
};

TEST_F(UiTest, PageGetsTheEditorStartupValuesMetersAndHostChanges)
{
    UiHarness ui(kStereoUri);
    // The host's values at instantiation: input gain +6 dB with the link on, output gain 0 dB. The
    // ports are the truth: the page shows them as they are, and nothing is written back.
    ui.PortEvents({{kInputGain, 6.0f}, {kOutputGain, 0.0f}});

    FakePage page(ShowAndGetUrl(ui));
    ASSERT_EQ(page.Load(), 200);
    ASSERT_FALSE(page.editor.empty()) << "the page carries the glue";
    page.Listen();

    // Descriptions, values and the information record, in this order, as the page loads.
    ASSERT_TRUE(WaitUntil([&] { return page.Scripts().size() >= 2 * kNumParams + 1; }));
    const auto scripts = page.Scripts();
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(scripts[i].rfind("SCMFD(" + std::to_string(i) + ", -1, ", 0), 0u) << scripts[i];
        EXPECT_EQ(scripts[kNumParams + i].rfind("SPVFD(" + std::to_string(i) + ", ", 0), 0u) << scripts[kNumParams + i];
    }
    EXPECT_EQ(scripts[kNumParams + kInputGain], "SPVFD(11, 0.700000)");
    EXPECT_EQ(scripts[kNumParams + kOutputGain], "SPVFD(15, 0.500000)");
    EXPECT_EQ(scripts[kNumParams + kPreEmphasisFreq], Spvfd(kPreEmphasisFreq, FrequencyPosition(3500)));
    // SAMFD(-2, size, "base64"): the information record.
    const std::string& samfd = scripts[2 * kNumParams];
    const std::string prefix = "SAMFD(-2, ";
    ASSERT_EQ(samfd.rfind(prefix, 0), 0u) << samfd;
    const auto quote = samfd.find(", \"");
    ASSERT_NE(quote, std::string::npos) << samfd;
    ASSERT_EQ(samfd.substr(samfd.size() - 2), "\")") << samfd;
    const auto bytes = Base64Decode(samfd.substr(quote + 3, samfd.size() - quote - 5));
    ASSERT_TRUE(bytes);
    const std::string record(bytes->begin(), bytes->end());
    EXPECT_EQ(samfd.substr(prefix.size(), quote - prefix.size()), std::to_string(record.size()));
    char month[4] = {};
    int day = 0, year = 0, end = 0;
    ASSERT_EQ(std::sscanf(record.c_str(), "{\"buildDate\":\"%3[A-Za-z] %d %d\"%n", month, &day, &year, &end), 3)
        << record;
    EXPECT_EQ(record.substr(static_cast<std::size_t>(end)),
              ",\"copyright\":\"" + std::string(kCopyright) +
                  "\",\"height\":600,\"manufacturer\":\"Brelvo\",\"name\":\"BrelvoZilk\",\"version\":\"1.0.3\","
                  "\"width\":800}");

    // The meter ports become the page's meters, tags 0 and 1, in dB.
    EXPECT_TRUE(page.WaitFor("SCVFD(0, -120.000000)"));
    ui.PortEvents({{static_cast<std::uint32_t>(InputLevelPort(2)), -12.5f},
                   {static_cast<std::uint32_t>(OutputLevelPort(2)), -6.25f}});
    EXPECT_TRUE(page.WaitFor("SCVFD(0, -12.500000)"));
    EXPECT_TRUE(page.WaitFor("SCVFD(1, -6.250000)"));
    // Several cycles' levels between two ticks: the page gets the loudest of them, then what follows.
    ui.PortEvents({{static_cast<std::uint32_t>(InputLevelPort(2)), -3.0f},
                   {static_cast<std::uint32_t>(InputLevelPort(2)), -40.0f},
                   {static_cast<std::uint32_t>(OutputLevelPort(2)), -9.0f},
                   {static_cast<std::uint32_t>(OutputLevelPort(2)), -50.0f}});
    EXPECT_TRUE(page.WaitFor("SCVFD(0, -3.000000)"));
    EXPECT_TRUE(page.WaitFor("SCVFD(1, -9.000000)"));
    EXPECT_FALSE(page.Saw("SCVFD(0, -40.000000)"));
    EXPECT_FALSE(page.Saw("SCVFD(1, -50.000000)"));
    ui.PortEvents({{static_cast<std::uint32_t>(InputLevelPort(2)), -20.0f}});
    EXPECT_TRUE(page.WaitFor("SCVFD(0, -20.000000)")) << "a later, quieter cycle shows after the tick";

    // A host change reaches the page and links nothing (only the editor's changes link).
    ui.PortEvents({{kInputGain, -3.0f}, {kPreEmphasisGain, 6.0f}, {kPreEmphasisFreq, 8000.0f}});
    EXPECT_TRUE(page.WaitFor("SPVFD(11, 0.400000)"));
    EXPECT_TRUE(page.WaitFor("SPVFD(20, 0.700000)"));
    EXPECT_TRUE(page.WaitFor(Spvfd(kPreEmphasisFreq, FrequencyPosition(8000))));
    const long idles = ui.Idles();
    ASSERT_TRUE(WaitUntil([&] { return ui.Idles() > idles + 3; }));
    EXPECT_TRUE(ui.Writes().empty()) << "neither the host's own changes nor a link are written";
    EXPECT_FALSE(page.Saw("SPVFD(15, 0.600000)"));
    EXPECT_FALSE(page.Saw("SPVFD(22, 0.300000)"));

    page.Close();
    EXPECT_TRUE(WaitUntil([&] { return ui.Closed(); })) << "idle reports the closed page";
}

TEST_F(UiTest, PageChangesAndTheirLinksAreWrittenToTheHost)
{
    UiHarness ui(kStereoUri);
    FakePage page(ShowAndGetUrl(ui));
    ASSERT_EQ(page.Load(), 200);
    page.Listen();
    ASSERT_TRUE(WaitUntil([&] { return page.Scripts().size() >= 2 * kNumParams + 1; }));

    struct Case {
        int index;
        double position;
        std::vector<PortWrite> writes; // in port order
        const char* why;
    };
    const Case cases[] = {
        {kInputGain, 0.6, {{kInputGain, 3.0f}, {kOutputGain, -3.0f}}, "input gain, linked to the output gain negated"},
        {kOutputGain, 0.3, {{kOutputGain, -6.0f}}, "the output gain links nothing back"},
        {kPreEmphasisFreq,
         FrequencyPosition(5000),
         {{kPreEmphasisFreq, 5000.0f}, {kDeEmphasisFreq, 5000.0f}},
         "an editor change of the pre-emphasis frequency carries the de-emphasis frequency"},
        {kPreEmphasisGain,
         0.7,
         {{kPreEmphasisGain, 6.0f}, {kDeEmphasisGain, -6.0f}},
         "pre-emphasis gain, linked to the de-emphasis gain negated"},
        {kOversampling, 1.0 / 3.0, {{kOversampling, 1.0f}}, "a list value in its own unit"},
        {kLinkIoGain, 0.0, {{kLinkIoGain, 0.0f}}, "a switch"},
        {kInputGain, 0.5, {{kInputGain, 0.0f}}, "unlinked, the input gain moves alone"},
    };
    for (const Case& c : cases) {
        const std::size_t before = ui.Writes().size();
        EXPECT_EQ(page.Post(Spvfui(c.index, c.position)), 204) << c.why;
        ASSERT_TRUE(WaitUntil([&] { return ui.Writes().size() >= before + c.writes.size(); })) << c.why;
        // Another idle round: nothing more follows, not even from the echoes.
        const long idles = ui.Idles();
        ASSERT_TRUE(WaitUntil([&] { return ui.Idles() > idles + 3; }));
        const auto writes = ui.Writes();
        ASSERT_EQ(writes.size(), before + c.writes.size()) << c.why;
        for (std::size_t k = 0; k < c.writes.size(); ++k) {
            EXPECT_EQ(writes[before + k].port, c.writes[k].port) << c.why;
            EXPECT_EQ(writes[before + k].value, c.writes[k].value) << c.why;
        }
    }
    // The linked values reach the page too; the page's own change does not come back to it.
    EXPECT_TRUE(page.Saw(Spvfd(kDeEmphasisFreq, FrequencyPosition(5000))));
    EXPECT_TRUE(page.Saw("SPVFD(22, 0.300000)"));
    EXPECT_FALSE(page.Saw("SPVFD(20, 0.700000)"));
}

TEST_F(UiTest, HideEndsTheServerAndShowStartsAFreshOne)
{
    UiHarness ui(kMonoUri);
    const std::string first = ShowAndGetUrl(ui);
    FakePage page(first);
    ASSERT_EQ(page.Load(), 200);
    EXPECT_EQ(ui.Show(), 0) << "showing again while shown changes nothing";
    EXPECT_EQ(browser.Opened().size(), 1u);

    // Without the token, or with another page's origin, nothing is served.
    EXPECT_EQ(page.Get("/"), 403);
    EXPECT_EQ(page.Get("/?token=" + page.token, "Origin: http://evil.example\r\n"), 403);

    page.Listen();
    // The mono variant's meters are its own ports.
    ui.PortEvents({{static_cast<std::uint32_t>(InputLevelPort(1)), -3.0f}});
    EXPECT_TRUE(page.WaitFor("SCVFD(0, -3.000000)"));

    EXPECT_EQ(ui.Hide(), 0);
    page.Close();
    EXPECT_EQ(page.Get("/?token=" + page.token), -1) << "the server has stopped";
    EXPECT_FALSE(ui.Closed()) << "hidden by the host, not closed by the page";

    const std::string second = ShowAndGetUrl(ui);
    EXPECT_NE(FakePage(second).token, page.token);
    FakePage again(second);
    EXPECT_EQ(again.Load(), 200);
}

// A parameter gesture from the page, as the glue posts it.
std::string Gesture(const char* msg, int index)
{
    return std::string(R"({"msg":")") + msg + R"(","paramIdx":)" + std::to_string(index) + "}";
}

TEST_F(UiTest, ADragIsTouchedAroundItsWritesAndLetGoWhenThePageGoes)
{
    for (const bool offerTouch : {true, false}) {
        SCOPED_TRACE(offerTouch ? "host offers ui:touch" : "host offers no ui:touch");
        UiHarness ui(kStereoUri, offerTouch);
        const std::string url = ShowAndGetUrl(ui);
        FakePage page(url);
        ASSERT_EQ(page.Load(), 200);
        page.Listen();
        ASSERT_TRUE(WaitUntil([&] { return page.Scripts().size() >= 2 * kNumParams + 1; }));

        // A quick drag arrives in one batch: begin, two changes, end.
        const std::size_t before = ui.Writes().size();
        ASSERT_EQ(page.Post(Gesture("BPCFUI", kInputGain) + "\n" + Spvfui(kInputGain, 0.6) + "\n" +
                            Spvfui(kInputGain, 0.7) + "\n" + Gesture("EPCFUI", kInputGain)),
                  204);
        ASSERT_TRUE(WaitUntil([&] { return ui.Writes().size() >= before + 2; }));
        const auto writes = ui.Writes();
        EXPECT_EQ(ui.WritesTo(kInputGain), std::vector<float>{6.0f});
        EXPECT_EQ(ui.WritesTo(kOutputGain), std::vector<float>{-6.0f});
        if (!offerTouch) {
            EXPECT_TRUE(ui.Touches().empty());
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return ui.Touches().size() >= 2; }));
        auto touches = ui.Touches();
        ASSERT_EQ(touches.size(), 2u);
        EXPECT_EQ(touches[0].port, static_cast<std::uint32_t>(kInputGain));
        EXPECT_TRUE(touches[0].grabbed);
        EXPECT_EQ(touches[0].afterWrites, before);
        EXPECT_EQ(touches[1].port, static_cast<std::uint32_t>(kInputGain));
        EXPECT_FALSE(touches[1].grabbed);
        EXPECT_EQ(touches[1].afterWrites, before + 2) << "the drag's writes come before the touch ends";

        // A page that goes mid-drag (here replaced by another) lets go of the control.
        ASSERT_EQ(page.Post(Gesture("BPCFUI", kInputDrive)), 204);
        ASSERT_TRUE(WaitUntil([&] { return ui.Touches().size() >= 3; }));
        FakePage second(url);
        ASSERT_EQ(second.Load(), 200);
        ASSERT_TRUE(WaitUntil([&] { return ui.Touches().size() >= 4; }));
        touches = ui.Touches();
        EXPECT_EQ(touches[2].port, static_cast<std::uint32_t>(kInputDrive));
        EXPECT_TRUE(touches[2].grabbed);
        EXPECT_EQ(touches[3].port, static_cast<std::uint32_t>(kInputDrive));
        EXPECT_FALSE(touches[3].grabbed);
    }
}

TEST_F(UiTest, HideReturnsAtOnceWhileAPageWaitsForTheHostsIdle)
{
    UiHarness ui(kStereoUri);
    const std::string url = ShowAndGetUrl(ui);
    FakePage waiting(url);
    ui.PauseIdle(true); // the host is busy: the page request waits for its next idle
    // Connected and sent before the hide, so the request ends in one of the ways a user's can: turned
    // away, or cut off as the server stops.
    test::Connection connection(waiting.port);
    ASSERT_TRUE(connection.connected);
    ASSERT_TRUE(connection.Send("GET /?token=" + waiting.token + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(waiting.port) + "\r\nConnection: close\r\n\r\n"));
    std::atomic<int> status{-2};
    std::thread request([&] { status = connection.Status(); });
    // A later request answered: the server has the waiting one, which came first.
    EXPECT_EQ(FakePage(url).Get("/nothing?token=" + waiting.token), 404);
    EXPECT_EQ(status.load(), -2) << "the page request is still waiting";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ui.Hide(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    request.join();
    std::printf("hide took %.1f ms with a page request waiting for idle\n",
                std::chrono::duration<double, std::milli>(took).count());
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_TRUE(status == 503 || status == 0) << status << ": turned away, or cut off as the server stopped";
}

TEST_F(UiTest, APageRequestTheHostHadNoTimeForIsDroppedNotRunLater)
{
    UiHarness ui(kStereoUri);
    const std::string url = ShowAndGetUrl(ui);
    FakePage live(url);
    ASSERT_EQ(live.Load(), 200);
    live.Listen();
    ASSERT_TRUE(WaitUntil([&] { return live.Scripts().size() >= 2 * kNumParams + 1; }));

    // Another page asks while the host does not idle: it is told to come back.
    ui.PauseIdle(true);
    FakePage late(url);
    std::string reply;
    EXPECT_EQ(late.Get("/?token=" + late.token, {}, &reply), 503);
    EXPECT_NE(reply.find("\r\n\r\nthe host is busy: reload\n"), std::string::npos) << reply;
    // A browser, or the embedded view that has no reload key, loads it again by itself.
    EXPECT_NE(reply.find("\r\nRefresh: 1\r\n"), std::string::npos) << reply;

    // The host idles again: the request it had no time for does not take the editor over.
    ui.PauseIdle(false);
    const long idles = ui.Idles();
    ASSERT_TRUE(WaitUntil([&] { return ui.Idles() > idles + 3; }));
    EXPECT_EQ(live.Post(Spvfui(kOutputDrive, 0.25)), 204);
    EXPECT_TRUE(WaitUntil([&] { return ui.WritesTo(kOutputDrive) == std::vector<float>{25.0f}; }));
    ui.PortEvents({{static_cast<std::uint32_t>(InputLevelPort(2)), -7.0f}});
    EXPECT_TRUE(live.WaitFor("SCVFD(0, -7.000000)")) << "the live page still hears the host";
}

TEST(UiDescriptor, BrowserAndEmbeddedUisWithTheirInterfacesAndFeatures)
{
    UseBuildTreeBundle();
    // Any failure here throws from the harness: no UI, no show or idle interface, no instance.
    EXPECT_NO_THROW(UiHarness ui(kStereoUri));
    EXPECT_THROW(UiHarness ui("urn:brelvo:BrelvoZilk:none"), std::runtime_error);

    // Hosts offer ui:touch only to a UI that asks for it.
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* plugin = lilv_new_uri(world, kStereoUri);
    LilvNode* optional = lilv_new_uri(world, LV2_CORE__optionalFeature);
    LilvNode* touch = lilv_new_uri(world, LV2_UI__touch);
    LilvNode* required = lilv_new_uri(world, LV2_CORE__requiredFeature);
    LilvNode* extension = lilv_new_uri(world, LV2_CORE__extensionData);
    LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
    std::vector<std::string> uris;
    if (const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), plugin)) {
        LilvUIs* all = lilv_plugin_get_uis(p);
        LILV_FOREACH(uis, i, all)
        {
            const LilvUI* ui = lilv_uis_get(all, i);
            const LilvNode* uri = lilv_ui_get_uri(ui);
            uris.emplace_back(lilv_node_as_uri(uri));
            EXPECT_TRUE(lilv_world_ask(world, uri, optional, touch));
            if (uris.back() != lv2::kX11UiUri)
                continue;
            // The embedded one: an X11 UI that needs the host's window and idle calls, and may resize it.
            EXPECT_TRUE(lilv_ui_is_a(ui, x11));
            for (const char* feature : {LV2_UI__parent, LV2_UI__idleInterface}) {
                LilvNode* node = lilv_new_uri(world, feature);
                EXPECT_TRUE(lilv_world_ask(world, uri, required, node)) << feature;
                lilv_node_free(node);
            }
            LilvNode* resize = lilv_new_uri(world, LV2_UI__resize);
            LilvNode* idle = lilv_new_uri(world, LV2_UI__idleInterface);
            EXPECT_TRUE(lilv_world_ask(world, uri, optional, resize));
            EXPECT_TRUE(lilv_world_ask(world, uri, extension, idle));
            lilv_node_free(idle);
            lilv_node_free(resize);
        }
        lilv_uis_free(all);
    }
    EXPECT_EQ(uris, (std::vector<std::string>{lv2::kUiUri, lv2::kX11UiUri}));
    lilv_node_free(x11);
    lilv_node_free(extension);
    lilv_node_free(required);
    lilv_node_free(touch);
    lilv_node_free(optional);
    lilv_node_free(plugin);
    lilv_world_free(world);
}

// Some hosts call port_event and idle after cleanup, with the handle they nulled.
TEST(UiDescriptor, EveryCallbackIgnoresANullHandle)
{
    for (const char* uri : {lv2::kUiUri, lv2::kX11UiUri}) {
        SCOPED_TRACE(uri);
        const LV2UI_Descriptor& ui = UiDescriptor(kStereoUri, uri);
        const float value = 1.0f;
        for (std::uint32_t port : {0u, static_cast<std::uint32_t>(InputLevelPort(2))})
            ui.port_event(nullptr, port, sizeof value, 0, &value);
        const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui.extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);
        EXPECT_NE(idle->idle(nullptr), 0) << "no UI: the host may stop idling it";
        if (const auto* show = static_cast<const LV2UI_Show_Interface*>(ui.extension_data(LV2_UI__showInterface))) {
            EXPECT_NE(show->show(nullptr), 0);
            EXPECT_EQ(show->hide(nullptr), 0);
        }
        ui.cleanup(nullptr);
    }
}

} // namespace
} // namespace brelvo::lv2test
