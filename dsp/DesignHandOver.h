#pragma once

#include <atomic>
#include <thread>

namespace brelvo {

// Keeps the re-designs of a filter band from overlapping its processing, without the audio
// thread ever waiting for another thread:
// - Until the audio thread starts its first block, a set-up call re-designs at once on its own
//   thread. From then on set-up calls only record what is pending, and the audio thread applies
//   it at the start of its next block.
// - Re-designs and response queries exclude each other through the design lock, which the audio
//   thread only tries: when a query holds it, the work stays pending for the next block.
// Pending work is a set of bits; their meaning belongs to the owner.
class DesignHandOver {
public:
    // Any thread.
    void Mark(unsigned bits) noexcept { pending.fetch_or(bits, std::memory_order_release); }
    // Any thread.
    unsigned Pending() const noexcept { return pending.load(std::memory_order_acquire); }
    // The thread re-designing. Clears `bits` and returns those of them that were pending; they
    // are cleared before the work starts, so a value recorded meanwhile is applied again later.
    unsigned Take(unsigned bits) noexcept { return pending.fetch_and(~bits, std::memory_order_acq_rel) & bits; }

    // Set-up thread. True when the caller may re-design now, holding the design lock until
    // EndSetUp; false once the audio thread has started or while another set-up re-designs.
    bool BeginSetUp() noexcept
    {
        if (live.load(std::memory_order_seq_cst))
            return false;
        if (setUpBusy.exchange(true, std::memory_order_seq_cst))
            return false;
        // Seen together with BeginBlock's store: either this set-up sees the audio thread, or
        // the audio thread sees this set-up.
        if (live.load(std::memory_order_seq_cst)) {
            setUpBusy.store(false, std::memory_order_release);
            return false;
        }
        LockDesigns();
        return true;
    }

    // Set-up thread, after BeginSetUp returned true.
    void EndSetUp() noexcept
    {
        UnlockDesigns();
        setUpBusy.store(false, std::memory_order_release);
    }

    // Audio thread, at the start of every block. False while a set-up that began before the
    // first block is still re-designing: that block must leave the designs alone.
    bool BeginBlock() noexcept
    {
        live.store(true, std::memory_order_seq_cst);
        return !setUpBusy.load(std::memory_order_seq_cst);
    }

    // Any thread; the audio thread never waits for it.
    bool TryLockDesigns() noexcept { return !designsLocked.exchange(true, std::memory_order_acquire); }
    // Any thread but the audio thread: the holder is the audio thread or a short query.
    void LockDesigns() noexcept
    {
        while (!TryLockDesigns())
            std::this_thread::yield();
    }
    void UnlockDesigns() noexcept { designsLocked.store(false, std::memory_order_release); }

private:
    std::atomic<unsigned> pending{0};
    std::atomic<bool> live{false};
    std::atomic<bool> setUpBusy{false};
    std::atomic<bool> designsLocked{false};
};

} // namespace brelvo
