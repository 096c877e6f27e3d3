/*
 * Checks the rules of the design hand-over. A set-up may begin only one at a time, and only before
 * the first block. The design lock is exclusive. Pending bits accumulate through Mark and are
 * handed out selectively through Take.
 */
#include "dsp/DesignHandOver.h"

#include <gtest/gtest.h>

namespace brelvo {
namespace {

TEST(DesignHandOverTest, SetUpsRedesignAtOnceOnlyBeforeTheFirstBlock)
{
    DesignHandOver h;
    ASSERT_TRUE(h.BeginSetUp());
    EXPECT_FALSE(h.BeginSetUp()) << "one set-up at a time";
    EXPECT_FALSE(h.TryLockDesigns()) << "the set-up holds the designs";
    EXPECT_FALSE(h.BeginBlock()) << "a block meeting a running set-up leaves the designs alone";
    h.EndSetUp();
    EXPECT_FALSE(h.BeginSetUp()) << "the audio thread has started";
    EXPECT_TRUE(h.BeginBlock());
    EXPECT_TRUE(h.BeginBlock());
}

TEST(DesignHandOverTest, DesignLockIsExclusive)
{
    DesignHandOver h;
    ASSERT_TRUE(h.TryLockDesigns());
    EXPECT_FALSE(h.TryLockDesigns());
    h.UnlockDesigns();
    EXPECT_TRUE(h.TryLockDesigns());
    h.UnlockDesigns();
}

TEST(DesignHandOverTest, TakeReturnsOnlyPendingBitsAndClearsThem)
{
    DesignHandOver h;
    h.Mark(0b0101);
    h.Mark(0b1000);
    EXPECT_EQ(h.Pending(), 0b1101u);
    // Take(0b0011) against pending 0b1101 returns only the overlap 0b0001 and leaves 0b1100
    // pending.
    EXPECT_EQ(h.Take(0b0011), 0b0001u);
    EXPECT_EQ(h.Pending(), 0b1100u);
    EXPECT_EQ(h.Take(0b0001), 0u) << "already taken";
    EXPECT_EQ(h.Take(~0u), 0b1100u);
    EXPECT_EQ(h.Pending(), 0u);
}

} // namespace
} // namespace brelvo
