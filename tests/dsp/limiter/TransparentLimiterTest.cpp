#include "dsp/limiter/TransparentLimiter.h"

#include <gtest/gtest.h>

#include <memory>

namespace brelvo {

namespace {

// Release time 0 makes the follower pass the larger hold straight through, so the holds can be watched.
std::unique_ptr<TransparentLimiter> HoldsOnly(int rate)
{
    auto lim = std::make_unique<TransparentLimiter>();
    lim->StoreReleaseTime(0.0);
    lim->SetSampleRate(rate);
    return lim;
}

// The first frame (from 0) at which the envelope drops back to 0 after a unit peak at frame `at`.
int FrameOfDrop(int rate, int at)
{
    auto lim = HoldsOnly(rate);
    for (int i = 0; i < 5000; ++i) {
        const double e = lim->Detect(i == at ? 1.0 : 0.0);
        if (i > at && e == 0.0) {
            return i;
        }
    }
    return -1;
}

} // namespace

TEST(TransparentLimiterTest, HoldLengthFollowsTheRate)
{
    EXPECT_EQ(HoldsOnly(44100)->GetHoldLength(), 344) << "44100 / 128";
    EXPECT_EQ(HoldsOnly(48000)->GetHoldLength(), 375);
    EXPECT_EQ(HoldsOnly(96000)->GetHoldLength(), 750);
}

TEST(TransparentLimiterTest, HoldsRestartEvery345FramesHalfALengthApart)
{
    // At 44100 Hz hold 1 restarts at frames 344, 689, ... and hold 2 at 172, 517, 862, ...
    struct Case {
        int peakAt;
        int dropAt;
        const char* why;
    };
    for (const Case c : {Case{0, 344, "both holds take the peak; hold 2 restarts at 172, hold 1 at 344"},
                         Case{171, 344, "the same: hold 2 restarts at 172 and hold 1 carries the peak"},
                         Case{172, 517, "hold 2 restarts at this very frame and keeps the peak until 517"},
                         Case{343, 517, "hold 1 restarts next frame; hold 2 (since 172) carries it to 517"},
                         Case{344, 689, "hold 1 restarts at this very frame and takes the peak itself"},
                         Case{345, 689, "hold 1 keeps it through its next period"}}) {
        EXPECT_EQ(FrameOfDrop(44100, c.peakAt), c.dropAt) << c.why;
    }
}

TEST(TransparentLimiterTest, EnvelopeHoldsTheLargestPeakThenReleases)
{
    TransparentLimiter lim;
    lim.StoreReleaseTime(10.0);
    lim.SetSampleRate(1280); // hold length 10, second hold 5 frames ahead
    lim.SetCeiling(0.0);
    EXPECT_EQ(lim.Detect(2.0), 2.0) << "the follower still jumps to the peak";
    EXPECT_EQ(lim.ComputeGain(2.0), 0.5);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(lim.Detect(0.5), 2.0) << "held, frame " << i;
    }
    // From frame 5 hold 2 restarts and only hold 1 carries the peak until frame 10.
    for (int i = 5; i < 10; ++i) {
        EXPECT_EQ(lim.Detect(0.5), 2.0) << "held by hold 1, frame " << i;
    }
    const double released = lim.Detect(0.5);
    EXPECT_LT(released, 2.0) << "both holds have restarted";
    EXPECT_GT(released, 0.5) << "the follower falls over the release time";
}

} // namespace brelvo
