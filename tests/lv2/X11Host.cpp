/*
 * Starts the headless display servers the UI tests run against, and drives an X11 window that
 * stands in for a host's parent window. VirtualDisplay spawns Xvfb and points DISPLAY at the
 * number it reports. WaylandSession spawns a headless weston in a fresh runtime folder and points
 * XDG_RUNTIME_DIR and WAYLAND_DISPLAY at it. Both destructors restore the variables and stop the
 * server. A HostWindow opens its display through DISPLAY, so it must be made after a
 * VirtualDisplay. It captures pixels, follows focus and sends synthetic input through XTest, while
 * the free functions count processes, listening sockets, descriptors and threads from /proc.
 */
#include "lv2/X11Host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "WaitUntil.h"

// The process environment, handed to posix_spawnp so Xvfb inherits every variable.
extern char** environ;

namespace brelvo::lv2test {

namespace fs = std::filesystem;

VirtualDisplay::VirtualDisplay()
{
    // Xvfb reports its display through the write end; the read end is where the number is
    // collected.
    int ready[2];
    if (pipe(ready) != 0)
        throw NoXServer("no pipe for Xvfb");
    // Only the read end is close-on-exec: Xvfb must inherit the write end named by -displayfd, but
    // not this one.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    // Xvfb writes the display number it found free to the descriptor named. No reset when the last
    // client leaves: the next one would find no server for a moment.
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen",  "0",
                          "1920x1440x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, an Xvfb that exits without writing gives end-of-file
    // instead of leaving the read loop blocked.
    close(ready[1]);
    if (failed != 0) {
        close(ready[0]);
        pid = -1;
        throw NoXServer("Xvfb is not installed (scripts/install-deps installs it)");
    }
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    // Reads one byte at a time until newline, end-of-file or a 20-second silence; for example
    // "1\n" gives number "1" and DISPLAY ":1".
    while (poll(&p, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        throw NoXServer("Xvfb did not start");
    }
    // Kept so the destructor can put the caller's DISPLAY back.
    if (const char* old = std::getenv("DISPLAY"))
        oldDisplay = old;
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (oldDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", oldDisplay.c_str(), 1);
    // SIGTERM, then waitpid reaps the server so no zombie is left.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

WaylandSession::WaylandSession()
{
    // mkdtemp replaces the six X's in place, so pattern becomes the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "brelvo-wayland-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw NoCompositor("no folder for weston");
    folder = pattern;
    // GTK finds a Wayland display only by name, in the runtime folder.
    const std::string socket = folder + "/wayland-0";
    // Nothing of the tests' own environment goes along, so its processes are not taken for the UI's.
    const std::string runtime = "XDG_RUNTIME_DIR=" + folder;
    // XDG_RUNTIME_DIR comes first. The loop copies every other variable except those starting with
    // XDG_RUNTIME_DIR=, WAYLAND_DISPLAY=, DISPLAY= or BRELVO_; the strncmp lengths (16, 16, 8, 7)
    // are those prefixes' exact lengths.
    std::vector<std::string> environment{runtime};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 &&
            std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "BRELVO_", 7) != 0)
            environment.emplace_back(*e);
    // These pointers point into the strings of environment, which must stay alive and unchanged
    // until posix_spawnp returns.
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {
        "weston", "--backend=headless-backend.so", "--socket=wayland-0", "--idle-time=0", "--no-config", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, "weston", &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid = -1;
        fs::remove_all(folder);
        throw NoCompositor("weston is not installed (scripts/install-deps installs it)");
    }
    // Ready once its socket and lock file are there (it listens before it makes the lock's name known).
    test::WaitUntil(
        [&] { return (fs::exists(socket) && fs::exists(socket + ".lock")) || waitpid(pid, nullptr, WNOHANG) != 0; },
        20);
    // Reached on readiness or on weston's exit; only a missing socket counts as failure.
    if (!fs::exists(socket)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        fs::remove_all(folder);
        throw NoCompositor("weston did not start");
    }
    // Each entry records whether its variable was set and its old value before the setenv calls
    // below overwrite it.
    for (auto& [name, value, had] : saved) {
        const char* old = std::getenv(name);
        had = old != nullptr;
        value = had ? old : "";
    }
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
}

WaylandSession::~WaylandSession()
{
    for (const auto& [name, value, had] : saved) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

HostWindow::HostWindow(int width, int height, unsigned long outer)
{
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        throw std::runtime_error("cannot open the X display");
    // A nonzero outer makes this window a child of that one; otherwise it sits on the root window.
    // It has no border and a black background.
    window = XCreateSimpleWindow(display, outer != 0 ? outer : DefaultRootWindow(display), 0, 0,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0, 0x000000);
    XMapWindow(display, window);
    // XSync waits until the server has created and mapped the window, so the next call sees it.
    XSync(display, False);
}

HostWindow::~HostWindow()
{
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

void HostWindow::Resize(int width, int height)
{
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
}

void HostWindow::Move(int x, int y)
{
    XMoveWindow(display, window, x, y);
    XSync(display, False);
}

std::uint32_t HostWindow::Pixel(int x, int y)
{
    const auto pixels = Capture(x, y, 1, 1);
    // An empty capture also yields 0, the same value as a black pixel.
    return pixels.empty() ? 0 : pixels.front();
}

std::vector<std::uint32_t> HostWindow::Capture(int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    // XGetImage returns null when the rectangle does not lie within the window; the caller then
    // gets an empty vector.
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve(static_cast<std::size_t>(width * height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, i, j) & 0xffffff));
    XDestroyImage(image);
    return pixels;
}

int HostWindow::CountColour(int x, int y, int width, int height, std::uint32_t rgb)
{
    const auto pixels = Capture(x, y, width, height);
    // Counts exact matches only; a neighbouring shade is not counted.
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), rgb));
}

