#pragma once
// The LV2 UI: shows the editor page in the user's browser, served by the editor server exactly as
// `brelvozilk edit` serves it, and wires it to the host's ports. A BrelvoZilk that processes no audio mirrors
// the ports, so the page gets the plug-in's own descriptions, normalised values and links; what the
// page and the links change is written to the host, which records, automates and shows it.
// Every operation runs on the host's UI thread.

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <lv2/ui/ui.h>

#include "framework/HostCallbacks.h"
#include "framework/HostProfile.h"
#include "framework/WebViewGlue.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/EditorBridge.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2 {

class EditorUi : public HostCallbacks {
public:
    // instantiate: `channels` is the plug-in variant's (its meter ports' indices follow from it);
    // `touch` is the host's ui:touch feature, or null.
    EditorUi(int channels, LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch);
    ~EditorUi() override; // cleanup: hides first

    EditorUi(const EditorUi&) = delete;
    EditorUi& operator=(const EditorUi&) = delete;

    // port_event: a control input the host changed, or a meter level.
    void PortEvent(std::uint32_t port, float value);
    // show: serves the page with a fresh token and opens the browser on it. 0 when shown (or already
    // showing), 1 when the server cannot start.
    int Show();
    // Serves the page with a fresh token unless it is served already; false with the reason in `error`
    // when the server cannot start. With `inWindow` the page sits in a web view of its own that a
    // resize changes (the embedded editor), else in a browser tab that it sizes itself within.
    bool Serve(bool inWindow, std::string& error);
    // While serving: the page's address, token included, and the browser opened on it.
    std::string Url() const;
    void OpenBrowser();
    // Called with the size the page asks for (its resize handle).
    void OnResizeRequest(std::function<void(int width, int height)> handler) { resizeHandler = std::move(handler); }
    // hide: the server ends and the page stops working. Always 0.
    int Hide();
    // idle: hands the page's messages and the host's changes across, writes what changed to the host,
    // and every 50 ms sends queued values and meters to the page. 1 once the page was closed; served in
    // a window, the server then stays for the page to come back, and 1 is returned once per closing.
    int Idle();
    // Whether a page has the editor open.
    bool PageOpen() const;

    // HostCallbacks: the mirror set a parameter (page change or link): it goes to the host at idle.
    void ParamChangedByPlugin(int index, double normalised) noexcept override;
    void EditorResizeRequested(int width, int height) noexcept override;
    // HostCallbacks: the page begins and ends a drag, reported to the host as ui:touch (idle, from
    // the page's messages), so touch and latch automation see the gesture.
    void BeginParamGesture(int index) noexcept override;
    void EndParamGesture(int index) noexcept override;

private:
    struct Session;

    void OpenEditor();
    void CloseEditor();
    void EndSession();
    void ApplyHostChanges();
    void WriteChanges();
    void EndGestures();

    const int channels;
    const LV2UI_Write_Function write;
    const LV2UI_Controller controller;
    const LV2UI_Touch* const touch;
    // The plug-in, for its parameters, links and editor messages; it processes no audio.
    std::unique_ptr<BrelvoZilk> mirror;
    HostProfile profile;
    WebViewGlue glue;
    // The meter ports' levels by the page meter's control tag (0 input, 1 output): the loudest the host
    // reported since the page's last tick, or, without a report since, the last one again.
    std::array<double, 2> levels{kMeterFloor, kMeterFloor};
    std::array<bool, 2> levelShown{false, false};
    void ReportLevel(int tag, double level) noexcept;

    // Port values as the host last knew them: written values are not written again, and port events
    // that only echo a value change nothing.
    std::array<float, kNumControlPorts> hostValues{};
    std::array<std::optional<float>, kNumControlPorts> pendingHost{};
    std::bitset<kNumControlPorts> toWrite;
    std::bitset<kNumControlPorts> touched; // ports the host was told are grabbed

    std::unique_ptr<Session> session;
    bool closedByPage = false;
    bool inWindow = false; // served for a web view of the UI's own
    std::function<void(int, int)> resizeHandler;
    std::chrono::steady_clock::time_point nextTick{};
};

} // namespace brelvo::lv2
