/*
 * Tests PageUpdateQueue, a set of pending parameter indices. Push marks an index, Drain calls back
 * once for each marked index in ascending order and clears them, and Empty reports whether any
 * index is marked. DrainAll collects one drain's indices into a vector.
 */
#include "framework/PageUpdateQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelvo {
namespace {

std::vector<int> DrainAll(PageUpdateQueue& queue)
{
    std::vector<int> sent;
    queue.Drain([&](int index) { sent.push_back(index); });
    return sent;
}

TEST(PageUpdateQueue, EachQueuedIndexOnceInIndexOrder)
{
    PageUpdateQueue queue(130); // three words
    EXPECT_TRUE(queue.Empty());
    // Indices 63, 64 and 129 sit on both sides of a word boundary and in the last, partly used
    // word; 15 and 129 are pushed twice.
    for (int index : {129, 15, 64, 15, 0, 63, 129})
        queue.Push(index);
    EXPECT_FALSE(queue.Empty());
    EXPECT_EQ(DrainAll(queue), (std::vector<int>{0, 15, 63, 64, 129})) << "repeats are sent once";
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(DrainAll(queue).empty()) << "a drain takes everything";
}

TEST(PageUpdateQueue, IndicesOutsideTheParametersAreIgnored)
{
    PageUpdateQueue queue(26);
    // 63 and 64 fit within a storage word but lie beyond the 26 parameters, so they must be
    // refused like -1 and 26.
    for (int index : {-1, 26, 63, 64, 1 << 30})
        queue.Push(index);
    EXPECT_TRUE(queue.Empty());
    // A queue for zero parameters accepts nothing, not even index 0.
    PageUpdateQueue none(0);
    none.Push(0);
    EXPECT_TRUE(DrainAll(none).empty());
}

TEST(PageUpdateQueue, AnIndexQueuedWhileDrainingIsNotLost)
{
    PageUpdateQueue queue(26);
    queue.Push(3);
    std::vector<int> sent;
    // Pushing index 3 again from inside its own callback must not deliver it a second time in this
    // drain, but must keep it marked for the next one.
    queue.Drain([&](int index) {
        sent.push_back(index);
        if (index == 3)
            queue.Push(3); // a link answering the change being sent
    });
    EXPECT_EQ(sent, std::vector<int>{3});
    EXPECT_EQ(DrainAll(queue), std::vector<int>{3}) << "sent at the next drain";
}

} // namespace
} // namespace brelvo
