// brelvozilk-editor-view PARENT: shows the editor page inside the X11 window PARENT. The page's address
// carries the editor's token, and command lines are visible to every local user, so the address comes
// as the first line of standard input instead. The program ends when that input closes (the UI ended
// it, or the host died), when PARENT is destroyed, or on SIGTERM. Later lines of input are "ping",
// answered with "pong" from the main loop so the UI notices a view that stopped, and "size W H", the
// size the UI asked the host for in the host's units (the first right after the address, then one with
// each request). Standard output carries one line per event for the UI: "ready" once the page has
// loaded, "error <reason>" when something failed.
// Exit status: 0 ended as asked, 1 the page's process failed, 2 bad use, 3 no display or parent.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "projects/editorview/EmbeddedView.h"

namespace {

void Report(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The first line of standard input, read byte by byte so nothing after it is taken from the pipe.
bool ReadAddress(std::string& url)
{
    constexpr std::size_t kMaxLength = 4096;
    char c = 0;
    while (url.size() < kMaxLength) {
        const ssize_t got = read(STDIN_FILENO, &c, 1);
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        url += c;
    }
    return false;
}

// One line of the UI's after the address.
void Hear(brelvo::view::EmbeddedView& view, const std::string& line)
{
    int width = 0;
    int height = 0;
    char end = 0;
    if (line == "ping")
        Report("pong");
    else if (std::sscanf(line.c_str(), "size %d %d%c", &width, &height, &end) == 2 && width > 0 && height > 0)
        view.HostAsked(width, height);
}

// Main thread: standard input readable or closed. Its end ends the view.
gboolean OnInput(gint fd, GIOCondition, gpointer data)
{
    auto& view = *static_cast<brelvo::view::EmbeddedView*>(data);
    static std::string pending;
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            Hear(view, pending.substr(0, end));
        if (pending.size() > 256)
            pending.clear(); // not the UI's lines
        return G_SOURCE_CONTINUE;
    }
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

// Main thread (a GLib signal source): SIGTERM ends the view in order.
gboolean OnTerminate(gpointer)
{
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const unsigned long parent = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
    if (parent == 0 || end == nullptr || *end != '\0') {
        std::fputs("usage: brelvozilk-editor-view PARENT_WINDOW_ID (the address on standard input)\n", stderr);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN); // a UI that is gone is noticed on standard input
    std::string url;
    // Only the editor server on this machine is shown.
    if (!ReadAddress(url) || url.rfind("http://127.0.0.1:", 0) != 0) {
        Report("error no editor address");
        return 2;
    }
    // The host's window is an X11 window, whatever the session: under Wayland the host runs on XWayland.
    gdk_set_allowed_backends("x11");
    brelvo::view::EmbeddedView::StartGtkWithoutGl();
    if (!gtk_init_check(nullptr, nullptr)) {
        Report("error cannot open the X display");
        return 3;
    }
    g_unix_signal_add(SIGTERM, OnTerminate, nullptr);
    brelvo::view::EmbeddedView view(static_cast<Window>(parent), Report);
    if (!view.Show(url))
        return 3;
    g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnInput, &view);
    gtk_main();
    // Ends at once: WebKit's orderly teardown takes a second, and its web processes end with their
    // connection to this one anyway (the UI ends what is left of the process group).
    std::fflush(stdout);
    _exit(view.Failed() ? 1 : 0);
}
