#include "projects/editorview/EmbeddedView.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "editor/PageScheme.h"

namespace brelvo::view {

namespace {

// "http://127.0.0.1:1234/editor?..." -> "http://127.0.0.1:1234/": what the view may navigate within.
std::string OriginOf(const std::string& url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const auto path = url.find('/', scheme + 3);
    return path == std::string::npos ? url + "/" : url.substr(0, path + 1);
}

// Whether the page will take the dark scheme: from the same settings its web view reads.
bool PageIsDark()
{
    gboolean preferDark = FALSE;
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme,
                 nullptr);
    const char* variable = g_getenv("GTK_THEME");
    const bool dark = IsDarkScheme(variable != nullptr ? variable : "", theme != nullptr ? theme : "", preferDark);
    g_free(theme);
    return dark;
}

// Until the page has painted, the window and the view show the page's background, not GTK's or
// WebKit's own (a light flash on a dark page).
void PaintPageBackground(GtkWidget* window, WebKitWebView* view)
{
    const std::uint32_t rgb = PageColoursFor(PageIsDark()).background;
    char css[64];
    std::snprintf(css, sizeof css, "window { background-color: #%06x; }", static_cast<unsigned>(rgb));
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    const GdkRGBA colour{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &colour);
}

// GDK's windows are sized in its scaled units, X11's in device pixels. Rounded up: an odd size at scale 2
// leaves the last pixel to the parent's clipping, not a line of the host's window showing.
int Scaled(int devicePixels, int scale)
{
    return std::max(1, (devicePixels + scale - 1) / scale);
}

} // namespace

void EmbeddedView::StartGtkWithoutGl()
{
    for (const auto& [name, value] : {std::pair{"GDK_GL", "disable"}, std::pair{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}})
        if (g_getenv(name) == nullptr) {
            g_setenv(name, value, TRUE);
            setHere.push_back(name);
        }
}

EmbeddedView::EmbeddedView(Window parent_, std::function<void(const std::string&)> report_)
    : parent(parent_), report(std::move(report_)), display(GDK_DISPLAY_XDISPLAY(gdk_display_get_default())),
      sessionScale(std::max(1, gdk_window_get_scale_factor(gdk_get_default_root_window()))), scale(sessionScale)
{
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    // Nothing of the page stays on disk: no cache, cookies or local storage.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE); // stdout is the UI's
    // The page is small and flat: painted without compositing it takes about half the CPU time and a
    // third less memory, and needs no GL driver in the host's session.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    PaintPageBackground(window, view);
    // The page says when a field is being typed into ("TextEditing"): the keyboard stays until it ends.
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-received::textEditing", G_CALLBACK(OnTextEditing), this);
    webkit_user_content_manager_register_script_message_handler(content, "textEditing");
    WebKitUserScript* forward = webkit_user_script_new(
        "addEventListener('TextEditing', (e) => webkit.messageHandlers.textEditing.postMessage(!!e.detail.editing));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, forward);
    webkit_user_script_unref(forward);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessEnded), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    // Before the view's own handlers, which keep the events.
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(view, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(view, "enter-notify-event", G_CALLBACK(OnEnter), this);
    gdk_window_add_filter(nullptr, OnXEvent, this);
}

EmbeddedView::~EmbeddedView()
{
    gdk_window_remove_filter(nullptr, OnXEvent, this);
    if (parentWindow != nullptr) {
        gdk_window_remove_filter(parentWindow, OnXEvent, this);
        g_object_unref(parentWindow);
    }
    gtk_widget_destroy(window);
}

bool EmbeddedView::Show(const std::string& url)
{
    origin = OriginOf(url);
    // First: the web process starts with the load, and its start is most of the wait for the page.
    webkit_web_view_load_uri(view, url.c_str());
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    parentWindow = gdk_x11_window_foreign_new_for_display(gdkDisplay, parent);
    XWindowAttributes attributes{};
    const bool found = parentWindow != nullptr && XGetWindowAttributes(display, parent, &attributes) != 0;
    if (found) {
        // Its size changes and its end, before the window goes in, so neither can slip by.
        XSelectInput(display, parent, StructureNotifyMask);
        gdk_window_add_filter(parentWindow, OnXEvent, this);
        gtk_window_set_default_size(GTK_WINDOW(window), Scaled(attributes.width, scale),
                                    Scaled(attributes.height, scale));
        parentWidth = attributes.width;
        parentHeight = attributes.height;
        gtk_widget_realize(window);
        self = GDK_WINDOW_XID(gtk_widget_get_window(window));
        // Unmapped while it moves in, so no window manager ever takes it as a toplevel of its own.
        XReparentWindow(display, self, parent, 0, 0);
    }
    XSync(display, False);
    if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !found) {
        report("error the host's window is gone");
        return false;
    }
    gtk_widget_show_all(window);
    return true;
}

