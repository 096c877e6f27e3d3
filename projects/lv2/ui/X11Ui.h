#pragma once
// The embedded editor (ui:X11UI): the same editor as the browser's (EditorUi: server, glue, page),
// shown by the editor view's process inside the host's plug-in window. Where no view can show it, the
// window says why and offers the browser. Every operation runs on the host's UI thread.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <lv2/ui/ui.h>

#include "projects/lv2/ui/EditorUi.h"
#include "projects/lv2/ui/EditorWindow.h"
#include "projects/lv2/ui/ViewProcess.h"

namespace brelvo::lv2 {

class X11Ui {
public:
    // instantiate: `view` is the editor view program; `resize` and `touch` may be null (the host sizes
    // the window, and hears no gestures).
    X11Ui(int channels, LV2UI_Write_Function write, LV2UI_Controller controller, XID parent, const LV2UI_Resize* resize,
          const LV2UI_Touch* touch, std::string view);
    ~X11Ui(); // cleanup: the view's process, the server and the window end

    X11Ui(const X11Ui&) = delete;
    X11Ui& operator=(const X11Ui&) = delete;

    XID Widget() const { return window.Id(); }
    void PortEvent(std::uint32_t port, float value) { editor.PortEvent(port, value); }
    // idle: the editor's idle, the window's events and the view's news. Always 0: the window stays.
    int Idle();

private:
    // How long a page whose stream ended may take to open the editor again before its view is replaced.
    static constexpr std::chrono::seconds kPageReturnLimit{10};

    void StartView();
    // The page did not come back: a new view loads it.
    void RestartView();
    // The view cannot show the page: the window says why and offers the browser.
    void Fail(const std::string& why);
    void Resize(int width, int height);

    EditorUi editor;
    EditorWindow window;
    ViewProcess view;
    const LV2UI_Resize* const resize;
    const std::string program;
    ViewProcess::State shown = ViewProcess::State::Idle;
    std::optional<std::chrono::steady_clock::time_point> pageGone; // when the page's stream ended
};

} // namespace brelvo::lv2
