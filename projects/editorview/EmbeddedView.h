#pragma once
// The editor page in a WebKitGTK view whose toplevel window lives inside a window of another process
// (the LV2 UI's, inside the host's plug-in window). It fills that window as it changes size, ends when
// it is destroyed, takes the keyboard when clicked and gives it back when the pointer leaves, unless a
// field of the page is being typed into: then once the typing ends.
// Everything runs on the program's one GTK thread.

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <string>

namespace brelvo::view {

class EmbeddedView {
public:
    // `report` gets one line for the UI: "ready" once the page has loaded, "error <reason>" on failure.
    EmbeddedView(Window parent, std::function<void(const std::string&)> report);
    ~EmbeddedView();
    EmbeddedView(const EmbeddedView&) = delete;
    EmbeddedView& operator=(const EmbeddedView&) = delete;

    // Places the window inside the parent and loads `url`; false when the parent is gone.
    bool Show(const std::string& url);
    // The page's process kept failing: the program ends with a failure.
    bool Failed() const { return failed; }

private:
    // More web process failures than this within kCrashWindow (microseconds) end the view.
    static constexpr int kMaxCrashes = 3;
    static constexpr gint64 kCrashWindow = 60 * G_USEC_PER_SEC;

    static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static gboolean OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static void OnPageCaughtUp(GObject*, GAsyncResult* result, gpointer self);
    static void OnTextEditing(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void OnWebProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);

    void FollowParent(int width, int height);
    void TakeFocus(Time time);
    void ReturnFocus();

    const Window parent;
    std::function<void(const std::string&)> report;
    Display* display = nullptr;
    const int scale; // device pixels per GDK unit
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    GdkWindow* parentWindow = nullptr;
    Window self = 0;
    std::string origin;
    Window focusBefore = None; // where the keyboard was before a click took it
    bool pointerInside = false;
    bool editing = false;       // a field of the page holds typed text not yet applied
    std::deque<gint64> crashes; // when the web process failed lately
    bool failed = false;
};

} // namespace brelvo::view
