/*
 * Checks what setRates derives: a cutoff of 0.5 × target / host, normalised to the host rate, and
 * a step of host / target. It also checks that changing the rates keeps the interpolation mode and
 * the resampler's fractional phase.
 */
#include "dsp/converter/Adc.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelvo {
namespace {

TEST(Converter, SetRatesGivesCutoffAndStep)
{
    // Exact equality works here because each case's expected value is the same expression or an
    // exact value; for example 96000 / 8000 = 12 and 4000 / 96000 = 1/24.
    struct {
        int host, target;
        double cutoff, step;
    } cases[] = {
        {88200, 44100, 0.25, 2.0},
        {96000, 8000, 1.0 / 24, 12.0},
        {44100, 4000, 0.5 * 4000.0 / 44100.0, 44100.0 / 4000.0},
        {44100, 44100, 0.5, 1.0},
    };
    for (const auto& c : cases) {
        adc a;
        a.setRates(c.host, c.target);
        EXPECT_EQ(a.getCutoff(), c.cutoff) << c.host << " / " << c.target;
        EXPECT_EQ(a.getStep(), c.step) << c.host << " / " << c.target;
    }
}

TEST(Converter, SetRatesKeepsModeAndPhase)
{
    adc a;
    a.setAntiAliasOn(false);
    a.setBitReductionOn(false);
    a.setInterpolation(2);
    a.setRates(44100, 19600); // step 2.25: landings 0, 2.25, 4.5, 6.75 leave phase 0.75
    std::vector<double> x(6, 1.0);
    a.process(x.data(), 6);
    // 88200 / 44100 gives step 2. The phase of 0.75 left by the first block must carry over.
    a.setRates(88200, 44100);
    EXPECT_EQ(a.getInterpolation(), 2);

    // Step 2 from phase 0.75 lands at 2.75: x[1] = x[0] + 0.75 (x[2] - x[0]).
    std::vector<double> ramp{0, 1, 2, 3, 4, 5};
    a.process(ramp.data(), 6);
    EXPECT_EQ(ramp[1], 1.5) << "the phase survived setRates";
}

} // namespace
} // namespace brelvo
