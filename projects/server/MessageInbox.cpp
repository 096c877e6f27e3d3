#include "projects/server/MessageInbox.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace brelvo {

namespace {

// The parameter a value change from the page sets; none for any other message. Only a change
// right after a change of the same parameter is replaced: with a link between two parameters, the
// order of changes to different ones decides the outcome and must be kept.
std::optional<std::int64_t> ValueChangeIndex(const std::string& text)
{
    if (text.find("SPVFUI") == std::string::npos)
        return std::nullopt;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto msg = json.find("msg");
    const auto index = json.find("paramIdx");
    if (msg == json.end() || *msg != "SPVFUI" || index == json.end() || !index->is_number_integer())
        return std::nullopt;
    return index->get<std::int64_t>();
}

} // namespace

MessageInbox::Added MessageInbox::Add(std::uint64_t editor, std::vector<std::string> messages)
{
    // Coalesce within the batch first, so the lock is held only to merge with what waits.
    std::vector<std::optional<std::int64_t>> indices;
    std::vector<std::string> batch;
    indices.reserve(messages.size());
    batch.reserve(messages.size());
    for (auto& text : messages) {
        auto index = ValueChangeIndex(text);
        if (index && !indices.empty() && indices.back() == index) {
            batch.back() = std::move(text);
            continue;
        }
        indices.push_back(index);
        batch.push_back(std::move(text));
    }

    std::lock_guard<std::mutex> lock(mutex);
    const bool wasEmpty = waiting.empty();
    // The first of the batch may replace the last waiting message.
    std::size_t replaced = 0;
    if (!batch.empty() && indices.front() && !waiting.empty() && waiting.back().editor == editor &&
        lastIndex == indices.front())
        replaced = 1;
    std::size_t cost = 0;
    for (const auto& text : batch)
        cost += Cost(text);
    const std::size_t freed = replaced ? Cost(waiting.back().text) : 0;
    if (used - freed + cost > capacity)
        return Added::Full;
    used = used - freed + cost;
    if (replaced)
        waiting.pop_back();
    for (auto& text : batch)
        waiting.push_back({editor, std::move(text)});
    if (!batch.empty())
        lastIndex = indices.back();
    return wasEmpty ? Added::First : Added::More;
}

std::vector<PageMessage> MessageInbox::Take()
{
    std::lock_guard<std::mutex> lock(mutex);
    used = 0;
    lastIndex.reset();
    return std::exchange(waiting, {});
}

} // namespace brelvo
