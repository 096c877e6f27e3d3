#pragma once
// Parameter changes waiting for the editor page. Any thread may queue one (the audio thread too:
// pushing is wait-free and never allocates); the UI thread's idle tick takes them all and sends each
// parameter's value as it is then. A parameter queued twice between ticks is sent once, with its
// latest value, so the queue can never overflow.

#include <atomic>
#include <cstdint>
#include <memory>

namespace brelvo {

class PageUpdateQueue {
public:
    // Construction thread: room for parameter indices 0..nParams-1.
    explicit PageUpdateQueue(int nParams);

    // Any thread, after the parameter's new value is stored. An index out of range is ignored.
    void Push(int index) noexcept;

    // UI thread: calls send(index) once for every index queued since the last drain, in index order.
    // An index queued while draining is sent now or at the next drain, never lost.
    template <class Send>
    void Drain(Send&& send)
    {
        for (int w = 0; w < nWords; ++w) {
            std::uint64_t bits = words[w].exchange(0, std::memory_order_acquire);
            while (bits != 0) {
                const int bit = __builtin_ctzll(bits);
                bits &= bits - 1;
                send(w * 64 + bit);
            }
        }
    }

    // Any thread: whether anything waits (for tests and diagnostics).
    bool Empty() const noexcept;

private:
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread pushes without locks");
    const int nParams;
    const int nWords;
    std::unique_ptr<std::atomic<std::uint64_t>[]> words;
};

} // namespace brelvo
