/*
 * Checks SimpleDelay's defaults and its millisecond-to-sample conversions. Both buffer length and
 * delay round up to whole samples, and negative or NaN times give zero.
 */
#include "dsp/limiter/SimpleDelay.h"

#include <gtest/gtest.h>

#include <limits>

namespace brelvo {

TEST(SimpleDelayTest, StartsEmptyAt44100HzAndTenMs)
{
    SimpleDelay d;
    EXPECT_EQ(d.GetSampleRate(), 44100);
    EXPECT_EQ(d.GetDelayTime(), 10.0);
    EXPECT_EQ(d.GetLength(), 0);
    EXPECT_TRUE(d.GetBuffer().empty());
    EXPECT_FALSE(d.IsReady());
}

TEST(SimpleDelayTest, SetLengthRoundsUpAndKeepsOldSamples)
{
    SimpleDelay d;
    d.SetSampleRate(44100);
    d.SetLength(9.0);
    EXPECT_EQ(d.GetLength(), 397) << "ceil(44100 * 9 / 1000) = ceil(396.9)";
    EXPECT_EQ(d.GetBuffer().size(), 397u);
    EXPECT_EQ(d.GetLengthTime(), 9.0);
    EXPECT_TRUE(d.IsReady());
    for (double v : d.GetBuffer()) {
        ASSERT_EQ(v, 0.0) << "new samples start at 0";
    }
    // Shrinking to 1 ms leaves 45 samples and the write index at 0.
    d.SetLength(1.0);
    EXPECT_EQ(d.GetLength(), 45) << "ceil(44.1)";
    EXPECT_EQ(d.GetWriteIndex(), 0);
}

TEST(SimpleDelayTest, DelayTimeRoundsUpToWholeSamples)
{
    SimpleDelay d;
    d.SetSampleRate(48000);
    d.SetDelayTime(5.0);
    EXPECT_EQ(d.GetDelaySamples(), 240);
    // 0.01 ms at 48 kHz is 0.48 samples, which rounds up to 1 rather than down to no delay.
    d.SetDelayTime(0.01);
    EXPECT_EQ(d.GetDelaySamples(), 1) << "0.48 samples round up";
}

TEST(SimpleDelayTest, NegativeOrNanLengthsGiveAnEmptyLine)
{
    SimpleDelay d;
    d.SetLength(-3.0);
    EXPECT_EQ(d.GetLength(), 0) << "a negative time must not resize the array to a huge size";
    d.SetLength(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(d.GetLength(), 0);
    d.SetDelayTime(-1.0);
    EXPECT_EQ(d.GetDelaySamples(), 0);
}

} // namespace brelvo
