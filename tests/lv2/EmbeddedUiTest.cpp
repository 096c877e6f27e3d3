// The embedded editor (the X11 UI) as a host that embeds drives it, on an X server of the test's own:
// the host's window handed as ui:parent, the UI instantiated and idled. The page must show inside that
// window and follow its size, a user's hand on the page must reach the host's ports and the host's
// values the page, and cleanup must leave no process, listener, window, descriptor or thread behind.
#include <gtest/gtest.h>

#include <lv2/ui/ui.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/PageScheme.h"
#include "lv2/LilvHost.h"
#include "lv2/UiHarness.h"
#include "lv2/X11Host.h"
#include "plugin/Identity.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

namespace fs = std::filesystem;

// Every process the UI starts inherits this, so the test finds them (and only them).
constexpr const char* kTagVariable = "BRELVO_EMBED_TEST";
// The page's resize handle: its border colour, in the window's bottom right corner.
constexpr std::uint32_t kHandleColour = 0xffcd43;
constexpr int kHandleSize = 48;
// The sanitizer builds leave WebKit and so the editor view out: there the UI shows its text instead.
#ifdef BRELVO_EDITOR_VIEW
constexpr bool kHaveView = true;
#else
constexpr bool kHaveView = false;
#endif
constexpr const char* kNoView = "this build has no editor view (sanitizer builds leave WebKit out)";
// The UI's own text colour, shown while no view covers its window (the test's scheme is the light one).
constexpr std::uint32_t kTextColour = kLightPage.text;
// Where the page's controls are at its design size.
constexpr int kKnobX = 55, kKnobY = 223;    // input gain knob's centre
constexpr int kFieldX = 130, kFieldY = 236; // input gain's number field
constexpr int kKnobBox[4] = {20, 188, 72, 72};

// Sets (or, given none, unsets) an environment variable for the view the UI starts, and puts it back.
// Before any thread starts.
class ScopedVariable {
public:
    ScopedVariable(const char* name_, const std::optional<std::string>& value) : name(name_)
    {
        if (const char* old = std::getenv(name)) {
            had = true;
            previous = old;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (had)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::string previous;
    bool had = false;
};

// Whether the page's resize handle shows in the bottom right corner of a `width` x `height` page.
bool HandleShows(HostWindow& window, int width, int height)
{
    return window.CountColour(width - kHandleSize, height - kHandleSize, kHandleSize, kHandleSize, kHandleColour) >
           kHandleSize * 8;
}

// How far the handle reaches left from the right edge of a `width` x `height` page, in device pixels,
// along its bottom border.
int HandleWidth(HostWindow& window, int width, int height)
{
    constexpr int kLook = 4 * kHandleSize;
    const auto row = window.Capture(width - kLook, height - 2, kLook, 1);
    const auto last = std::find_if(row.rbegin(), row.rend(), [](std::uint32_t c) { return c != kHandleColour; });
    return static_cast<int>(last - row.rbegin());
}

class EmbeddedUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        unsetenv(kTagVariable); // not the X server's
        try {
            display = std::make_unique<VirtualDisplay>();
        } catch (const VirtualDisplay::NoXServer& e) {
            noDisplay = e.what();
        }
        setenv(kTagVariable, std::to_string(getpid()).c_str(), 1);
    }
    static void TearDownTestSuite() { display.reset(); }

    void SetUp() override
    {
        if (!display)
            GTEST_SKIP() << "no X server for the embedded editor: " << noDisplay;
    }

    // The features of a host embedding into `window`, with a ui:resize that records what is asked.
    UiChoice Embedding(HostWindow& window, const std::string& bundlePath = {})
    {
        return UiChoice{
            .uiUri = lv2::kX11UiUri,
            .bundlePath = bundlePath,
            .features = {{LV2_UI__parent, reinterpret_cast<void*>(window.Id())}, {LV2_UI__resize, &resizeFeature}}};
    }

