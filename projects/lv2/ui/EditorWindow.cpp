#include "projects/lv2/ui/EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <stdexcept>

namespace brelvo::lv2 {

namespace {

constexpr unsigned long kBackground = 0x1e1e1e;
constexpr unsigned long kText = 0xe8e8e8;
constexpr int kMargin = 16;
constexpr int kLineHeight = 20;

int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The host's window may be gone before the UI is told: an error about it must not reach the host's
// handler (Xlib's own ends the process). The handler is the process's, so the trap holds only while
// this thread talks to the server, and every error of ours has arrived when it is put back.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display(display), previous(XSetErrorHandler(IgnoreError)) {}
    ~ErrorTrap()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* display;
    XErrorHandler previous;
};

} // namespace

EditorWindow::EditorWindow(XID parent_, int width, int height, bool hostSizes_)
    : parent(parent_), hostSizes(hostSizes_)
{
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw std::runtime_error("no X display");
    ErrorTrap trap(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kBackground;
    attributes.event_mask = ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask;
    window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                           CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    Hint(width, height); // hosts read the hints of the window they embed
    XSelectInput(display, parent, StructureNotifyMask); // the host's window's size
    XMapWindow(display, window);
}

EditorWindow::~EditorWindow()
{
    {
        ErrorTrap trap(display);
        XSelectInput(display, parent, NoEventMask);
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}

void EditorWindow::Hint(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    ErrorTrap trap(display);
    XSizeHints hints{};
    hints.flags = PSize | PBaseSize;
    hints.width = hints.base_width = width;
    hints.height = hints.base_height = height;
    XSetWMNormalHints(display, window, &hints);
}

void EditorWindow::Resize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    Hint(width, height);
    ErrorTrap trap(display);
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void EditorWindow::Say(std::vector<std::string> text, bool browser)
{
    lines = std::move(text);
    offersBrowser = browser;
    ErrorTrap trap(display);
    XClearWindow(display, window);
    Draw();
}

bool EditorWindow::Poll()
{
    bool browserAsked = false;
    ErrorTrap trap(display);
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        switch (e.type) {
        case Expose:
            if (e.xexpose.window == window && e.xexpose.count == 0)
                Draw();
            break;
        // The host's window or one around it; or ours, which a host with ui:resize may size too (a host
        // without it learns the size asked for from ours).
        case ConfigureNotify:
            if (e.xconfigure.window != window || hostSizes)
                FollowHost();
            break;
        case ReparentNotify:
        case MapNotify:
            if (e.xany.window != window)
                FollowHost();
            break;
        case ButtonPress: browserAsked |= offersBrowser && e.xbutton.window == window; break;
        case KeyPress: {
            const KeySym key = XLookupKeysym(&e.xkey, 0);
            browserAsked |= offersBrowser && (key == XK_Return || key == XK_KP_Enter || key == XK_space);
            break;
        }
        default: break;
        }
    }
    return browserAsked;
}

// The part of the host's window that shows: its own size, cut by each shown window around it (a host may
// grow the plug-in's window inside a window that stays). Every one of them is watched, so any change of
// size or nesting comes back here. Windows not shown yet do not count: hosts size them before showing.
void EditorWindow::FollowHost()
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, parent, &attributes) == 0)
        return;
    int width = attributes.width;
    int height = attributes.height;
    int x = 0; // the host's window's corner, in the coordinates of the window around it
    int y = 0;
    for (Window inner = parent;;) {
        x += attributes.x + attributes.border_width;
        y += attributes.y + attributes.border_width;
        Window root = 0;
        Window outer = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, inner, &root, &outer, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree(children);
        if (outer == 0 || outer == root || XGetWindowAttributes(display, outer, &attributes) == 0)
            break;
        XSelectInput(display, outer, StructureNotifyMask);
        if (attributes.map_state == IsViewable) {
            width = std::min(width, attributes.width - x);
            height = std::min(height, attributes.height - y);
        }
        inner = outer;
    }
    XWindowAttributes own{};
    if (width > 0 && height > 0 && XGetWindowAttributes(display, window, &own) != 0 &&
        (own.width != width || own.height != height))
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void EditorWindow::Draw()
{
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, kText);
    int y = kMargin + kLineHeight;
    for (const std::string& line : lines) {
        XDrawString(display, window, gc, kMargin, y, line.data(), static_cast<int>(line.size()));
        y += kLineHeight;
    }
    XFreeGC(display, gc);
}

} // namespace brelvo::lv2
