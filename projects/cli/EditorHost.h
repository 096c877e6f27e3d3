#pragma once
// The edit command's host side of the editor: opens and closes the editor as browser pages come and
// go, hands page messages to the framework's glue, runs its idle tick, and keeps the state file.
// Everything but the constructor runs on the UI thread.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/HostCallbacks.h"
#include "framework/WebViewGlue.h"
#include "plugin/BrelvoZilk.h"
#include "projects/server/PageChannel.h"

namespace brelvo {

class EditorHost : public HostCallbacks {
public:
    // `saveStatePath` empty: the state is not saved.
    EditorHost(BrelvoZilk& plugin, PageChannel& channel, std::string saveStatePath);
    ~EditorHost() override;

    // A page was requested: an editor already open closes, a new one opens; returns its page. Throws
    // std::runtime_error after Shutdown.
    std::string OpenEditor();
    // The page of editor `id` has loaded: descriptions, values and information go to it.
    void PageLoaded(std::uint64_t id);
    // Messages from the page of editor `id`; ignored unless it is the open editor.
    void Messages(std::uint64_t id, const std::vector<std::string>& messages);
    // The page of editor `id` has gone: that editor closes.
    void StreamEnded(std::uint64_t id);
    // One idle tick.
    void Tick() { glue.OnIdleTick(); }
    // The command ends: the editor closes, the state is saved once, and no editor opens again.
    void Shutdown();

    // HostCallbacks, UI thread.
    void EditorResizeRequested(int width, int height) noexcept override;

private:
    void CloseEditor();
    void SaveState();

    BrelvoZilk& plugin;
    PageChannel& channel;
    WebViewGlue glue;
    const std::string saveStatePath;
    std::uint64_t openEditor = 0;
    bool shutDown = false;
};

// One line to the user on standard output, whole, from any thread.
void Say(const std::string& line);

} // namespace brelvo
