#pragma once
// What a test of the embedded editor needs of an X11 host: an X server of its own (Xvfb), the host's
// plug-in window, the pointer and keyboard of a user (XTest), and a look at what is left running.

#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

struct _XDisplay;

namespace brelvo::lv2test {

// Xvfb on a free display number, made the process's DISPLAY while it runs. Create it before any thread
// starts. Throws NoXServer where Xvfb cannot run.
class VirtualDisplay {
public:
    struct NoXServer : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

private:
    pid_t pid = -1;
    std::string oldDisplay;
};

// A Wayland session beside the X server, as users' desktops run: weston's headless backend on a socket
// of its own, made the process's WAYLAND_DISPLAY (and XDG_RUNTIME_DIR) while it runs. Create it before any thread
// starts. Throws NoCompositor where weston cannot run.
class WaylandSession {
public:
    struct NoCompositor : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    WaylandSession();
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

private:
    pid_t pid = -1;
    std::string folder;
    // The variables it sets, as they were.
    std::tuple<const char*, std::string, bool> saved[2] = {{"XDG_RUNTIME_DIR", {}, false},
                                                           {"WAYLAND_DISPLAY", {}, false}};
};

// The host's plug-in window: a plain window on a connection of its own. Use it from one thread.
class HostWindow {
public:
    // A window of its own on the screen, or inside window `outer` (0: the root) at its top left corner.
    HostWindow(int width, int height, unsigned long outer = 0);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    unsigned long Id() const { return window; }
    void Resize(int width, int height);
    void Move(int x, int y); // within the window it is in
    // The colour (0xRRGGBB) at (x, y) of what the window shows, its children's drawing included.
    std::uint32_t Pixel(int x, int y);
    // The colours of the `width` x `height` box at (x, y), row by row (empty when it cannot be read).
    std::vector<std::uint32_t> Capture(int x, int y, int width, int height);
    // How many pixels of that box have colour `rgb`.
    int CountColour(int x, int y, int width, int height, std::uint32_t rgb);
    // Whether the keyboard goes to a window inside it.
    bool HasFocusInside();
    // Gives it the keyboard, as a window manager gives it to the host's window, and whether it has it.
    void TakeFocus();
    bool HasFocus();
    // The windows inside it, and inside window `id`.
    std::vector<unsigned long> Children() { return ChildrenOf(window); }
    std::vector<unsigned long> ChildrenOf(unsigned long id);
    // The size of window `id` (0 x 0 when it is gone).
    std::pair<int, int> SizeOf(unsigned long id);

    // A user's hand, at the window's coordinates.
    void Click(int x, int y, int times = 1);
    void Drag(int fromX, int fromY, int toX, int toY);
    void MovePointer(int x, int y);     // anywhere on the screen, inside the window or not
    void Type(const std::string& text); // letters, digits, '.', '-', '\n' (Return) and '\x1b' (Escape)

private:
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};

// Processes whose environment holds `variable`=`value` (the UI's view and its web processes inherit
// the test's environment).
std::vector<pid_t> ProcessesTagged(const std::string& variable, const std::string& value);
// This process's listening TCP sockets, its open descriptors and its threads.
int ListeningSockets();
int OpenDescriptors();
int Threads();

} // namespace brelvo::lv2test
