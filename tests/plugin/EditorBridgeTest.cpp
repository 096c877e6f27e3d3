// BrelvoZilk's editor side against a recording web view, driven by the framework's glue.
#include "plugin/EditorBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "editor/EditorPage.h"
#include "framework/Base64.h"
#include "framework/HostProfile.h"
#include "framework/WebViewGlue.h"
#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

// Stands in for the browser view. It keeps every loaded page, evaluated script and resize request
// in call order, so the tests can check exactly what the plugin sent and in which sequence.
struct RecordingView : WebView {
    void LoadHtml(std::string_view html) override { pages.emplace_back(html); }
    void EvaluateScript(std::string_view script) override { scripts.emplace_back(script); }
    void Resize(int w, int h) override { sizes.emplace_back(w, h); }
    std::vector<std::string> pages;
    std::vector<std::string> scripts;
    std::vector<std::pair<int, int>> sizes;
};

// The payload of a script call that ends in `, "base64")`.
std::string Payload(const std::string& script)
{
    // A call ends in `, "<base64>")`, so the last `, "` marks the start of the payload. Skipping
    // its 3 characters and dropping the closing `")` leaves the encoded text. For `SCMFD(0, -1, 4,
    // "YWJj")` that text is `YWJj`.
    const auto open = script.rfind(", \"");
    const auto bytes = Base64Decode(script.substr(open + 3, script.size() - open - 5));
    // A failed decode yields a readable marker instead of an empty optional, so a mismatch shows
    // up in the assertion message.
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<not base64>";
}

// The members are built in declaration order. The plugin exists before the glue that is
// constructed from it.
struct EditorBridge : ::testing::Test {
    // The editor opens and its page reports that it has loaded.
    void Open()
    {
        // The view is attached before the glue reports the page as loaded. The tests expect the
        // page load to come first and the descriptions, values and information record to follow.
        plugin.AttachWebView(view);
        glue.OnPageLoaded();
    }
    void Resize(const std::string& request, int msgTag = kMsgTagResize)
    {
        // Exactly the request's bytes, as the page sends it: no zero byte after it.
        const std::vector<char> data(request.begin(), request.end());
        // The control tag is always -1 and the size excludes any terminator. The request must be
        // accepted (true) even when it is malformed, as the later test relies on.
        EXPECT_TRUE(plugin.HandleEditorMessage(msgTag, -1, static_cast<int>(data.size()), data.data())) << request;
    }
    BrelvoZilk plugin{InstanceInfo{}};
    RecordingView view;
    WebViewGlue glue{plugin};
};

// The editor server drops repeated meter levels below kMeterLowestCell: that is safe only while no
// meter of the page lights anything below it.
TEST_F(EditorBridge, ThePagesMetersLightNothingBelowTheLowestCellTheServerAssumes)
{
    Open();
    ASSERT_EQ(view.pages.size(), 1u);
    const std::string& page = view.pages[0];
    int meters = 0;
    // The counter advances in the loop's step, so it counts every segment-meter match. Each search
    // restarts one character past the previous hit.
    for (auto at = page.find("data-controltype=\"segment-meter\""); at != std::string::npos;
         at = page.find("data-controltype=\"segment-meter\"", at + 1), ++meters) {
        // The enclosing tag runs from the nearest `<` before the match to the next `>` after it.
        // Only that tag's own attributes are read.
        const auto tagStart = page.rfind('<', at);
        const auto tagEnd = page.find('>', at);
        const std::string tag = page.substr(tagStart, tagEnd - tagStart);
        const auto minval = tag.find("data-minval=\"");
        ASSERT_NE(minval, std::string::npos) << tag;
        // The offset 13 skips `data-minval="`, and stod stops at the closing quote.
        EXPECT_EQ(std::stod(tag.substr(minval + 13)), kMeterLowestCell) << tag;
    }
    EXPECT_EQ(meters, 2);
}

