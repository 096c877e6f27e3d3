#include "projects/lv2/ui/X11Ui.h"

#include "plugin/Identity.h"

namespace brelvo::lv2 {

X11Ui::X11Ui(int channels, LV2UI_Write_Function write, LV2UI_Controller controller, XID parent,
             const LV2UI_Resize* resize_, const LV2UI_Touch* touch, std::string view_)
    : editor(channels, write, controller, touch),
      window(parent, kEditorWidth, kEditorHeight, resize_ != nullptr && resize_->ui_resize != nullptr), resize(resize_),
      program(std::move(view_))
{
    // The page's first size is its design size; its resize handle asks for others.
    Resize(kEditorWidth, kEditorHeight);
    editor.OnResizeRequest([this](int width, int height) { Resize(width, height); });
    StartView();
}

X11Ui::~X11Ui()
{
    view.Stop();
}

void X11Ui::StartView()
{
    std::string error;
    if (!editor.Serve(true, error)) {
        window.Say({"The editor cannot start: " + error + "."}, false);
        return;
    }
    if (!view.Start(program, window.Id(), editor.Url(), error)) {
        Fail(error);
        return;
    }
    shown = ViewProcess::State::Starting;
}

int X11Ui::Idle()
{
    const auto now = std::chrono::steady_clock::now();
    if (editor.Idle() != 0 && !pageGone)
        pageGone = now; // the page's stream ended: it reloads itself, or a new view brings it back
    if (pageGone && editor.PageOpen())
        pageGone.reset();
    if (pageGone && now - *pageGone > kPageReturnLimit && shown != ViewProcess::State::Ended) {
        pageGone.reset();
        RestartView();
    }
    if (window.Poll()) {
        std::string error;
        if (editor.Serve(false, error))
            editor.OpenBrowser();
        else
            window.Say({"The editor cannot start: " + error + "."}, false);
    }
    const ViewProcess::State state = view.Poll();
    if (state != shown) {
        shown = state;
        if (state == ViewProcess::State::Ended)
            Fail(view.Why());
    }
    return 0;
}

void X11Ui::RestartView()
{
    view.Stop();
    std::string error;
    if (!view.Start(program, window.Id(), editor.Url(), error)) {
        shown = ViewProcess::State::Ended;
        Fail(error);
        return;
    }
    shown = ViewProcess::State::Starting;
}

void X11Ui::Fail(const std::string& why)
{
    window.Say({"The editor view cannot show the editor here: " + why + ".",
                "Click here or press Enter to open the editor in your web browser."},
               true);
}

// A host with ui:resize sizes its window as it sees fit (all of it, part of it, or not at all), and
// the UI's window follows the host's: the page fills what was given. Only a host without it learns the
// size from the UI's own window.
void X11Ui::Resize(int width, int height)
{
    view.HostAsked(width, height);
    window.Hint(width, height);
    if (resize != nullptr && resize->ui_resize != nullptr)
        resize->ui_resize(resize->handle, width, height);
    else
        window.Resize(width, height);
}

} // namespace brelvo::lv2