    std::vector<std::pair<int, int>> Resizes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return resizes;
    }

    static std::vector<pid_t> Started() { return ProcessesTagged(kTagVariable, std::to_string(getpid())); }

    // The view's process (its web processes are its children).
    static pid_t ViewProcess()
    {
        for (const pid_t pid : Started()) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            std::getline(comm, name);
            if (lv2::kEditorViewName.substr(0, 15) == name) // the kernel keeps 15 characters
                return pid;
        }
        return -1;
    }

    // The first process of the view's group named `name` (the kernel keeps 15 characters of it).
    static pid_t ProcessNamed(const std::string& name)
    {
        for (const pid_t pid : Started()) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string found;
            std::getline(comm, found);
            if (name.substr(0, 15) == found)
                return pid;
        }
        return -1;
    }

    // The view's toplevel window, inside the UI's (0 while there is none).
    static unsigned long ViewWindow(HostWindow& window, const UiHarness& ui)
    {
        const auto inside = window.ChildrenOf(reinterpret_cast<unsigned long>(ui.Widget()));
        return inside.empty() ? 0 : inside.front();
    }

    static inline std::unique_ptr<VirtualDisplay> display;
    static inline std::string noDisplay;

    std::mutex mutex;
    std::vector<std::pair<int, int>> resizes;
    LV2UI_Resize resizeFeature{this, [](LV2UI_Feature_Handle self, int width, int height) {
                                   auto& test = *static_cast<EmbeddedUiTest*>(self);
                                   std::lock_guard<std::mutex> lock(test.mutex);
                                   test.resizes.emplace_back(width, height);
                                   return 0;
                               }};
};

TEST_F(EmbeddedUiTest, PageShowsInsideTheHostsWindowAtItsDesignSizeAndFollowsTheWindow)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    HostWindow window(kEditorWidth, kEditorHeight);
    UiHarness ui(kStereoUri, Embedding(window));
    const auto widget = reinterpret_cast<unsigned long>(ui.Widget());
    EXPECT_EQ(window.Children(), std::vector<unsigned long>{widget}) << "the UI's window sits in the host's";
    ASSERT_FALSE(Resizes().empty());
    EXPECT_EQ(Resizes().front(), std::pair(kEditorWidth, kEditorHeight)) << "the page's design size first";

    ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30))
        << "the page's pixels in the host's window";
    EXPECT_NE(window.Pixel(kEditorWidth / 2, kEditorHeight / 2), 0u) << "not blank";

    window.Resize(1000, 700);
    EXPECT_TRUE(WaitUntil([&] { return window.SizeOf(widget) == std::pair(1000, 700); }));
    EXPECT_TRUE(WaitUntil([&] { return HandleShows(window, 1000, 700); })) << "the page fills the larger window";
}

std::uint32_t MostCommonColour(const std::vector<std::uint32_t>& pixels)
{
    std::unordered_map<std::uint32_t, int> counts;
    for (const std::uint32_t p : pixels)
        ++counts[p];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// From the first frame until the page has painted, the host's window shows the page's background for
// the system's scheme, or the page: never a box, text or flash of another colour.
TEST_F(EmbeddedUiTest, FromTheFirstFrameTheWindowShowsThePagesBackgroundInTheSystemsScheme)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    struct Scheme {
        const char* name;
        std::optional<std::string> gtkTheme; // how the system asks for it
        PageColours page;
        std::uint32_t panels; // the page's most common colour once painted
    };
    const Scheme schemes[] = {{"light", std::nullopt, kLightPage, 0xe9ecef},
                              {"dark", "Adwaita:dark", kDarkPage, 0x343a40}};
    // None of the machine's GTK settings files.
    const fs::path config = fs::temp_directory_path() / ("brelvo-no-gtk-settings-" + std::to_string(getpid()));
    fs::create_directories(config);
    const ScopedVariable home("XDG_CONFIG_HOME", config.c_str());
    const ScopedVariable dirs("XDG_CONFIG_DIRS", config.c_str());
    for (const Scheme& scheme : schemes) {
        const ScopedVariable theme("GTK_THEME", scheme.gtkTheme);
        HostWindow window(kEditorWidth, kEditorHeight);
        const auto hostsOwn = window.Capture(0, 0, kEditorWidth, kEditorHeight);
        std::set<std::uint32_t> shown; // each frame's most common colour
        bool painted = false;
        {
            UiHarness ui(kStereoUri, Embedding(window));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!painted && std::chrono::steady_clock::now() < deadline) {
                const auto frame = window.Capture(0, 0, kEditorWidth, kEditorHeight);
                if (frame.empty() || frame == hostsOwn)
                    continue; // the host's window before the UI's shows
                shown.insert(MostCommonColour(frame));
                painted = HandleShows(window, kEditorWidth, kEditorHeight);
            }
        }
        ASSERT_TRUE(painted) << scheme.name << ": the page did not paint";
        for (const std::uint32_t colour : shown)
            EXPECT_TRUE(colour == scheme.page.background || colour == scheme.panels)
                << scheme.name << ": a frame of colour " << std::hex << colour;
    }
    fs::remove_all(config);
}

