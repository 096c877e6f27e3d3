#include "projects/lv2/ui/EditorUi.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "plugin/EditorBridge.h"
#include "projects/lv2/ui/UiTasks.h"
#include "projects/server/BrowserLauncher.h"
#include "projects/server/EditorServer.h"
#include "projects/server/PageChannel.h"

namespace brelvo::lv2 {

namespace {

// How long a page request waits for the host's next idle before it is turned away.
constexpr std::chrono::milliseconds kOpenTimeout{5000};

} // namespace

// One showing of the editor: its token, server and browser. Members end in reverse order.
struct EditorUi::Session {
    explicit Session(EditorServerHandlers handlers)
        : channel(MakeToken()), server(channel, channel.Token(), std::move(handlers))
    {
        channel.QuietBelow(kMeterLowestCell);
    }

    UiTasks tasks;
    PageChannel channel;
    EditorServer server;
    BrowserLauncher browser;
    std::uint64_t openEditor = 0;
};

EditorUi::EditorUi(int channels_, LV2UI_Write_Function write_, LV2UI_Controller controller_, const LV2UI_Touch* touch_)
    : channels(channels_), write(write_), controller(controller_), touch(touch_),
      mirror(CreatePluginInstance({"LV2 UI"})), profile(*mirror, HostFormat::Vst3), glue(*mirror)
{
    // As in the plug-in, the links follow the page alone; what they set is written to the host.
    mirror->SetLinksFollow(BrelvoZilk::LinksFollow::EditorAlone);
    profile.Initialise();
    for (int i = 0; i < kNumControlPorts; ++i)
        hostValues[i] = static_cast<float>(mirror->GetParam(i).Value());
    mirror->SetHostCallbacks(this);
}

EditorUi::~EditorUi()
{
    Hide();
    mirror->SetHostCallbacks(nullptr);
}

void EditorUi::PortEvent(std::uint32_t port, float value)
{
    if (port < static_cast<std::uint32_t>(kNumControlPorts)) {
        if (!std::isfinite(value))
            return;
        hostValues[port] = value;
        pendingHost[port] = value; // applied at idle
    } else if (port == static_cast<std::uint32_t>(InputLevelPort(channels))) {
        ReportLevel(kCtrlTagInputMeter, value);
    } else if (port == static_cast<std::uint32_t>(OutputLevelPort(channels))) {
        ReportLevel(kCtrlTagOutputMeter, value);
    }
}

// A host may report several cycles' levels between two ticks of the page: the page gets the loudest.
void EditorUi::ReportLevel(int tag, double level) noexcept
{
    const auto i = static_cast<std::size_t>(tag);
    levels[i] = levelShown[i] ? level : std::max(levels[i], level);
    levelShown[i] = false;
}

void EditorUi::ParamChangedByPlugin(int index, double /*normalised*/) noexcept
{
    if (index >= 0 && index < kNumControlPorts)
        toWrite.set(static_cast<std::size_t>(index));
}

int EditorUi::Show()
{
    if (session)
        return 0;
    std::string error;
    if (!Serve(false, error)) {
        std::cerr << "BrelvoZilk UI: " << error << std::endl;
        return 1;
    }
    OpenBrowser();
    return 0;
}

bool EditorUi::Serve(bool inWindow_, std::string& error)
{
    inWindow = inWindow_;
    if (session) {
        session->channel.SizeWithWindow(inWindow);
        return true;
    }
    closedByPage = false;
    try {
        // Handlers run on the server's threads; everything they do to the editor waits for idle.
        session = std::make_unique<Session>(EditorServerHandlers{
            .openEditor =
                [this] {
                    return session->tasks.Call(
                        [this] {
                            OpenEditor();
                            return session->channel.Page();
                        },
                        kOpenTimeout);
                },
            .pageLoaded =
                [this](std::uint64_t id) {
                    session->tasks.Post([this, id] {
                        if (id == session->openEditor)
                            glue.OnPageLoaded();
                    });
                },
            .messagesWaiting = [] {}, // idle takes them
            .streamEnded =
                [this](std::uint64_t id) {
                    session->tasks.Post([this, id] {
                        if (id != session->openEditor)
                            return;
                        CloseEditor();
                        closedByPage = true;
                    });
                },
        });
        session->channel.SizeWithWindow(inWindow);
        session->server.Listen(0);
    } catch (const std::exception& e) {
        error = e.what();
        EndSession();
        return false;
    }
    nextTick = std::chrono::steady_clock::now();
    return true;
}

bool EditorUi::PageOpen() const
{
    return session && session->openEditor != 0;
}

std::string EditorUi::Url() const
{
    return session ? session->server.Url() : std::string();
}

void EditorUi::OpenBrowser()
{
    if (!session)
        return;
    std::string error;
    if (!session->browser.Open(session->server.Url(), error))
        std::cerr << "BrelvoZilk UI: " << error << std::endl;
}

void EditorUi::EditorResizeRequested(int width, int height) noexcept
{
    if (resizeHandler)
        resizeHandler(width, height);
}

int EditorUi::Hide()
{
    EndSession();
    return 0;
}

int EditorUi::Idle()
{
    if (session) {
        session->tasks.RunPending();
        for (const PageMessage& m : session->server.TakeMessages())
            if (m.editor == session->openEditor && m.editor != 0)
                glue.OnMessageFromPage(m.text);
    }
    ApplyHostChanges();
    WriteChanges();
    if (closedByPage) {
        // A browser tab that goes closes the editor. A web view's page comes back by itself (its stream
        // broke, or its web process was replaced): the server stays for it.
        if (inWindow) {
            closedByPage = false;
            return 1;
        }
        EndSession();
        return 1;
    }
    if (session && session->openEditor != 0) {
        // The page's own pace: queued values and the meters every tick, however often the host idles.
        // The meters are the plug-in's, as its meter ports report them.
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextTick) {
            mirror->SendQueuedParamValuesToPage();
            mirror->SendControlValueToPage(kCtrlTagInputMeter, levels[kCtrlTagInputMeter]);
            mirror->SendControlValueToPage(kCtrlTagOutputMeter, levels[kCtrlTagOutputMeter]);
            levelShown = {true, true};
            nextTick += WebViewGlue::kIdleTickInterval;
            if (nextTick < now)
                nextTick = now + WebViewGlue::kIdleTickInterval;
        }
    } else {
        levelShown = {true, true}; // no page: a page that opens starts from the next report
    }
    return 0;
}

