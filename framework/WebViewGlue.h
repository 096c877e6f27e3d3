#pragma once
// The glue between a plug-in and its editor's web view: what goes to the page when it has loaded,
// the idle tick, and the dispatch of the page's messages. All of it runs on the UI thread.

#include <chrono>
#include <string_view>

#include "framework/PluginBase.h"

namespace brelvo {

class WebViewGlue {
public:
    // The idle timer's period; it ticks for the instance's whole life, editor open or not.
    static constexpr std::chrono::milliseconds kIdleTickInterval{50};

    explicit WebViewGlue(PluginBase& plugin) : plugin(plugin) {}

    // UI thread: the page has finished loading. One description per parameter in index order
    // (SCMFD, message tag -1), then the plug-in's SendEditorStartup.
    void OnPageLoaded();

    // UI thread, every kIdleTickInterval: the queued parameter changes as SPVFD, then SendMeterLevels.
    void OnIdleTick();

    // UI thread: one message the page posted through IPlugSendMsg, as JSON text, dispatched by "msg":
    // SPVFUI sets a parameter as the editor, SAMFUI goes (base64-decoded) to HandleEditorMessage,
    // BPCFUI/EPCFUI begin and end a gesture. MIDI and sysex messages, unknown names and malformed
    // messages are ignored. Returns whether the message was acted on.
    bool OnMessageFromPage(std::string_view json);

private:
    PluginBase& plugin;
};

} // namespace brelvo