TEST_F(EditorBridge, OpeningLoadsThePageThenSendsDescriptionsValuesAndTheInformationRecord)
{
    Open();
    ASSERT_EQ(view.pages.size(), 1u);
    const std::string& page = view.pages[0];
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("aboutModal"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</html>\n")) << "the whole page, nothing after it";
    // Padded base64 turns every started group of 3 bytes into 4 characters. A 100-byte page gives
    // (102/3)*4 = 136, so this ties the page size to the stored encoded length.
    EXPECT_EQ((page.size() + 2) / 3 * 4, EditorPage::kBase64Length);

    // One description and one value script for each of the 26 parameters, then the information
    // record.
    ASSERT_EQ(view.scripts.size(), 26u + 26u + 1u);
    for (int i = 0; i < 26; ++i) {
        const std::string& script = view.scripts[static_cast<std::size_t>(i)];
        // `rfind` from position 0 only matches at the start, so this is a prefix test.
        ASSERT_EQ(script.rfind("SCMFD(" + std::to_string(i) + ", -1, ", 0), 0u) << script;
        const auto description = nlohmann::json::parse(Payload(script));
        EXPECT_EQ(description["id"], i);
        EXPECT_EQ(description["name"], kParamTable[static_cast<std::size_t>(i)].name);
    }
    EXPECT_EQ(Payload(view.scripts[19]),
              R"({"id":19,"name":"Pre Emphasis Frequency","type":"float","min":1000.000000,"max":15000.000000,)"
              R"("default":3500.000000,"step":1.000000,"rate":"control","displayType":1,"label":"Hz"})");
    EXPECT_EQ(Payload(view.scripts[24]),
              R"({"id":24,"name":"Oversampling","type":"enum","min":0.000000,"max":3.000000,"default":3.000000,)"
              R"("step":1.000000,"rate":"control","displayType":0,"label":""})");
    for (int i = 0; i < 26; ++i) {
        char expected[64];
        // `%.6f` reproduces the glue's six-decimal formatting, so the comparison is exact text.
        std::snprintf(expected, sizeof expected, "SPVFD(%d, %.6f)", i, plugin.GetParam(i).Normalised());
        EXPECT_EQ(view.scripts[static_cast<std::size_t>(26 + i)], expected);
    }
    EXPECT_EQ(view.scripts[26 + 19], "SPVFD(19, 0.462607)");

    const std::string& info = view.scripts.back();
    const std::string record = Payload(info);
    // The information record goes out under tag -2 with its decoded byte count, not the length of
    // the base64 text.
    EXPECT_EQ(info, "SAMFD(-2, " + std::to_string(record.size()) + ", \"" + Base64Encode(record) + "\")");
    const std::string expected =
        R"({"buildDate":")" + BuildDate() + R"(","copyright":")" + std::string(kCopyright) +
        R"(","height":600,"manufacturer":"Brelvo","name":"BrelvoZilk","version":"1.0.3","width":800})";
    EXPECT_EQ(record, expected);
    // "Jan 18 2024": month, day without padding, year, one blank apart.
    const std::string date = BuildDate();
    // For "Jan 18 2024" the day starts at 4 and the year at 7, and the size is 7 + 4 = 11. A
    // one-digit day puts the year at 6.
    const auto day = date.find(' ') + 1;
    const auto year = date.find(' ', day) + 1;
    EXPECT_EQ(day, 4u) << date;
    EXPECT_TRUE(year == 6 || year == 7) << date;
    EXPECT_NE(date[day], '0') << date;
    EXPECT_EQ(date.size(), year + 4) << date;
}

TEST_F(EditorBridge, ReopeningAfterAResizeStillReportsTheDefaultSize)
{
    Open();
    Resize(R"({"x":1000,"y":750})");
    // A resize reaches the view as given, with no scaling by the plugin.
    ASSERT_EQ(view.sizes, (std::vector<std::pair<int, int>>{{1000, 750}}));
    plugin.DetachWebView();
    view.scripts.clear();
    // The scripts are cleared so that back() is the record sent by the second opening.
    Open();
    EXPECT_EQ(view.pages.size(), 2u) << "every opening loads the page afresh";
    EXPECT_NE(Payload(view.scripts.back()).find(R"("height":600,)"), std::string::npos);
    EXPECT_NE(Payload(view.scripts.back()).find(R"("width":800})"), std::string::npos);
}

TEST_F(EditorBridge, ResizeRequestsReadYThenXAsWholeNumbers)
{
    Open();
    // Each request is paired with the width and height the view must receive. Fractions are cut
    // toward zero, and the bounds of int pass through unchanged.
    const std::pair<std::string, std::pair<int, int>> cases[] = {
        {R"({"x":1000,"y":750})", {1000, 750}},
        {R"({"x":612.5,"y":459.375})", {612, 459}},                    // truncated towards zero
        {R"({"y":300,"x":400})", {400, 300}},                          // member order does not matter
        {R"({"x":true,"y":false})", {1, 0}},                           // booleans count as 1 and 0
        {R"({"x":-12.9,"y":1600.99})", {-12, 1600}},                   // no limits of the plug-in's own
        {std::string(R"({"x":20,"y":10})") + '\0' + "junk", {20, 10}}, // a zero byte ends the text
        {R"({"x":2147483647,"y":-2147483648})", {2147483647, -2147483648}},
    };
    for (const auto& [request, size] : cases) {
        // Cleared per case, so every request must cause exactly one Resize on the view.
        view.sizes.clear();
        Resize(request);
        EXPECT_EQ(view.sizes, (std::vector<std::pair<int, int>>{size})) << request;
    }
}

