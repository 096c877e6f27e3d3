#include "projects/server/PageChannel.h"

#include "projects/server/PageGlue.h"

namespace brelvo {

std::uint64_t PageChannel::Begin()
{
    std::lock_guard<std::mutex> lock(mutex);
    current = ++lastId;
    streamOpen = false;
    page.clear();
    waiting.clear();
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
    if (waiting.size() >= kMaxWaitingScripts) {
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
    if (shuttingDown || id == 0 || id != current || streamOpen)
        return false;
    streamOpen = true;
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
