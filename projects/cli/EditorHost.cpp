/*
 * Connects one plug-in's editor to browser pages for the edit command. Each page request takes a
 * fresh editor id from the channel, and page loads, messages and stream ends act only when they
 * carry the open editor's id, so late events from a replaced page do nothing. Closing an editor
 * and shutting down both save the state, and Say keeps user lines whole across threads.
 */
#include "projects/cli/EditorHost.h"

#include <iostream>
#include <mutex>
#include <stdexcept>

#include "framework/ByteChunk.h"
#include "projects/cli/StateFile.h"

namespace brelvo {

void Say(const std::string& line)
{
    // A function-local mutex shared by every caller keeps lines written from several threads from
    // interleaving; endl flushes each line at once.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::cout << line << std::endl;
}

EditorHost::EditorHost(BrelvoZilk& plugin_, PageChannel& channel_, std::string saveStatePath_)
    : plugin(plugin_), channel(channel_), glue(plugin_), saveStatePath(std::move(saveStatePath_))
{
    // Registering here lets the plug-in report resize requests to this host; the destructor clears
    // it so no callback reaches a destroyed host.
    plugin.SetHostCallbacks(this);
}

EditorHost::~EditorHost()
{
    plugin.SetHostCallbacks(nullptr);
}

std::string EditorHost::OpenEditor()
{
    if (shutDown)
        throw std::runtime_error("the editor is shutting down");
    // Zero marks that no editor is open; a new page replaces the old editor, which first closes
    // and saves.
    if (openEditor != 0)
        CloseEditor();
    openEditor = channel.Begin();
    plugin.AttachWebView(channel); // the editor-initialisation callback loads the page
    return channel.Page();
}

void EditorHost::PageLoaded(std::uint64_t id)
{
    if (id != openEditor)
        return;
    glue.OnPageLoaded();
    Say("editor opened");
}

void EditorHost::Messages(std::uint64_t id, const std::vector<std::string>& messages)
{
    if (id != openEditor)
        return;
    for (const auto& message : messages)
        glue.OnMessageFromPage(message);
}

void EditorHost::StreamEnded(std::uint64_t id)
{
    if (id == openEditor)
        CloseEditor();
}

void EditorHost::Shutdown()
{
    if (shutDown)
        return;
    // Set first so a later OpenEditor throws and a second Shutdown does nothing; closing inline
    // instead of through CloseEditor keeps the save below the only one.
    shutDown = true;
    if (openEditor != 0) {
        channel.End();
        plugin.DetachWebView();
        openEditor = 0;
    }
    SaveState();
}

void EditorHost::CloseEditor()
{
    channel.End();
    plugin.DetachWebView(); // then EditorClosed
    openEditor = 0;
    Say("editor closed");
    SaveState();
}

void EditorHost::SaveState()
{
    if (saveStatePath.empty())
        return;
    ByteChunk chunk;
    // When the plug-in produces no chunk, nothing is written, so an earlier file survives.
    if (!plugin.WriteStateChunk(chunk)) {
        Say("brelvozilk: the plug-in wrote no state; '" + saveStatePath + "' is unchanged");
        return;
    }
    try {
        SaveStateFile(saveStatePath, chunk);
        Say("state saved to '" + saveStatePath + "'");
    } catch (const std::exception& e) {
        // Reported, not thrown, so a failing save stops neither the UI thread nor the shutdown.
        std::cerr << "brelvozilk: " << e.what() << std::endl;
    }
}

void EditorHost::EditorResizeRequested(int width, int height) noexcept
{
    // Building the text can throw, and an exception leaving this noexcept callback would terminate
    // the process.
    try {
        Say("editor resized to " + std::to_string(width) + " x " + std::to_string(height));
    } catch (...) {
        // Nothing to do: the report is for the user only.
    }
}

} // namespace brelvo
