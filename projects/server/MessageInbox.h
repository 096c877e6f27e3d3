#pragma once
// The page's messages on their way from the server's threads to the UI thread. Bounded, so a page
// (or anyone holding the token) that sends faster than the UI thread reads cannot grow memory
// without end; a parameter change replaces the change of the same parameter waiting right before
// it, so a drag that outruns the UI thread costs one message instead of a queue.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brelvo {

struct PageMessage {
    std::uint64_t editor = 0;
    std::string text; // one JSON text
};

class MessageInbox {
public:
    explicit MessageInbox(std::size_t capacityBytes) : capacity(capacityBytes) {}

    enum class Added {
        First, // the inbox was empty: the UI thread should be told to take them
        More,  // others were waiting already; whoever was told takes these too
        Full,  // nothing added: the messages would not fit
    };
    // Any thread: all of `messages` (in order) or none of them.
    Added Add(std::uint64_t editor, std::vector<std::string> messages);

    // UI thread: everything waiting, oldest first.
    std::vector<PageMessage> Take();

    // What a message costs against the capacity: its text and its place in the queue.
    static std::size_t Cost(const std::string& text) { return text.size() + sizeof(PageMessage); }

private:
    const std::size_t capacity;
    std::mutex mutex;
    std::vector<PageMessage> waiting;
    std::size_t used = 0;
    std::optional<std::int64_t> lastIndex; // the parameter the last waiting message changes, if it is a value change
};

} // namespace brelvo
