// Counts heap allocations around the calls the audio thread makes. This executable
// replaces the global allocation functions, so it holds only these tests.

#include "AllocationCounter.h"
#include "dsp/oversampling/OversampleChain.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace brelvo {

namespace {

using brelvo::test::AllocationCounter;
using brelvo::test::OutOfMemory;

struct Stereo {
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
    for (bool blockMode : {true, false}) {
        for (int index = 0; index <= OversampleChain::kMaxFactorIndex; ++index) {
            OversampleChain chain(index, blockMode, 2, 2);
            chain.Prepare(256);
            Stereo block(1000); // longer than prepared: runs in pieces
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
    for (int index : {2, 1, 0, 2, 1}) {
        chain.SetFactor(index);
        for (int blockSize : {4096, 1000, 64}) {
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

TEST(OversampleChainAllocationTest, FailedAllocationLeavesTheChainAsItWas)
{
    OversampleChain chain(1, true, 2, 2);
    OversampleChain continuous(1, true, 2, 2);
    chain.Prepare(64);
    continuous.Prepare(64);
    Stereo first(64), expected(200), actual(200);
    chain.Run(first.pointers, first.pointers, 64, 2, 2, {&Identity, nullptr});
    Stereo again(64);
    continuous.Run(again.pointers, again.pointers, 64, 2, 2, {&Identity, nullptr});

    {
        const OutOfMemory outOfMemory;
        EXPECT_THROW(chain.SetFactor(4), std::bad_alloc);
        EXPECT_THROW(chain.Prepare(100000), std::bad_alloc);
        EXPECT_THROW(chain.Reserve(4, 100000), std::bad_alloc);
    }

    // Still 2x, prepared for 64 frames, memories where the first block left them.
    int calls = 0;
    auto counting = [&](double* const* in, double* const* out, int frames) {
        ++calls;
        Identity(nullptr, in, out, frames);
    };
    chain.Run(actual.pointers, actual.pointers, 200, 2, 2, counting);
    continuous.Run(expected.pointers, expected.pointers, 200, 2, 2, {&Identity, nullptr});
    EXPECT_EQ(calls, 8) << "four pieces of at most 64 frames, two slices each";
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.right, expected.right);
}

} // namespace

} // namespace brelvo
