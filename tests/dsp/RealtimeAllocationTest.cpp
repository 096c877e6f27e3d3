// The audio-thread entry points of the converters and the analog stage must never
// allocate. This executable replaces the global allocation functions to count calls.
#include "AllocationCounter.h"
#include "dsp/analog/AnalogStage.h"
#include "dsp/converter/Adc.h"
#include "dsp/converter/Dac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brelvo {
namespace {

std::vector<double> Signal(int n)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 0.8 * std::sin(0.05 * i) + 0.3 * std::sin(1.3 * i);
    return x;
}

// Runs several blocks of odd sizes and returns how many allocations they made.
template <typename Process>
long AllocationsIn(Process&& process)
{
    std::vector<double> x = Signal(4096); // allocated before counting
    const test::AllocationCounter counter;
    for (int n : {512, 1, 2, 3, 0, 441, 64, 1000})
        process(x.data(), n);
    return counter.Count();
}

TEST(RealtimeAllocation, CounterSeesAllocations)
{
    const test::AllocationCounter counter;
    auto* p = new std::vector<double>(10);
    delete p;
    EXPECT_GE(counter.Count(), 2);
}

TEST(RealtimeAllocation, AdcInEveryInterpolationMode)
{
    const int rateCases[][2] = {{44100, 4000}, {88200, 32000}, {44100, 44100}};
    for (int mode : {0, 1, 2, 3, 7}) {
        for (const auto& rates : rateCases) {
            adc a;
            a.setRates(rates[0], rates[1]);
            a.setInterpolation(mode);
            a.setBitDepth(8);
            a.setNoiseOn(true);
            EXPECT_EQ(AllocationsIn([&](double* x, int n) { a.process(x, n); }), 0)
                << "mode " << mode << " at " << rates[0] << " / " << rates[1];
        }
    }
}

TEST(RealtimeAllocation, Dac)
{
    dac d;
    d.setBitDepth(12);
    EXPECT_EQ(AllocationsIn([&](double* x, int n) { d.process(x, n); }), 0);
}

TEST(RealtimeAllocation, AnalogStageInEveryModel)
{
    for (int model : {0, 1, 2, 5}) {
        for (bool bypass : {false, true}) {
            AnalogStage s;
            s.SetSampleRate(96000);
            s.SetColour(0.3);
            s.SetGain(2.0);
            s.SetModel(model);
            s.SetBypass(bypass);
            EXPECT_EQ(AllocationsIn([&](double* x, int n) { s.Process(x, n); }), 0)
                << "model " << model << (bypass ? " bypassed" : "");
        }
    }
}

} // namespace
} // namespace brelvo
