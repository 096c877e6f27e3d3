#pragma once
// Hosts the bundle's editor UI the way a host without an embedding toolkit does: finds it through
// lilv, loads its binary, instantiates it through its descriptor with a write function that records
// (and, like hosts do, echoes back as a port event), and drives its idle interface from a UI thread of
// its own. A fake xdg-open on the PATH stands in for the user's browser.

#include <lv2/ui/ui.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WaitUntil.h"

namespace brelvo::lv2test {

struct PortWrite {
    std::uint32_t port;
    float value;
};

// A ui:touch report, and how many writes came before it.
struct Touch {
    std::uint32_t port;
    bool grabbed;
    std::size_t afterWrites;
};

// Puts an xdg-open first on the PATH that records the address each opening forwards to; the PATH is
// restored on destruction. Create it before any thread starts.
class FakeBrowser {
public:
    FakeBrowser();
    ~FakeBrowser();
    // The addresses opened so far, in order.
    std::vector<std::string> Opened() const;
    // The folder holding the script (for a child process's PATH).
    const std::string& Folder() const { return folder; }

private:
    std::string folder;
    std::string oldPath;
};

// Which of the bundle's UIs to host, and what the host offers it besides the idle interface.
struct UiChoice {
    std::string uiUri;      // empty: the show-interface UI
    std::string bundlePath; // empty: the UI binary's folder
    std::vector<LV2_Feature> features;
    bool offerTouch = true; // the harness's ui:touch, which records
};

class UiHarness {
public:
    // Loads and instantiates the UI of plug-in `pluginUri`; throws when the bundle declares none.
    explicit UiHarness(const std::string& pluginUri, UiChoice choice = {});
    // The same, offering ui:touch only if `offerTouch`.
    UiHarness(const std::string& pluginUri, bool offerTouch) : UiHarness(pluginUri, Offering(offerTouch)) {}
    ~UiHarness();

    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    // Called on the UI thread for every write and touch, after it is recorded.
    void OnWrite(std::function<void(PortWrite)> callback);
    void OnTouch(std::function<void(Touch)> callback);

    // While paused the UI thread runs the tasks given to it but calls no idle, as a busy host.
    void PauseIdle(bool paused) { idlePaused = paused; }

    // On the UI thread, between two idles; each returns when done.
    int Show();
    int Hide();
    // Port events delivered together, in this order, before the next idle.
    void PortEvents(const std::vector<PortWrite>& events);

    std::vector<PortWrite> Writes() const;
    // Writes to `port` so far.
    std::vector<float> WritesTo(std::uint32_t port) const;
    std::vector<Touch> Touches() const;
    // Idle returned non-zero (the UI closed) since the last Show.
    bool Closed() const { return closed.load(); }
    // Idle calls made so far.
    long Idles() const { return idles.load(); }
    // What instantiate gave back as the UI's widget.
    LV2UI_Widget Widget() const { return widget; }
    // When the call of instantiate began and returned.
    std::chrono::steady_clock::time_point InstantiateStart() const { return instantiateStart; }
    std::chrono::steady_clock::time_point InstantiateEnd() const { return instantiateEnd; }

private:
    static UiChoice Offering(bool touch)
    {
        UiChoice choice;
        choice.offerTouch = touch;
        return choice;
    }
    static void Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer);
    static void TouchPort(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed);
    void Run();
    void OnUiThread(std::function<void()> task);

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    std::chrono::steady_clock::time_point instantiateStart;
    std::chrono::steady_clock::time_point instantiateEnd;
    const LV2UI_Show_Interface* show = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;

    mutable std::mutex mutex;
    std::condition_variable done;
    std::deque<std::function<void()>> tasks;
    std::vector<PortWrite> writes;
    std::vector<PortWrite> echoes; // UI thread only
    std::vector<Touch> touches;
    std::function<void(PortWrite)> onWrite;
    std::function<void(Touch)> onTouch;
    LV2UI_Touch touchFeature{this, &TouchPort};
    std::atomic<bool> idlePaused{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> stopping{false};
    std::atomic<long> idles{0};
    std::thread thread;
};

// The descriptor of UI `uiUri` of plug-in `pluginUri`, its binary loaded for the rest of the test;
// throws when there is none.
const LV2UI_Descriptor& UiDescriptor(const std::string& pluginUri, const std::string& uiUri);

using test::WaitUntil;

} // namespace brelvo::lv2test