TEST_F(EmbeddedUiTest, HandOnThePageReachesTheHostAndTheHostsValuesReachThePage)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    HostWindow window(kEditorWidth, kEditorHeight);
    UiHarness ui(kStereoUri, Embedding(window));
    ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30));
    const auto knob = [&] { return window.Capture(kKnobBox[0], kKnobBox[1], kKnobBox[2], kKnobBox[3]); };

    // A port event: the knob turns.
    const auto before = knob();
    ui.PortEvents({{kInputGain, 6.0f}});
    EXPECT_TRUE(WaitUntil([&] { return knob() != before; })) << "the host's value did not reach the page";

    // A drag on the knob: the host hears the new values, between a touch and its release.
    const std::size_t writesBefore = ui.Writes().size();
    window.Drag(kKnobX, kKnobY, kKnobX, kKnobY - 60);
    EXPECT_TRUE(WaitUntil([&] {
        const auto values = ui.WritesTo(kInputGain);
        return !values.empty() && values.back() != 6.0f;
    })) << "the page's change did not reach the host";
    ASSERT_TRUE(WaitUntil([&] { return ui.Touches().size() >= 2; })) << "no touch around the drag";
    const auto touches = ui.Touches();
    EXPECT_EQ(touches.front().port, static_cast<std::uint32_t>(kInputGain));
    EXPECT_TRUE(touches.front().grabbed);
    EXPECT_EQ(touches.front().afterWrites, writesBefore);
    EXPECT_EQ(touches.back().port, static_cast<std::uint32_t>(kInputGain));
    EXPECT_FALSE(touches.back().grabbed);
    EXPECT_EQ(touches.back().afterWrites, ui.Writes().size()) << "the drag's writes come before the touch ends";

    // Typing a value: the view takes the keyboard when clicked. The field shows it has the focus, then
    // (a double click) its number selected, before the keys come.
    const auto field = [&] { return window.Capture(kFieldX - 30, kFieldY - 12, 60, 24); };
    const auto unfocused = field();
    window.Click(kFieldX, kFieldY);
    ASSERT_TRUE(WaitUntil([&] { return window.HasFocusInside() && field() != unfocused; }))
        << "the view did not take the keyboard";
    const auto focused = field();
    window.Click(kFieldX, kFieldY, 2);
    ASSERT_TRUE(WaitUntil([&] { return field() != focused; })) << "the number was not selected";
    window.Type("3\n");
    EXPECT_TRUE(WaitUntil([&] {
        const auto values = ui.WritesTo(kInputGain);
        return !values.empty() && values.back() == 3.0f;
    })) << "the typed value did not reach the host: "
        << ui.WritesTo(kInputGain).back();
}