// Only the host's answer to an ask tells its scale, not the size it has as the ask arrives: asked for
// half of it (the handle's smallest size), a host that does not scale looks like one that does until it
// shrinks its window, and one that refuses (Ardour keeps a window from shrinking) never answers. The
// first ask is weighed at once: the host may have answered before the view started.
void EmbeddedView::HostAsked(int width, int height)
{
    const bool first = askedWidth == 0;
    askedWidth = width;
    askedHeight = height;
    if (first)
        FollowHostScale();
}

void EmbeddedView::FollowParent(int width, int height)
{
    parentWidth = width;
    parentHeight = height;
    FollowHostScale();
    gtk_window_resize(GTK_WINDOW(window), Scaled(width, scale), Scaled(height, scale));
}

// Which the host's unit is, 1 device pixel or the session's scale, shows in the size it gives for the
// one asked: a GTK 3 host under GDK_SCALE=2 makes a window of 800 x 600 twice as large, a GTK 2 or Qt
// host does not. The view takes that scale for its windows, so a CSS pixel is one host unit: the page
// shows at its design size in either, its size requests mean the same to the host, and it paints at
// device resolution. A size that matches neither (the user sized the host's window) keeps the scale;
// before any matched, the nearer one holds.
void EmbeddedView::FollowHostScale()
{
    if (sessionScale == 1 || askedWidth <= 0 || askedHeight <= 0 || parentWidth <= 0)
        return;
    const auto gives = [this](int unit) {
        return std::abs(parentWidth - askedWidth * unit) <= 1 && std::abs(parentHeight - askedHeight * unit) <= 1;
    };
    int unit = scale;
    if (gives(1) != gives(sessionScale)) {
        unit = gives(1) ? 1 : sessionScale;
        hostUnitSeen = true;
    } else if (!hostUnitSeen) {
        const double areaRatio = static_cast<double>(parentWidth) * parentHeight / (askedWidth * askedHeight);
        unit = areaRatio >= sessionScale ? sessionScale : 1; // the geometric middle, in each dimension
    }
    if (unit != scale) {
        scale = unit;
        // Every window of the view's, the page's pop-ups too; WebKit follows with its own scale.
        gdk_x11_display_set_window_scale(gdk_display_get_default(), scale);
        gtk_window_resize(GTK_WINDOW(window), Scaled(parentWidth, scale), Scaled(parentHeight, scale));
    }
}

void EmbeddedView::TakeFocus(Time time)
{
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    Window now = None;
    int revert = 0;
    XGetInputFocus(display, &now, &revert);
    if (now != self)
        focusBefore = now;
    // Set even when we hold it: a window manager may be focusing the host's toplevel for the same click.
    XSetInputFocus(display, self, RevertToParent, time);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

void EmbeddedView::ReturnFocus()
{
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    Window now = None;
    int revert = 0;
    XGetInputFocus(display, &now, &revert);
    // Only a focus the click took goes back; the window it came from may be gone (then the error is ignored).
    if (now == self && focusBefore != None)
        XSetInputFocus(display, focusBefore, RevertToParent, CurrentTime);
    focusBefore = None;
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
}

GdkFilterReturn EmbeddedView::OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    auto& v = *static_cast<EmbeddedView*>(data);
    const auto& e = *static_cast<XEvent*>(xevent);
    switch (e.type) {
    case ConfigureNotify:
        if (e.xconfigure.window == v.parent)
            v.FollowParent(e.xconfigure.width, e.xconfigure.height);
        break;
    case DestroyNotify:
        if (e.xdestroywindow.window == v.parent || e.xdestroywindow.window == v.self)
            gtk_main_quit(); // the host closed its window
        break;
    default: break;
    }
    return GDK_FILTER_CONTINUE;
}