TEST_F(EditorBridge, ARequestWithoutPaddingIsReadByItsSize)
{
    Open();
    const std::string request = R"({"x":1000,"y":750})";
    ASSERT_EQ(request.size() % 3, 0u) << "its base64 has no padding, so no zero byte follows the text";
    const std::string message = R"({"msg":"SAMFUI","msgTag":-99,"ctrlTag":-1,"data":")" + Base64Encode(request) + "\"}";
    ASSERT_EQ(message.find('='), std::string::npos);
    EXPECT_TRUE(glue.OnMessageFromPage(message));
    EXPECT_EQ(view.sizes, (std::vector<std::pair<int, int>>{{1000, 750}}));
}

TEST_F(EditorBridge, MalformedResizeRequestsAreIgnoredAndLeaveTheLockFree)
{
    Open();
    // None of these is a single object holding numeric x and y that fit an int. They lack a
    // member, have the wrong type, fall out of range, use the wrong top-level shape, carry
    // trailing text, or start with a zero byte.
    const std::string requests[] = {
        "{",
        R"({"x":1000})",
        R"({"y":750})",
        R"({"x":"1000","y":750})",
        R"({"x":null,"y":750})",
        R"({"x":[1],"y":750})",
        R"({"x":1e300,"y":750})",
        R"({"x":1000,"y":-3e9})",
        "[1000,750]",
        "1000",
        R"({"x":1000,"y":750} // comment)",
        R"({"x":1000,"y":750}{})",
        std::string(1, '\0') + R"({"x":1,"y":1})",
    };
    for (const auto& request : requests) {
        Resize(request);
        bool lockFree = false;
        // The lock is probed from a fresh thread, so the result does not depend on how the lock
        // behaves when the thread that might hold it tries again. A successful probe is released
        // at once.
        std::thread([&] {
            lockFree = plugin.InstanceLock().try_lock();
            if (lockFree)
                plugin.InstanceLock().unlock();
        }).join();
        EXPECT_TRUE(lockFree) << request;
    }
    // Empty data with a null pointer must also be accepted without touching the view.
    EXPECT_TRUE(plugin.HandleEditorMessage(kMsgTagResize, -1, 0, nullptr));
    EXPECT_TRUE(view.sizes.empty());
}

TEST_F(EditorBridge, OtherMessageTagsChangeNothing)
{
    Open();
    view.scripts.clear();
    // These are the information tag -2, small tags, and the neighbours of the -99 tag the page
    // uses in the unpadded request. None of them may resize the view or trigger any script.
    for (int tag : {-2, -1, 0, 1, 5, 99, -98, -100})
        Resize(R"({"x":1000,"y":750})", tag);
    EXPECT_TRUE(view.sizes.empty());
    EXPECT_TRUE(view.scripts.empty());
}

TEST(EditorBridgeMeters, LevelIsThePeakTimesMakeUpInDbFlooredAtMinus120)
{
    struct Case {
        double peak, makeUp;
        const char* text;
    };
    // The level is 20*log10(|peak*makeUp|), floored at -120. For example 0.125 * 7.9433 = 0.99291
    // gives -0.0618 dB, and 1e-6 gives exactly -120, the floor. A negative peak counts by its
    // magnitude.
    const Case cases[] = {
        {0.0, 1.0, "SCVFD(0, -120.000000)"},  {1.0, 1.0, "SCVFD(0, 0.000000)"},
        {2.0, 1.0, "SCVFD(0, 6.020600)"},     {0.5, 1.0, "SCVFD(0, -6.020600)"},
        {0.25, 4.0, "SCVFD(0, 0.000000)"},    {0.125, 7.943282347242489, "SCVFD(0, -0.061800)"}, // 18 dB make-up
        {-2.0, 1.0, "SCVFD(0, 6.020600)"},    {1e-7, 1.0, "SCVFD(0, -120.000000)"},
        {1e-6, 1.0, "SCVFD(0, -120.000000)"},
    };
    BrelvoZilk plugin{InstanceInfo{}};
    RecordingView view;
    plugin.AttachWebView(view);
    for (const auto& c : cases) {
        view.scripts.clear();
        // The make-up is applied to the linear peak before the conversion to dB.
        plugin.SendControlValueToPage(kCtrlTagInputMeter, MeterLevel(c.peak * c.makeUp));
        EXPECT_EQ(view.scripts, std::vector<std::string>{c.text}) << c.peak << " x " << c.makeUp;
    }
    EXPECT_NEAR(MeterLevel(0.001), -60.0, 1e-9);
    // NaN fails every comparison with the floor, so it comes through as NaN.
    EXPECT_TRUE(std::isnan(MeterLevel(std::nan("")))) << "not replaced by the floor";
}