// A field being typed into keeps the keyboard when the pointer leaves, and nothing is applied by the
// leaving; Enter applies, and the keyboard goes back to the host as the typing ends. Without typing,
// leaving gives the keyboard back at once (the host's shortcuts).
TEST_F(EmbeddedUiTest, AFieldBeingTypedIntoKeepsTheKeyboardUntilEnterAndLeavingAppliesNothing)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    HostWindow window(kEditorWidth, kEditorHeight);
    UiHarness ui(kStereoUri, Embedding(window));
    ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30));
    // A click selects the field's number: the selection's blue shows when the click has reached the page,
    // which may come after keys typed at once. Each part uses a field of its own: a field that had the
    // focus shows its old selection again as soon as the page gets the keyboard back.
    const auto selected = [&](int x, int y) {
        const auto pixels = window.Capture(x - 30, y - 12, 60, 24);
        return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t rgb) {
                   const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xff),
                             b = static_cast<int>(rgb & 0xff);
                   return b > r + 30 && b > g + 10;
               }) > 20;
    };
    constexpr int kOutsideX = kEditorWidth + 100, kOutsideY = kEditorHeight + 100;
    constexpr int kOutputFieldX = 726; // output gain's number field, on input gain's row

    const auto pageHasKeyboard = [&] { return window.HasFocusInside() && !window.HasFocus(); };

    window.TakeFocus();
    window.Click(kOutputFieldX, kFieldY);
    ASSERT_TRUE(WaitUntil([&] { return pageHasKeyboard() && selected(kOutputFieldX, kFieldY); }));
    window.MovePointer(kOutsideX, kOutsideY);
    EXPECT_TRUE(WaitUntil([&] { return window.HasFocus(); })) << "clicked only: the keyboard goes back at once";

    window.Click(kFieldX, kFieldY);
    ASSERT_TRUE(WaitUntil([&] { return pageHasKeyboard() && selected(kFieldX, kFieldY); }));
    window.Type("1");
    ASSERT_TRUE(WaitUntil([&] { return !selected(kFieldX, kFieldY); })) << "the '1' did not replace the number";
    window.MovePointer(kOutsideX, kOutsideY);
    // The keys still reach the field, and only Enter applies what they make.
    window.Type("2\n");
    ASSERT_TRUE(WaitUntil([&] { return !ui.WritesTo(kInputGain).empty(); })) << "Enter applied nothing";
    EXPECT_EQ(ui.WritesTo(kInputGain), std::vector<float>{12.0f}) << "leaving applied the half-typed '1'";
    EXPECT_TRUE(WaitUntil([&] { return window.HasFocus(); })) << "the keyboard did not go back after Enter";
}

// The resize handle asks for the width where the pointer is and the height where it is, growing and
// shrinking. Whatever part of that the host gives, the UI's window and the page fill what it gave,
// the handle in its bottom right corner.
TEST_F(EmbeddedUiTest, ThePageFillsWhatTheHostGivesOfTheSizeItAskedFor)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    using Size = std::pair<int, int>;
    struct Host {
        const char* name;
        Size (*gives)(Size asked, Size had);
    };
    const Host hosts[] = {
        {"a host that follows", [](Size asked, Size) { return asked; }},
        {"a host that gives half",
         [](Size asked, Size) {
             return Size{asked.first / 2, asked.second / 2};
         }},
        {"a host that refuses", [](Size, Size had) { return had; }},
    };
    const Size asks[] = {{1000, 750}, {600, 500}, {1000, 400}};
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.name);
        HostWindow window(kEditorWidth, kEditorHeight);
        UiHarness ui(kStereoUri, Embedding(window));
        const auto widget = reinterpret_cast<unsigned long>(ui.Widget());
        Size had{kEditorWidth, kEditorHeight};
        ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, had.first, had.second); }, 30));
        for (const Size& asked : asks) {
            window.Drag(had.first - 4, had.second - 4, asked.first, asked.second);
            ASSERT_TRUE(WaitUntil([&] { return !Resizes().empty() && Resizes().back() == asked; }))
                << "asked " << Resizes().back().first << " x " << Resizes().back().second << " for the pointer at "
                << asked.first << ", " << asked.second;
            const Size given = host.gives(asked, had);
            if (given != had) {
                window.Resize(given.first, given.second);
            } else {
                EXPECT_EQ(window.SizeOf(widget), had) << "the UI took a size the host did not give";
            }
            EXPECT_TRUE(WaitUntil([&] { return window.SizeOf(widget) == given; }))
                << "the UI's window is " << window.SizeOf(widget).first << " x " << window.SizeOf(widget).second;
            EXPECT_TRUE(WaitUntil([&] { return HandleShows(window, given.first, given.second); }))
                << "no handle in the corner of " << given.first << " x " << given.second;
            had = given;
        }
    }
}

// A host that sizes its plug-in window as asked, inside a window of its own that keeps its size: the
// page fills the part that shows, so its handle stays in reach.
TEST_F(EmbeddedUiTest, ThePageFillsThePartOfTheHostsWindowThatShows)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    HostWindow frame(kEditorWidth, kEditorHeight);
    HostWindow window(kEditorWidth, kEditorHeight, frame.Id());
    UiHarness ui(kStereoUri, Embedding(window));
    const auto widget = reinterpret_cast<unsigned long>(ui.Widget());
    ASSERT_TRUE(WaitUntil([&] { return HandleShows(frame, kEditorWidth, kEditorHeight); }, 30));

    window.Resize(600, 500);
    EXPECT_TRUE(WaitUntil([&] { return window.SizeOf(widget) == std::pair(600, 500); }));
    EXPECT_TRUE(WaitUntil([&] { return HandleShows(frame, 600, 500); }));

    window.Resize(1000, 750);
    EXPECT_TRUE(WaitUntil([&] { return window.SizeOf(widget) == std::pair(kEditorWidth, kEditorHeight); }))
        << "the UI's window is " << window.SizeOf(widget).first << " x " << window.SizeOf(widget).second;
    EXPECT_TRUE(WaitUntil([&] { return HandleShows(frame, kEditorWidth, kEditorHeight); }))
        << "the handle is out of reach";
}

