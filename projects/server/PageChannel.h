#pragma once
// The browser's stand-in for the plug-in's web view: the page to serve, with the glue injected, and
// the script calls waiting for the page's event stream. One editor at a time: each opening starts a
// new editor id, and the stream and messages of an older one are refused.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/WebView.h"

namespace brelvo {

class PageChannel : public WebView {
public:
    explicit PageChannel(std::string token) : token(std::move(token)) {}
    const std::string& Token() const { return token; }

    // --- UI thread ---
    // A new editor: drops what waited for the last one and returns the new editor's id.
    std::uint64_t Begin();
    // No editor any more: its stream ends.
    void End();
    std::uint64_t Current() const;
    // The page with the glue for the current editor; empty until LoadHtml.
    std::string Page() const;
    // The page sits in a web view of its own (true) or a browser tab (false, the default).
    void SizeWithWindow(bool inWindow) { sizedByWindow = inWindow; }
    // Control values below `level` change nothing on the page (the meters light no cell below it): after
    // a control's first one on a stream, more of them are dropped until the control rises to `level`.
    void QuietBelow(double level);
    // WebView: the page arrives, scripts go to the stream (dropped while no stream is open: the page
    // has not loaded yet), a resize sizes the page within a browser tab; a web view of its own is
    // resized by its window instead, and the page fills it.
    void LoadHtml(std::string_view html) override;
    void EvaluateScript(std::string_view script) override;
    void Resize(int width, int height) override;

    // --- Stream threads ---
    // The page of editor `id` opened its stream: false when `id` is not the current editor or its
    // stream is open already.
    bool OpenStream(std::uint64_t id);
    // Waits up to `timeout` for scripts for editor `id` and takes them. False when the stream must
    // end: another editor, no editor, or Shutdown.
    bool TakeScripts(std::uint64_t id, std::chrono::milliseconds timeout, std::vector<std::string>& out);
    // The stream of editor `id` ended.
    void CloseStream(std::uint64_t id);

    // Any thread: every stream ends now and none opens again.
    void Shutdown();

private:
    // A page that stops reading its stream closes its editor instead of holding scripts without end.
    static constexpr std::size_t kMaxWaitingScripts = 100000;

    const std::string token;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t lastId = 0;
    std::uint64_t current = 0;
    bool streamOpen = false;
    bool shuttingDown = false;
    bool sizedByWindow = false; // UI thread only
    std::string page;
    std::deque<std::string> waiting;
    std::optional<double> quietLevel;
    // Whether the last control value sent on the open stream was quiet, by control tag.
    std::map<std::string, bool, std::less<>> lastWasQuiet;
};

} // namespace brelvo
