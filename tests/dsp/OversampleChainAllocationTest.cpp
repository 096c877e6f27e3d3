// Counts heap allocations around the calls the audio thread makes. This executable
// replaces the global allocation functions, so it holds only these tests.

#include "dsp/OversampleChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> allocations{0};

void* Allocate(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Counts the allocations made while it is alive.
class AllocationCounter
{
public:
    AllocationCounter() : start(allocations.load()) {}
    long Count() const { return allocations.load() - start; }

private:
    long start;
};

struct Stereo
{
    explicit Stereo(int frames) : left(frames, 0.25), right(frames, -0.25), pointers{left.data(), right.data()} {}
    std::vector<double> left, right;
    double* pointers[2];
};

void Identity(void*, double* const* in, double* const* out, int frames)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = in[c][i];
}

TEST(OversampleChainAllocationTest, RunNeverAllocatesAtAnyFactorOrLength)
{
    for (bool blockMode : {true, false})
    {
        for (int index = 0; index <= OversampleChain::kMaxFactorIndex; ++index)
        {
            OversampleChain chain(index, blockMode, 2, 2);
            chain.Prepare(256);
            Stereo block(1000);  // longer than prepared: runs in pieces
            const AllocationCounter counter;
            for (int frames : {256, 1, 1000, 0})
                chain.Run(block.pointers, block.pointers, frames, 2, 2, {&Identity, nullptr});
            EXPECT_EQ(counter.Count(), 0) << "factor index " << index << ", block mode " << blockMode;
        }
    }
}

TEST(OversampleChainAllocationTest, AfterReserveFactorChangesAndPreparesDoNotAllocate)
{
    OversampleChain chain(0, true, 2, 2);
    chain.Reserve(2, 4096);
    Stereo block(4096);

    // What the signal path does on the audio thread: switch factor, prepare, run.
    const AllocationCounter counter;
    for (int index : {2, 1, 0, 2, 1})
    {
        chain.SetFactor(index);
        for (int blockSize : {4096, 1000, 64})
        {
            chain.Prepare(blockSize);
            chain.Run(block.pointers, block.pointers, blockSize, 2, 2, {&Identity, nullptr});
        }
    }
    EXPECT_EQ(counter.Count(), 0);
}

TEST(OversampleChainAllocationTest, WithoutReserveARaisedFactorAllocates)
{
    // Shows the counter sees the chain's own buffers.
    OversampleChain chain(0, true, 2, 2);
    const AllocationCounter counter;
    chain.SetFactor(2);
    EXPECT_GT(counter.Count(), 0);
}

} // namespace