// While no view covers it, the UI's window has text on it and a click opens the browser.
bool ShowsText(HostWindow& window)
{
    return window.CountColour(0, 0, kEditorWidth, 80, kTextColour) > 50;
}

TEST_F(EmbeddedUiTest, WithoutTheViewTheWindowSaysSoAndOffersTheBrowser)
{
    FakeBrowser browser;
    const fs::path noView = fs::temp_directory_path() / ("brelvo-no-view-" + std::to_string(getpid()));
    fs::create_directories(noView);
    {
        HostWindow window(kEditorWidth, kEditorHeight);
        UiHarness ui(kStereoUri, Embedding(window, noView.string() + "/"));
        EXPECT_TRUE(WaitUntil([&] { return ShowsText(window); })) << "an empty window";
        window.Click(kEditorWidth / 2, kEditorHeight / 2);
        EXPECT_TRUE(WaitUntil([&] { return browser.Opened().size() == 1; })) << "no browser";
    }
    fs::remove_all(noView);
}

TEST_F(EmbeddedUiTest, WhenTheViewDiesTheHostGoesOnAndTheWindowSaysSo)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    HostWindow window(kEditorWidth, kEditorHeight);
    UiHarness ui(kStereoUri, Embedding(window));
    ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30));
    const pid_t view = ViewProcess();
    ASSERT_GT(view, 0);
    kill(view, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return ShowsText(window); })) << "the window does not say what happened";
    const long idles = ui.Idles();
    EXPECT_TRUE(WaitUntil([&] { return ui.Idles() > idles + 5; })) << "the host's UI thread stopped";
}

TEST_F(EmbeddedUiTest, CleanupLeavesNoProcessListenerWindowDescriptorOrThread)
{
    const int descriptors = OpenDescriptors();
    const int threads = Threads();
    const int listeners = ListeningSockets();
    std::chrono::duration<double, std::milli> slowest{0};
    constexpr int kCycles = 8;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        HostWindow window(kEditorWidth, kEditorHeight);
        {
            auto ui = std::make_unique<UiHarness>(kStereoUri, Embedding(window));
            ASSERT_TRUE(
                WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight) || ShowsText(window); }, 30));
            EXPECT_EQ(ListeningSockets(), listeners + 1) << "the editor server";
            const auto start = std::chrono::steady_clock::now();
            ui.reset();
            slowest =
                std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start));
        }
        EXPECT_EQ(ViewProcess(), -1) << "cleanup returned before the view's process ended";
        EXPECT_TRUE(WaitUntil([&] { return Started().empty(); })) << "the view's web processes stay";
        EXPECT_TRUE(window.Children().empty()) << "the UI's window stays";
        EXPECT_EQ(ListeningSockets(), listeners);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Threads(), threads);
    std::printf("slowest cleanup: %.0f ms\n", slowest.count());
}

// A view that cannot run (WebKit missing or broken) ends before it reads its address. SIGPIPE is left
// as a host leaves it, not ignored: no write to the ended view may raise it.
TEST_F(EmbeddedUiTest, AViewThatEndsAtOnceNeverTakesTheHostDown)
{
    const fs::path bundle = fs::temp_directory_path() / ("brelvo-quick-view-" + std::to_string(getpid()));
    fs::create_directories(bundle);
    fs::create_symlink("/bin/true", bundle / lv2::kEditorViewName);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    struct sigaction before {};
    sigaction(SIGPIPE, &standard, &before);
    {
        HostWindow window(kEditorWidth, kEditorHeight);
        constexpr int kCycles = 300;
        for (int cycle = 0; cycle < kCycles; ++cycle)
            UiHarness ui(kStereoUri, Embedding(window, bundle.string() + "/"));
        UiHarness ui(kStereoUri, Embedding(window, bundle.string() + "/"));
        EXPECT_TRUE(WaitUntil([&] { return ShowsText(window); })) << "the window does not say what happened";
    }
    sigaction(SIGPIPE, &before, nullptr);
    fs::remove_all(bundle);
}

