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
#include <vector>

namespace brelvo::view {

class EmbeddedView {
public:
    // Before GTK starts: the view paints without GL (its compositing is off), so neither GTK nor WebKit
    // need probe the GL driver (GLX as GTK starts, buffer sharing with the GPU as the view is made),
    // which is a good part of their start. A user's own settings of these stay.
    static void StartGtkWithoutGl();

    // `report` gets one line for the UI: "ready" once the page has loaded, "error <reason>" on failure.
    EmbeddedView(Window parent, std::function<void(const std::string&)> report);
    ~EmbeddedView();
    EmbeddedView(const EmbeddedView&) = delete;
    EmbeddedView& operator=(const EmbeddedView&) = delete;

    // Places the window inside the parent and loads `url`; false when the parent is gone.
    bool Show(const std::string& url);
    // The UI asked the host for `width` x `height` in the host's own units: the page's CSS pixels are
    // those units, whether the host scales its windows by GDK's scale (GTK 3) or not (GTK 2, Qt).
    void HostAsked(int width, int height);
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
    void FollowHostScale();
    void TakeFocus(Time time);
    void ReturnFocus();

    const Window parent;
    std::function<void(const std::string&)> report;
    Display* display = nullptr;
    const int sessionScale;                // device pixels per GDK unit in the user's session
    int scale;                             // the view's: 1 or sessionScale, as the host's unit is
    int parentWidth = 0, parentHeight = 0; // device pixels
    int askedWidth = 0, askedHeight = 0;   // the host's units
    bool hostUnitSeen = false;             // a size the host gave matched the asked one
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
    static inline std::vector<const char*> setHere; // the view's variables, not for the browser it opens
};

} // namespace brelvo::view
