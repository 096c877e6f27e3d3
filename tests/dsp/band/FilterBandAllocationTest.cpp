// FilterBand::Process runs on the audio thread and must never allocate, whatever mode it is in
// and whatever re-designs it applies. This executable replaces the global allocation functions
// to count calls.
#include "AllocationCounter.h"
#include "dsp/band/FilterBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brelvo {
namespace {

TEST(FilterBandAllocationTest, TheCounterSeesTheHeap)
{
    test::AllocationCounter counter;
    auto* probe = new std::vector<double>(16);
    counter.Pause();
    delete probe;
    EXPECT_GE(counter.Count(), 1);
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

        test::AllocationCounter counter;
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
        EXPECT_EQ(counter.Count(), 0) << "kind " << m.kind;
    }
}

} // namespace
} // namespace brelvo