gboolean EmbeddedView::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data)
{
    static_cast<EmbeddedView*>(data)->TakeFocus(event->time);
    return FALSE;
}

// A window manager that focuses the host's toplevel on a click does so after the press reached us, and the
// server ignores a focus request older than its last change: the release takes the keyboard back for good.
gboolean EmbeddedView::OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer data)
{
    // A drag that ended outside the page leaves the keyboard where the pointer went.
    if (event->x >= 0 && event->y >= 0 && event->x < gtk_widget_get_allocated_width(widget) &&
        event->y < gtk_widget_get_allocated_height(widget))
        static_cast<EmbeddedView*>(data)->TakeFocus(CurrentTime);
    return FALSE;
}

// The host's shortcuts work again as soon as the pointer is back over the host, unless the user is
// typing a value: a half-typed field keeps the keyboard until Enter, Tab, Escape or a click. The page
// may not have told yet of keys typed just before the pointer left, so it is asked first: its answer
// comes after everything it said before.
gboolean EmbeddedView::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer data)
{
    auto& v = *static_cast<EmbeddedView*>(data);
    if (event->detail != GDK_NOTIFY_INFERIOR && event->mode == GDK_CROSSING_NORMAL) {
        v.pointerInside = false;
        if (!v.editing)
            webkit_web_view_evaluate_javascript(v.view, "0", -1, "brelvo-view", nullptr, nullptr, OnPageCaughtUp, data);
    }
    return FALSE;
}

void EmbeddedView::OnPageCaughtUp(GObject*, GAsyncResult* result, gpointer data)
{
    auto& v = *static_cast<EmbeddedView*>(data);
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(v.view, result, nullptr))
        g_object_unref(value);
    if (!v.editing && !v.pointerInside)
        v.ReturnFocus();
}

gboolean EmbeddedView::OnEnter(GtkWidget*, GdkEventCrossing* event, gpointer data)
{
    if (event->detail != GDK_NOTIFY_INFERIOR)
        static_cast<EmbeddedView*>(data)->pointerInside = true;
    return FALSE;
}

void EmbeddedView::OnTextEditing(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto& v = *static_cast<EmbeddedView*>(data);
    v.editing = jsc_value_to_boolean(webkit_javascript_result_get_js_value(result));
    if (!v.editing && !v.pointerInside)
        v.ReturnFocus();
}

void EmbeddedView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<EmbeddedView*>(data)->report("ready");
}

void EmbeddedView::OnWebProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto& v = *static_cast<EmbeddedView*>(data);
    // A new web process loads the page again, and the page opens the editor again. One that keeps
    // failing is given up.
    const gint64 now = g_get_monotonic_time();
    while (!v.crashes.empty() && now - v.crashes.front() > kCrashWindow)
        v.crashes.pop_front();
    v.crashes.push_back(now);
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && static_cast<int>(v.crashes.size()) <= kMaxCrashes) {
        webkit_web_view_reload(v.view);
        return;
    }
    v.report(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "error the page ran out of memory"
                                                                : "error the page's web process crashed");
    v.failed = true;
    gtk_main_quit();
}

gboolean EmbeddedView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    const auto& v = *static_cast<EmbeddedView*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.rfind(v.origin, 0) == 0)
        return FALSE; // the editor's own pages
    // The editor stays in its window; a link the user follows opens in the browser.
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_is_user_gesture(action)) {
        GAppLaunchContext* launch = g_app_launch_context_new();
        for (const char* name : setHere)
            g_app_launch_context_unsetenv(launch, name);
        g_app_info_launch_default_for_uri(uri.c_str(), launch, nullptr);
        g_object_unref(launch);
    }
    return TRUE;
}

} // namespace brelvo::view
