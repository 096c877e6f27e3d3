// FilterBand::Process runs on the audio thread and must never allocate, whatever mode it is in
// and whatever re-designs it applies. This executable replaces the global allocation functions
// to count calls.
#include "dsp/FilterBand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The replacements pair malloc with free; GCC cannot see that once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace brelvo {
namespace {

TEST(FilterBandAllocationTest, TheCounterSeesTheHeap)
{
    allocations = 0;
    counting = true;
    auto* probe = new std::vector<double>(16);
    counting = false;
    delete probe;
    EXPECT_GE(allocations.load(), 1);
}

// Per row: the modes switched on before the blocks run.
struct Modes {
    int kind;
    bool drift;
    bool dynamic;
    bool complement;
    int midSide;
    bool saturation;
};

TEST(FilterBandAllocationTest, ProcessAndDeferredSetUpsNeverAllocate)
{
    const Modes rows[] = {
        {13, false, false, false, 0, false}, {17, true, false, false, 0, false}, {10, false, true, false, 0, true},
        {15, false, false, true, 1, false},  {12, true, true, true, 2, true},
    };
    std::vector<double> left(FilterBand::kWorkFrames + 700), right(left.size());
    double* ch[2] = {left.data(), right.data()};
    for (const Modes& m : rows) {
        FilterBand band; // allocates: outside the count
        band.SetSampleRate(48000);
        band.SetType(m.kind);
        band.SetFrequency(2000);
        band.SetGain(-6);
        band.SetDriftMode(m.drift);
        band.SetDynamicGainMode(m.dynamic);
        band.SetComplementMode(m.complement);
        band.SetMidSideMode(m.midSide);
        band.SetSaturation(m.saturation);
        band.SetResponseEnabled(true);

        allocations = 0;
        counting = true;
        int block = 0;
        for (int n : {512, 1, 0, 441, static_cast<int>(left.size()), 64}) {
            for (std::size_t i = 0; i < left.size(); ++i) {
                left[i] = 0.7 * std::sin(0.05 * static_cast<double>(i));
                right[i] = 0.4 * std::sin(0.9 * static_cast<double>(i));
            }
            // Set-ups once blocks run only record; the next block re-designs.
            band.SetFrequency(1000 + 500 * block);
            band.SetGain(block % 2 ? 6 : -6);
            band.SetSlope(0.5 + 0.1 * block);
            band.SetSampleRate(block % 2 ? 96000 : 48000);
            band.SetType((m.kind + block) % 20);
            band.SetEnvelopeTime(100 + block);
            band.Process(ch, n);
            (void)band.GetMagnitude(1000, block % 2 == 1);
            ++block;
        }
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << "kind " << m.kind;
    }
}

} // namespace
} // namespace brelvo
