#pragma once
// Decides who may re-design an instance's processing objects: any thread while the host has not
// started processing (serialised among those threads), only the audio thread once it has.

#include <atomic>
#include <mutex>

namespace brelvo {

class ProcessingGate {
public:
    // Audio thread, first thing in every block. Marks the instance processing and returns true; returns
    // false (the block must then output silence) while another thread is setting the instance up at once.
    // Never blocks.
    bool Enter() noexcept
    {
        int expected = kIdle;
        if (state.load(std::memory_order_acquire) == kProcessing)
            return true;
        return state.compare_exchange_strong(expected, kProcessing, std::memory_order_acq_rel) ||
               expected == kProcessing;
    }

    // Any thread.
    bool IsProcessing() const noexcept { return state.load(std::memory_order_acquire) == kProcessing; }

    // Host thread, while no block runs: the host starts (true) or stops (false) calling ProcessBlock.
    void SetProcessing(bool processing)
    {
        std::lock_guard<std::mutex> lock(setupMutex);
        state.store(processing ? kProcessing : kIdle, std::memory_order_release);
    }

    // Any thread but the audio thread inside a block. Runs `setUp` at once and returns true unless the
    // instance is processing; such set-ups are serialised with each other and keep the audio thread out.
    // Returns false without running it while processing: the caller leaves the work to the audio thread.
    template <typename SetUp>
    bool RunIfIdle(SetUp&& setUp)
    {
        // Checked before locking, so the audio thread (which always finds the state processing) never waits.
        if (IsProcessing())
            return false;
        std::lock_guard<std::mutex> lock(setupMutex);
        int expected = kIdle;
        if (!state.compare_exchange_strong(expected, kSettingUp, std::memory_order_acq_rel))
            return false;
        struct Release {
            std::atomic<int>& s;
            ~Release() { s.store(kIdle, std::memory_order_release); }
        } release{state};
        setUp();
        return true;
    }

private:
    static constexpr int kIdle = 0;
    static constexpr int kSettingUp = 1;
    static constexpr int kProcessing = 2;

    std::atomic<int> state{kIdle};
    std::mutex setupMutex; // never taken by the audio thread
};

} // namespace brelvo