// A view that hangs (here stopped) is ended with its web processes, so no grab of it outlives it, and
// the window offers the browser.
TEST_F(EmbeddedUiTest, AViewThatStopsAnsweringIsEndedAndTheWindowOffersTheBrowser)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    FakeBrowser browser;
    // Where the browser's forwarding folders go (the runtime folder comes first).
    const fs::path folders = fs::temp_directory_path() / ("brelvo-forwarding-" + std::to_string(getpid()));
    fs::create_directories(folders);
    const auto forwardingFolders = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folders))
            count += entry.path().filename().string().rfind("brelvozilk-", 0) == 0 ? 1 : 0;
        return count;
    };
    ScopedVariable runtime("XDG_RUNTIME_DIR", folders.string());
    auto window = std::make_unique<HostWindow>(kEditorWidth, kEditorHeight);
    auto ui = std::make_unique<UiHarness>(kStereoUri, Embedding(*window));
    ASSERT_TRUE(WaitUntil([&] { return HandleShows(*window, kEditorWidth, kEditorHeight); }, 30));
    const pid_t view = ViewProcess();
    ASSERT_GT(view, 0);
    kill(view, SIGSTOP);
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return Started().empty(); })) << "the view and its web processes stay";
    std::printf("a stopped view was ended after %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
    EXPECT_TRUE(WaitUntil([&] { return ShowsText(*window); })) << "the window does not say what happened";
    // Every click opens the browser from the one forwarding file; none is left after cleanup.
    for (std::size_t clicks = 1; clicks <= 2; ++clicks) {
        window->Click(kEditorWidth / 2, kEditorHeight / 2);
        EXPECT_TRUE(WaitUntil([&] { return browser.Opened().size() == clicks; })) << "no browser";
    }
    EXPECT_EQ(forwardingFolders(), 1);
    ui.reset();
    window.reset();
    EXPECT_EQ(forwardingFolders(), 0);
    fs::remove_all(folders);
}

// Whether the page follows the host: the input gain knob turns when the host's value changes, and the
// page shows whole (not under a cover saying it is closed).
bool PageFollowsTheHost(HostWindow& window, UiHarness& ui, double seconds = 5)
{
    static float value = 0.0f;
    value = value == 6.0f ? -6.0f : 6.0f;
    const auto knob = [&] { return window.Capture(kKnobBox[0], kKnobBox[1], kKnobBox[2], kKnobBox[3]); };
    const auto before = knob();
    ui.PortEvents({{kInputGain, value}});
    return WaitUntil([&] { return knob() != before && HandleShows(window, kEditorWidth, kEditorHeight); }, seconds);
}

TEST_F(EmbeddedUiTest, ThePageComesBackByItselfWhenAWebKitProcessFails)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    for (const char* process : {"WebKitNetworkProcess", "WebKitWebProcess"}) {
        SCOPED_TRACE(process);
        HostWindow window(kEditorWidth, kEditorHeight);
        UiHarness ui(kStereoUri, Embedding(window));
        ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30));
        ASSERT_TRUE(PageFollowsTheHost(window, ui));
        const pid_t view = ViewProcess();
        const pid_t failing = ProcessNamed(process);
        ASSERT_GT(failing, 0);
        kill(failing, SIGKILL);
        // Back once it follows the host twice in a row (a page that only repaints does not).
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(WaitUntil([&] { return PageFollowsTheHost(window, ui, 2) && PageFollowsTheHost(window, ui); }, 30))
            << "the page did not come back";
        std::printf("%s killed: the page followed the host again after %.2f s\n", process,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(ViewProcess(), view) << "the same view brought it back";
        EXPECT_TRUE(HandleShows(window, kEditorWidth, kEditorHeight));
    }
}

// Whether the view shows a plain text answer instead of the page: dark letters at the top left of a
// white page.
bool ShowsPlainText(HostWindow& window)
{
    if (window.Pixel(kEditorWidth / 2, kEditorHeight / 2) != 0xffffff)
        return false;
    const auto pixels = window.Capture(0, 0, 300, 40);
    return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0x808080) == 0; }) > 20;
}

