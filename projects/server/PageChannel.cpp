/*
 * Connects the UI thread, which opens and ends editors and sends scripts, with the stream threads
 * that carry those scripts to the page. One mutex guards all state, and `changed` wakes any
 * TakeScripts that waits. `current` is the open editor's id, with 0 meaning none, and scripts are
 * queued only while that editor's stream is open. Any change of `current`, or Shutdown, makes a
 * waiting TakeScripts return false, which ends its stream.
 */
#include "projects/server/PageChannel.h"

#include "projects/server/PageGlue.h"

#include <charconv>

namespace brelvo {

namespace {

// "SCVFD(tag, value)", the page's control value call: its tag text and value; false for other scripts.
bool ParseControlValue(std::string_view script, std::string_view& tag, double& value)
{
    constexpr std::string_view kCall = "SCVFD(";
    if (!script.starts_with(kCall) || !script.ends_with(')'))
        return false;
    // Example: "SCVFD(3, 0.25)" gives the arguments "3, 0.25", the tag "3" and the value 0.25.
    // Without the comma and space, or with anything after the number, the script is not a control
    // value.
    const std::string_view arguments = script.substr(kCall.size(), script.size() - kCall.size() - 1);
    const auto comma = arguments.find(", ");
    if (comma == std::string_view::npos)
        return false;
    tag = arguments.substr(0, comma);
    const std::string_view number = arguments.substr(comma + 2);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size();
}

} // namespace

std::uint64_t PageChannel::Begin()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Ids start at 1, so 0 stays free to mean no editor; waking the waiters ends the previous
    // editor's stream.
    current = ++lastId;
    streamOpen = false;
    page.clear();
    waiting.clear();
    lastWasQuiet.clear();
    changed.notify_all();
    return current;
}

void PageChannel::End()
{
    std::lock_guard<std::mutex> lock(mutex);
    current = 0;
    streamOpen = false;
    page.clear();
    waiting.clear();
    changed.notify_all();
}

std::uint64_t PageChannel::Current() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return current;
}

std::string PageChannel::Page() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return page;
}

void PageChannel::QuietBelow(double level)
{
    std::lock_guard<std::mutex> lock(mutex);
    quietLevel = level;
}

void PageChannel::LoadHtml(std::string_view html)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (current == 0)
        return;
    page = InjectPageGlue(html, token, current);
}

void PageChannel::EvaluateScript(std::string_view script)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (current == 0 || !streamOpen)
        return;
    std::string_view tag;
    double value = 0;
    if (ParseControlValue(script, tag, value)) {
        // Example with a level of 0.01: the values 0.005, 0.003 and 0.5 for one tag queue the
        // first, drop the second as quiet after quiet, and queue the third.
        const bool quiet = quietLevel && value < *quietLevel;
        const auto last = lastWasQuiet.find(tag);
        if (last == lastWasQuiet.end())
            lastWasQuiet.emplace(tag, quiet);
        else if (quiet && last->second)
            return; // the page shows the same with or without it
        else
            last->second = quiet;
    }
    if (waiting.size() >= kMaxWaitingScripts) {
        // With `current` at 0, every stream of this editor ends and nothing more is queued or
        // opened until the next Begin.
        current = 0; // the page does not read: give the editor up
        changed.notify_all();
        return;
    }
    waiting.emplace_back(script);
    changed.notify_all();
}

void PageChannel::Resize(int width, int height)
{
    if (sizedByWindow)
        return;
    // A browser tab cannot be resized from the page: the glue sizes the page within it instead.
    EvaluateScript("SetPageSize(" + std::to_string(width) + ", " + std::to_string(height) + ")");
}

bool PageChannel::OpenStream(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex);
    // One stream per editor: a second page for the same id is refused while the first stream is
    // open.
    if (shuttingDown || id == 0 || id != current || streamOpen)
        return false;
    streamOpen = true;
    lastWasQuiet.clear(); // a new page gets every control's current value
    return true;
}

bool PageChannel::TakeScripts(std::uint64_t id, std::chrono::milliseconds timeout, std::vector<std::string>& out)
{
    std::unique_lock<std::mutex> lock(mutex);
    const auto ended = [&] { return shuttingDown || id != current; };
    changed.wait_for(lock, timeout, [&] { return ended() || !waiting.empty(); });
    if (ended())
        return false;
    out.assign(std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
    waiting.clear();
    return true;
}

void PageChannel::CloseStream(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex);
    // When an older editor's stream ends, the current editor's flag is left alone.
    if (id == current)
        streamOpen = false;
}

void PageChannel::Shutdown()
{
    std::lock_guard<std::mutex> lock(mutex);
    shuttingDown = true;
    changed.notify_all();
}

} // namespace brelvo
