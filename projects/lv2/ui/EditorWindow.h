#pragma once
// The UI's window inside the host's plug-in window (ui:parent): the editor view's process places its
// window in it. It follows the size of the host's window, whatever was asked for, so the page always
// fills what the host really gives; while no view covers it, it shows a line of text saying why, and
// may offer the browser instead (a click, or Enter or space).
// It has its own connection to the X server; every operation runs on the host's UI thread.

#include <string>
#include <vector>

using XID = unsigned long;
struct _XDisplay;

namespace brelvo::lv2 {

class EditorWindow {
public:
    // A window of `width` x `height` inside `parent`; throws std::runtime_error without an X display.
    // `hostSizes`: the host sizes the window as it sees fit (ui:resize), also when it sizes the UI's own.
    EditorWindow(XID parent, int width, int height, bool hostSizes);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    XID Id() const { return window; }
    // The size the host should give: told through the window's size hints, which hosts read.
    void Hint(int width, int height);
    // Takes that size itself, for a host that sizes its window after the UI's.
    void Resize(int width, int height);
    // The text shown while no view covers the window; with `offersBrowser` a click or key asks for it.
    void Say(std::vector<std::string> lines, bool offersBrowser);

    // Handles what happened to the window since the last call; true when the user asked for the browser.
    bool Poll();

private:
    void FollowHost();
    void Draw();

    _XDisplay* display = nullptr;
    const XID parent;
    const bool hostSizes;
    XID window = 0;
    std::vector<std::string> lines;
    bool offersBrowser = false;
};

} // namespace brelvo::lv2
