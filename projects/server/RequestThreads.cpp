/*
 * Runs each piece of work on its own thread and keeps that thread in `running` with a shared flag,
 * which the thread sets after the work returns. Each Start first removes the flagged threads and
 * joins them after releasing the lock; Close takes all the rest.
 */
#include "projects/server/RequestThreads.h"

namespace brelvo {

bool RequestThreads::Start(std::function<void()> work)
{
    std::list<Running> finished;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return false;
        // Threads that are done are joined here, so a long session does not collect them.
        for (auto it = running.begin(); it != running.end();) {
            const auto next = std::next(it);
            if (it->done->load())
                finished.splice(finished.end(), running, it);
            it = next;
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        running.push_back({std::thread([work = std::move(work), done] {
                               work();
                               done->store(true);
                           }),
                           done});
    }
    for (auto& r : finished)
        r.thread.join();
    return true;
}

void RequestThreads::Close()
{
    std::list<Running> all;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        // These threads are joined outside the lock, so work that calls Start meanwhile gets false
        // instead of waiting on the mutex.
        all.swap(running);
    }
    for (auto& r : all)
        r.thread.join();
}

} // namespace brelvo