// Drives one stereo or mono instance the way the host does.
struct Metered : ::testing::Test {
    void Process(int channels, double left, double right, int frames = 512)
    {
        // The connections are set before each block, so the same fixture can switch between mono,
        // stereo and none.
        profile.SetChannelConnections(channels, channels);
        std::vector<double> l(static_cast<std::size_t>(frames)), r(l.size());
        for (int i = 0; i < frames; ++i) {
            // At 48 kHz a 1 kHz sine has 48 samples per cycle. Sample 12 is exactly sin(pi/2) = 1,
            // so each channel's peak equals its amplitude.
            const double s = std::sin(2 * M_PI * 1000.0 * i / 48000.0);
            l[static_cast<std::size_t>(i)] = left * s;
            r[static_cast<std::size_t>(i)] = right * s;
        }
        double* io[] = {l.data(), r.data()};
        // Input and output share the buffers, so the block is processed in place.
        profile.ProcessBlock(io, io, frames);
    }
    std::vector<std::string> MeterScripts()
    {
        view.scripts.clear();
        // Only the scripts of this one idle tick remain. The tick sends the two meters as control
        // tags 0 and 1.
        glue.OnIdleTick();
        return view.scripts;
    }
    // The level in the page's script call as the glue formats it.
    static double Shown(const std::string& script)
    {
        double level = 0;
        int tag = 0;
        // sscanf returns 2 only when both the tag and the level parse.
        EXPECT_EQ(std::sscanf(script.c_str(), "SCVFD(%d, %lf)", &tag, &level), 2) << script;
        return level;
    }

    Metered()
    {
        // The instance is initialised and given its rate and block size before the view is
        // attached.
        profile.Initialise();
        profile.SetSampleRateAndBlockSize(48000.0, 512);
        plugin.AttachWebView(view);
    }
    BrelvoZilk plugin{InstanceInfo{}};
    HostProfile profile{plugin, HostFormat::Vst3};
    RecordingView view;
    WebViewGlue glue{plugin};
};

TEST_F(Metered, BeforeAnyAudioBothMetersRead120Down)
{
    EXPECT_EQ(MeterScripts(), (std::vector<std::string>{"SCVFD(0, -120.000000)", "SCVFD(1, -120.000000)"}));
}

// Both channels count: a signal on either one alone moves both meters, read back on the input's scale.
TEST_F(Metered, StereoMetersShowTheLouderChannel)
{
    const struct {
        double left, right;
    } cases[] = {{0.5, 0.0}, {0.0, 0.5}, {0.5, 0.25}, {0.125, 0.5}};
    for (const auto& c : cases) {
        Process(2, c.left, c.right);
        const auto scripts = MeterScripts();
        ASSERT_EQ(scripts.size(), 2u);
        EXPECT_EQ(scripts[0].rfind("SCVFD(0, ", 0), 0u) << scripts[0];
        EXPECT_EQ(scripts[1].rfind("SCVFD(1, ", 0), 0u) << scripts[1];
        for (const std::string& script : scripts)
            EXPECT_NEAR(Shown(script), 20 * std::log10(0.5), 0.5) << c.left << " left, " << c.right << " right";
    }
}

TEST_F(Metered, MonoMetersChannelZeroAndNothingProcessedReads120Down)
{
    Process(1, 0.5, 0.0);
    const auto scripts = MeterScripts();
    ASSERT_EQ(scripts.size(), 2u);
    for (const std::string& script : scripts)
        EXPECT_NEAR(Shown(script), 20 * std::log10(0.5), 0.5) << script;

    // With zero connected channels the block holds nothing to measure, so the meters fall back to
    // the floor.
    Process(0, 0.5, 0.5);
    EXPECT_EQ(MeterScripts(), (std::vector<std::string>{"SCVFD(0, -120.000000)", "SCVFD(1, -120.000000)"}))
        << "with no connected channel nothing is measured";
}

} // namespace
} // namespace brelvo