// A host still loading its session does not idle for a while after opening the editor: the page's
// request is turned away ("the host is busy"), and the page loads again by itself once the host idles.
TEST_F(EmbeddedUiTest, ThePageComesBackByItselfAfterTheHostHadNoTimeForIt)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    HostWindow window(kEditorWidth, kEditorHeight);
    UiHarness ui(kStereoUri, Embedding(window));
    ui.PauseIdle(true);
    ASSERT_TRUE(WaitUntil([&] { return ShowsPlainText(window); }, 30)) << "the busy answer never showed";
    ui.PauseIdle(false);
    EXPECT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30))
        << "the page did not come back";
    EXPECT_TRUE(PageFollowsTheHost(window, ui) && PageFollowsTheHost(window, ui))
        << "the page does not follow the host";
}

// Most desktops run a Wayland session, where the host runs on XWayland: the view must still take the
// host's X11 window.
TEST_F(EmbeddedUiTest, UnderAWaylandSessionThePageShowsInTheHostsWindow)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    std::unique_ptr<WaylandSession> wayland;
    try {
        wayland = std::make_unique<WaylandSession>();
    } catch (const WaylandSession::NoCompositor& e) {
        GTEST_SKIP() << "no Wayland session: " << e.what();
    }
    HostWindow window(kEditorWidth, kEditorHeight);
    {
        UiHarness ui(kStereoUri, Embedding(window));
        ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30))
            << "no page in the host's window";
        EXPECT_EQ(window.SizeOf(ViewWindow(window, ui)), std::pair(kEditorWidth, kEditorHeight));
        EXPECT_TRUE(PageFollowsTheHost(window, ui) && PageFollowsTheHost(window, ui))
            << "the page does not follow the host";
    }
    EXPECT_TRUE(WaitUntil([&] { return Started().empty(); }));
}

// Whatever GDK's scale, the view's window is exactly the host's (an odd size at scale 2 one pixel more,
// clipped), and the page fills it.
TEST_F(EmbeddedUiTest, ThePageFillsTheHostsWindowAtEveryScale)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    const struct {
        const char* variable;
        const char* value;
        int rounding; // device pixels a size may grow by
    } scales[] = {{"GDK_SCALE", "2", 1}, {"GDK_DPI_SCALE", "1.5", 0}};
    for (const auto& scale : scales) {
        SCOPED_TRACE(std::string(scale.variable) + "=" + scale.value);
        ScopedVariable variable(scale.variable, scale.value);
        HostWindow window(kEditorWidth, kEditorHeight);
        UiHarness ui(kStereoUri, Embedding(window));
        ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, kEditorWidth, kEditorHeight); }, 30))
            << "no page in the host's window";
        EXPECT_TRUE(WaitUntil([&] {
            return window.SizeOf(ViewWindow(window, ui)) == std::pair(kEditorWidth, kEditorHeight);
        })) << window.SizeOf(ViewWindow(window, ui)).first
            << " x " << window.SizeOf(ViewWindow(window, ui)).second;
        window.Resize(1001, 701);
        const auto fits = [&] {
            const auto [width, height] = window.SizeOf(ViewWindow(window, ui));
            return width >= 1001 && width <= 1001 + scale.rounding && height >= 701 && height <= 701 + scale.rounding;
        };
        EXPECT_TRUE(WaitUntil(fits)) << window.SizeOf(ViewWindow(window, ui)).first << " x "
                                     << window.SizeOf(ViewWindow(window, ui)).second;
        EXPECT_TRUE(WaitUntil([&] { return HandleShows(window, 1001, 701); })) << "the page does not fill the window";
    }
}

