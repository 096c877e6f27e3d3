/*
 * Checks the envelope follower's step rule and its coefficient helper. Step uses the rise
 * coefficient only when the input exceeds the current level. SixtyDbCoefficient must bring a level
 * of 1 down to 0.001 after rate × ms / 1000 steps of zero input, and a time or rate of zero must
 * give a coefficient of 0.
 */
#include "dsp/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelvo {

TEST(EnvelopeFollowerTest, RiseOfZeroJumpsAndFallUsesItsOwnCoefficient)
{
    EnvelopeFollower f;
    f.riseCoefficient = 0.0;
    f.fallCoefficient = 0.5;
    EXPECT_EQ(f.Step(0.8), 0.8) << "rise coefficient 0 reaches a higher input at once";
    EXPECT_EQ(f.Step(0.2), 0.5) << "(1 - 0.5) * 0.2 + 0.5 * 0.8";
    EXPECT_EQ(f.Step(0.5), 0.5) << "an equal input takes the fall branch and keeps the level";

    f.riseCoefficient = 0.75;
    EXPECT_EQ(f.Step(1.5), 0.25 * 1.5 + 0.75 * 0.5) << "a nonzero rise coefficient smooths the rise";
}

TEST(EnvelopeFollowerTest, SixtyDbCoefficientFallsSixtyDbInTheGivenTime)
{
    struct Case {
        int rate;
        double ms;
    };
    for (const Case c : {Case{1000, 100.0}, Case{44100, 500.0}, Case{48000, 0.5}}) {
        EnvelopeFollower f;
        f.fallCoefficient = SixtyDbCoefficient(c.rate, c.ms);
        f.level = 1.0;
        // At 44100 Hz and 500 ms this gives lround(22050.0) = 22050 steps, and at 48000 Hz and 0.5
        // ms it gives 24.
        const int steps = static_cast<int>(std::lround(c.rate * c.ms / 1000.0));
        for (int i = 0; i < steps; ++i) {
            f.Step(0.0);
        }
        EXPECT_NEAR(f.level, 0.001, 1e-12) << c.rate << " Hz, " << c.ms << " ms";
    }
    EXPECT_EQ(SixtyDbCoefficient(44100, 0.0), 0.0) << "a time of 0 responds at once";
    EXPECT_EQ(SixtyDbCoefficient(0, 500.0), 0.0) << "no rate yet: responds at once instead of NaN";
}

} // namespace brelvo