bool HostWindow::HasFocusInside()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Walks up from the focused window through its parents; true when the walk reaches this
    // window. Focus on a grandchild goes grandchild, child, window. Reaching a top-level window,
    // whose parent is the root, ends the walk with false.
    while (focus != None && focus != PointerRoot && focus != window) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, focus, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree(children);
        focus = parent == root ? None : parent;
    }
    return focus == window;
}

void HostWindow::TakeFocus()
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

bool HostWindow::HasFocus()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // Unlike HasFocusInside, focus on a child window does not count.
    return focus == window;
}

std::vector<unsigned long> HostWindow::ChildrenOf(unsigned long id)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<unsigned long> ids;
    // Errors are swallowed while the query runs, so an id that is already destroyed gives an empty
    // list instead of ending the test.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool found = XQueryTree(display, id, &root, &parent, &children, &count) != 0;
    // The sync makes any error for the query arrive while the ignoring handler is still installed.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (found) {
        ids.assign(children, children + count);
        XFree(children);
    }
    return ids;
}

std::pair<int, int> HostWindow::SizeOf(unsigned long id)
{
    XWindowAttributes attributes{};
    // A window that is gone is an error the default handler would end the test on.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool found = XGetWindowAttributes(display, id, &attributes) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    // A missing window reads as 0 by 0.
    return found ? std::pair{attributes.width, attributes.height} : std::pair{0, 0};
}

void HostWindow::MovePointer(int x, int y)
{
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    // XTest moves the pointer in root coordinates, so the window-relative point is translated
    // first.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XSync(display, False);
}

void HostWindow::Click(int x, int y, int times)
{
    MovePointer(x, y);
    // Button 1 pressed and released times times; 2 gives a double click.
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XSync(display, False);
}

void HostWindow::Drag(int fromX, int fromY, int toX, int toY)
{
    MovePointer(fromX, fromY);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i)
        MovePointer(fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

void HostWindow::Type(const std::string& text)
{
    for (const char c : text) {
        const char name[2] = {c, 0};
        // These characters are named explicitly because XStringToKeysym takes keysym names and
        // gets a one-character string. For letters and digits that string is the keysym name
        // itself.
        const KeySym key = c == '\n'     ? XK_Return
                           : c == '\x1b' ? XK_Escape
                           : c == '.'    ? XK_period
                           : c == '-'    ? XK_minus
                                         : XStringToKeysym(name);
        const KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        // Syncing after the press and again after the release keeps the two events apart in the
        // stream.
        XSync(display, False);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
}

std::vector<pid_t> ProcessesTagged(const std::string& variable, const std::string& value)
{
    const std::string tag = variable + "=" + value;
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only numeric entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (pid == getpid())
            continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        // environ holds NUL-separated entries; the tag must match one whole entry, e.g.
        // "VAR=value". An unreadable environ yields no entries and the process is skipped.
        for (std::string item; std::getline(in, item, '\0');)
            if (item == tag) {
                // A zombie has ended; only a process that still runs counts.
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                std::getline(stat, line);
                // The state letter is two characters past the last ')', because the command name
                // in parentheses may itself contain spaces or ')'.
                const auto close = line.rfind(')');
                if (close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z')
                    found.push_back(pid);
                break;
            }
    }
    return found;
}

int ListeningSockets()
{
    std::set<std::string> mine;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target.rfind("socket:[", 0) == 0)
            mine.insert(target.substr(8, target.size() - 9));
    }
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // In these tables the fourth column is the state and the tenth the inode.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // State 0A is a listening TCP socket; only sockets whose inode belongs to this process
            // are counted.
            count += state == "0A" && mine.count(inode) != 0 ? 1 : 0;
        }
    }
    return count;
}

int OpenDescriptors()
{
    int count = 0;
    // The count includes the descriptor the directory iteration itself holds open. It is the same
    // on every call, so comparing two counts still works.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

int Threads()
{
    int count = 0;
    // /proc/self/task has one entry per thread of this process.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

} // namespace brelvo::lv2test