void EditorUi::OpenEditor()
{
    if (session->openEditor != 0)
        CloseEditor(); // a reloaded or second page takes over
    session->openEditor = session->channel.Begin();
    mirror->AttachWebView(session->channel); // the page loads into the channel
}

void EditorUi::CloseEditor()
{
    EndGestures(); // a page that goes mid-drag lets go of its controls
    session->channel.End();
    mirror->DetachWebView();
    session->openEditor = 0;
}

void EditorUi::EndSession()
{
    if (!session)
        return;
    // Callers waiting for this thread return first, so the server's threads can end.
    session->tasks.Close();
    if (session->openEditor != 0)
        CloseEditor();
    session->server.Stop();
    session.reset();
}

void EditorUi::BeginParamGesture(int index) noexcept
{
    if (index < 0 || index >= kNumControlPorts || touch == nullptr || touched.test(static_cast<std::size_t>(index)))
        return;
    WriteChanges(); // what came before the gesture is not part of it
    touched.set(static_cast<std::size_t>(index));
    touch->touch(touch->handle, static_cast<std::uint32_t>(index), true);
}

void EditorUi::EndParamGesture(int index) noexcept
{
    if (index < 0 || index >= kNumControlPorts || !touched.test(static_cast<std::size_t>(index)))
        return;
    WriteChanges(); // the gesture's last value reaches the host while it is still grabbed
    touched.reset(static_cast<std::size_t>(index));
    touch->touch(touch->handle, static_cast<std::uint32_t>(index), false);
}

void EditorUi::EndGestures()
{
    for (int i = 0; i < kNumControlPorts; ++i)
        EndParamGesture(i);
}

void EditorUi::ApplyHostChanges()
{
    for (int i = 0; i < kNumControlPorts; ++i) {
        auto& pending = pendingHost[static_cast<std::size_t>(i)];
        if (!pending)
            continue;
        const float value = *pending;
        pending.reset();
        // An echo of what the mirror holds already changes nothing.
        if (value == static_cast<float>(mirror->GetParam(i).Value()))
            continue;
        profile.SetParamValueFromHost(i, value); // links nothing, as in the plug-in; the page hears at the tick
    }
}

void EditorUi::WriteChanges()
{
    if (toWrite.none())
        return;
    for (int i = 0; i < kNumControlPorts; ++i) {
        if (!toWrite.test(static_cast<std::size_t>(i)))
            continue;
        const float value = static_cast<float>(mirror->GetParam(i).Value());
        if (value == hostValues[i])
            continue;
        hostValues[i] = value;
        write(controller, static_cast<std::uint32_t>(i), sizeof(float), 0, &value);
    }
    toWrite.reset();
}

} // namespace brelvo::lv2