// Under GDK_SCALE=2 a GTK 3 host makes its windows twice as large (800 x 600 asked, 1600 x 1200
// given); a GTK 2 or Qt host does not. In both the page is laid out in the host's units, at its design
// size: its handle is its own size in those units, and asks the host for the pointer's place in them.
TEST_F(EmbeddedUiTest, AtAGdkScaleThePageIsLaidOutInTheHostsUnits)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    using Size = std::pair<int, int>;
    ScopedVariable variable("GDK_SCALE", "2");
    for (const int unit : {1, 2}) { // device pixels per unit of the host's
        SCOPED_TRACE(unit == 1 ? "a host that does not scale its windows" : "a host that scales its windows");
        HostWindow window(kEditorWidth, kEditorHeight);
        UiHarness ui(kStereoUri, Embedding(window));
        const auto widget = reinterpret_cast<unsigned long>(ui.Widget());
        const auto gives = [&](Size asked) {
            const Size given{asked.first * unit, asked.second * unit};
            window.Resize(given.first, given.second);
            return given;
        };
        ASSERT_FALSE(Resizes().empty());
        Size had = gives(Resizes().back());
        ASSERT_TRUE(WaitUntil([&] { return HandleShows(window, had.first, had.second); }, 30));
        for (const Size& asked : {Size{700, 525}, Size{900, 650}}) {
            SCOPED_TRACE("asked " + std::to_string(asked.first) + " x " + std::to_string(asked.second));
            EXPECT_TRUE(WaitUntil([&] { return HandleWidth(window, had.first, had.second) == kHandleSize * unit; }))
                << "the handle is " << HandleWidth(window, had.first, had.second) << " pixels wide";
            window.Drag(had.first - 4 * unit, had.second - 4 * unit, asked.first * unit, asked.second * unit);
            // GDK places the pointer on its own whole units: at scale 2 an odd device pixel is lost.
            const auto near = [&] {
                const Size last = Resizes().back();
                return std::abs(last.first - asked.first) <= 1 && std::abs(last.second - asked.second) <= 1;
            };
            ASSERT_TRUE(WaitUntil(near)) << "asked " << Resizes().back().first << " x " << Resizes().back().second;
            had = gives(Resizes().back());
            EXPECT_TRUE(WaitUntil([&] { return window.SizeOf(widget) == had; }));
            EXPECT_TRUE(WaitUntil([&] { return HandleShows(window, had.first, had.second); }))
                << "no handle in the corner of " << had.first << " x " << had.second;
        }
        EXPECT_TRUE(WaitUntil([&] { return HandleWidth(window, had.first, had.second) == kHandleSize * unit; }))
            << "the handle is " << HandleWidth(window, had.first, had.second) << " pixels wide";
    }
}

// In a host that does not scale its windows, the page under GDK_SCALE=2 looks as it does without:
// text and controls at the host's own size, not half of it (a page zoomed to fit) nor twice.
TEST_F(EmbeddedUiTest, AtAGdkScaleAHostThatDoesNotScaleShowsThePageAsWithout)
{
    if (!kHaveView)
        GTEST_SKIP() << kNoView;
    // The second UI's view starts with GDK_SCALE=2 through a wrapper: the environment stays as it is
    // while the first UI's threads run.
    const fs::path bundle = fs::temp_directory_path() / ("brelvo-scaled-view-" + std::to_string(getpid()));
    fs::create_directories(bundle);
    const std::string view =
        std::string(BRELVO_LV2_DIR) + "/" + std::string(lv2::kBundleName) + "/" + std::string(lv2::kEditorViewName);
    std::ofstream(bundle / lv2::kEditorViewName) << "#!/bin/sh\nGDK_SCALE=2 exec '" << view << "' \"$@\"\n";
    fs::permissions(bundle / lv2::kEditorViewName, fs::perms::owner_all);
    {
        HostWindow plain(kEditorWidth, kEditorHeight);
        HostWindow scaled(kEditorWidth, kEditorHeight);
        scaled.Move(kEditorWidth + 20, 0);
        UiHarness plainUi(kStereoUri, Embedding(plain));
        UiHarness scaledUi(kStereoUri, Embedding(scaled, bundle.string() + "/"));
        int differing = 0;
        const auto alike = [&] {
            const auto a = plain.Capture(0, 0, kEditorWidth, kEditorHeight);
            const auto b = scaled.Capture(0, 0, kEditorWidth, kEditorHeight);
            if (a.empty() || a.size() != b.size())
                return false;
            differing = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                differing += a[i] != b[i];
            return HandleShows(plain, kEditorWidth, kEditorHeight) && differing <= kEditorWidth * kEditorHeight / 200;
        };
        EXPECT_TRUE(WaitUntil(alike, 30)) << differing << " pixels differ";
    }
    fs::remove_all(bundle);
}

} // namespace
} // namespace brelvo::lv2test
