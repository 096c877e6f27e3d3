/*
 * Tests the transforms that map an analog Butterworth low-pass prototype, designed into fixed
 * storage, onto a digital pole-zero layout. LowPass and HighPass transforms are checked by where s
 * = j and infinity land on the unit circle; BandPass is checked for how it clamps its band edges
 * and the normal frequency that follows from them. Full Butterworth band-pass, band-stop and
 * band-shelf set-ups are then checked for their gain at the centre, half power at the band edges
 * and unity outside.
 */
#include "filters/Transforms.h"
#include "filters/Butterworth.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace Dsp;

constexpr double pi = 3.141592653589793;
// A magnitude of 1/√2 is half power, the level expected at the band edges 500 Hz either side of
// 3000 Hz.
const double halfPower = 1 / std::sqrt(2.0);

// An analog layout of up to four poles and a digital one of up to eight, with their storage.
struct Layouts {
    std::array<PoleZeroEntry, 2> analogPairs{};
    std::array<PoleZeroEntry, 4> digitalPairs{};
    Butterworth::AnalogLowPassPrototype analog;
    Layout digital;

    // Storage is attached before design so the prototype writes its poles into the arrays: 4
    // analog poles in 2 entries and 8 digital poles in 4 entries.
    explicit Layouts(int order)
    {
        analog.attachStorage(4, analogPairs.data());
        digital.attachStorage(8, digitalPairs.data());
        analog.design(order);
    }
};

TEST(Transforms, LowAndHighPassSendTheAnalogUnitFrequencyToTheCutoff)
{
    Layouts l(1);
    for (double fc : {0.01, 0.1, 0.3}) {
        const LowPassTransform lowPass(fc, l.digital, l.analog);
        // The low-pass transform must send the analog unit frequency j to e^{j2π fc}, magnitude 1
        // and angle 2π fc, and analog infinity to z = -1.
        const complex_t z = lowPass.transform(complex_t(0, 1));
        EXPECT_NEAR(std::abs(z), 1.0, 1e-14) << fc;
        EXPECT_NEAR(std::arg(z), 2 * pi * fc, 1e-12) << fc;
        EXPECT_EQ(lowPass.transform(infinity()), complex_t(-1, 0));

        const HighPassTransform highPass(fc, l.digital, l.analog);
        // Only the size of the high-pass angle is checked, which must be 2π fc; infinity goes to z
        // = 1.
        EXPECT_NEAR(std::abs(std::arg(highPass.transform(complex_t(0, 1)))), 2 * pi * fc, 1e-12) << fc;
        EXPECT_EQ(highPass.transform(infinity()), complex_t(1, 0));
        EXPECT_EQ(l.digital.getNormalW(), pi) << "the high-pass is normalised at half the sample rate";
    }
}

TEST(Transforms, BandPassClampsItsEdgesButComputesTheUpperFromTheUnclampedLower)
{
    const double rate = 44100;
    Layouts l(2);
    struct Case {
        double centre;
        double width;
        double w1;
        double w2;
        const char* why;
    };
    const double lowerCentre = 50 / rate;
    const double lowerWidth = 400 / rate;
    const double upperCentre = 21000 / rate;
    const double upperWidth = 4000 / rate;
    const Case cases[] = {
        {lowerCentre, lowerWidth, 1e-8, 2 * pi * lowerCentre + pi * lowerWidth, "lower edge below 1e-8"},
        {upperCentre, upperWidth, 2 * pi * upperCentre - pi * upperWidth, 3.141592643589793,
         "upper edge above pi - 1e-8"},
    };
    for (const auto& c : cases) {
        const BandPassTransform transform(c.centre, c.width, l.digital, l.analog);
        // The expected normal frequency is the geometric mean of the two edges in the tan(w/2)
        // domain, mapped back.
        const double expected = 2 * std::atan(std::sqrt(std::tan(c.w1 / 2) * std::tan(c.w2 / 2)));
        EXPECT_NEAR(l.digital.getNormalW(), expected, 1e-12) << c.why;
        EXPECT_EQ(l.digital.getNumPoles(), 4) << "two digital poles per analog pole";
    }
}

TEST(Transforms, BandPassSetUpPassesItsCentreAndHalvesPowerAtTheBandEdges)
{
    const double rate = 48000;
    for (int order = 1; order <= 4; ++order) {
        Butterworth::BandPass<4> bandPass;
        // A centre of 3000 Hz and a width of 1000 Hz put the band edges at 2500 and 3500 Hz; each
        // prototype order yields that many stages.
        bandPass.setup(order, rate, 3000, 1000);
        EXPECT_EQ(bandPass.getNumStages(), order);
        const double w = bandPass.getDigitalLayout().getNormalW();
        // At the layout's normal frequency, converted to a fraction of the rate by dividing by 2π,
        // the band pass must pass with unity gain.
        EXPECT_NEAR(std::abs(bandPass.getResponse(w / (2 * pi))), 1.0, 1e-9) << order;
        EXPECT_NEAR(std::abs(bandPass.getResponse(2500 / rate)), halfPower, 1e-9) << order;
        EXPECT_NEAR(std::abs(bandPass.getResponse(3500 / rate)), halfPower, 1e-9) << order;
        EXPECT_NEAR(std::abs(bandPass.getResponse(0)), 0.0, 1e-9) << order;
    }
}

TEST(Transforms, BandStopSetUpRejectsItsCentreAndHalvesPowerAtTheBandEdges)
{
    const double rate = 48000;
    for (int order = 1; order <= 4; ++order) {
        Butterworth::BandStop<4> bandStop;
        bandStop.setup(order, rate, 3000, 1000);
        EXPECT_EQ(bandStop.getNumStages(), order);
        EXPECT_NEAR(std::abs(bandStop.getResponse(0.5)), 1.0, 1e-9) << "normalised at pi below a quarter";
        EXPECT_NEAR(std::abs(bandStop.getResponse(0)), 1.0, 1e-9) << order;
        EXPECT_NEAR(std::abs(bandStop.getResponse(2500 / rate)), halfPower, 1e-9) << order;
        EXPECT_NEAR(std::abs(bandStop.getResponse(3500 / rate)), halfPower, 1e-9) << order;
        double smallest = 1;
        // The deepest point is searched on a 0.25 Hz grid around the centre and must fall below
        // 1e-3.
        for (double f = 2900; f < 3100; f += 0.25)
            smallest = std::min(smallest, std::abs(bandStop.getResponse(f / rate)));
        EXPECT_LT(smallest, 1e-3) << order;
    }
}

TEST(Transforms, BandShelfSetUpHasItsGainInTheBandAndUnityOutside)
{
    const double rate = 48000;
    Butterworth::BandShelf<2> shelf;
    // An order-2 band shelf with 6 dB: unity at DC and at half the rate, and a peak within 1e-3 dB
    // of 6 on a 1 Hz sweep of the band.
    shelf.setup(2, rate, 3000, 1000, 6);
    EXPECT_NEAR(std::abs(shelf.getResponse(0.5)), 1.0, 1e-12) << "normalised at pi";
    EXPECT_NEAR(20 * std::log10(std::abs(shelf.getResponse(0))), 0.0, 1e-9);
    double largest = 0;
    for (double f = 2500; f < 3500; f += 1)
        largest = std::max(largest, 20 * std::log10(std::abs(shelf.getResponse(f / rate))));
    EXPECT_NEAR(largest, 6.0, 1e-3);
}

} // namespace
