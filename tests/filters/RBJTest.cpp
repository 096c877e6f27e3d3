/*
 * Checks the RBJ biquad designs in two ways: set up directly and read back through their stored
 * coefficients and complex response, and wrapped in SmoothedFilterDesign and driven through the
 * Filter interface. The shelf tests compare against reference coefficients within 5e-7, require
 * exact flatness at 0 dB, and require the gain to be reached at DC or at half the sample rate. The
 * pass, stop and all-pass designs are checked against their textbook magnitudes at f0, DC and half
 * the rate. The interface test checks each design's kind, name, parameter count and last
 * parameter, and that ids foreign to the design leave its parameters alone.
 */
#include "filters/RBJ.h"
#include "filters/FilterDesign.h"
#include "filters/SmoothedFilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using namespace Dsp;

constexpr double pi = 3.141592653589793;

// The six coefficients in the order expectStored compares them, the a side first and then the b
// side.
struct Stored {
    double a0, a1, a2, b0, b1, b2;
};

// Each coefficient gets its own EXPECT_NEAR, so a failure names the one that differs rather than
// stopping at the first.
void expectStored(const Biquad& b, const Stored& s, double tolerance)
{
    EXPECT_NEAR(b.getA0(), s.a0, tolerance);
    EXPECT_NEAR(b.getA1(), s.a1, tolerance);
    EXPECT_NEAR(b.getA2(), s.a2, tolerance);
    EXPECT_NEAR(b.getB0(), s.b0, tolerance);
    EXPECT_NEAR(b.getB1(), s.b1, tolerance);
    EXPECT_NEAR(b.getB2(), s.b2, tolerance);
}

// getResponse takes frequency as a fraction of the sample rate, so freq / rate is passed: 24000 Hz
// at 48000 gives 0.5, the top of the band, and 0 Hz gives DC.
double magnitudeDb(const Biquad& b, double freq, double rate)
{
    return 20 * std::log10(std::abs(b.getResponse(freq / rate)));
}

TEST(RBJ, ShelvesMatchTheirReferenceCoefficientsFromTheFastTrigonometry)
{
    // Exact sine and cosine would give a1 = -1.761652 for the high shelf: these need the fast forms.
    RBJ::Design::HighShelf high;
    high.setup(44100, 1000, 6, 1);
    // A tolerance of 5e-7 is half a unit in the sixth decimal, the precision the reference values
    // are written to.
    expectStored(high, {2.259208, -1.749041, 0.774207, 1.923213, -3.502318, 1.604272}, 5e-7);

    RBJ::Design::LowShelf low;
    low.setup(44100, 1000, 6, 1);
    expectStored(low, {3.075980, -1.821077, 0.834163, 1.037463, -1.814565, 0.803211}, 5e-7);
}

TEST(RBJ, ShelvesAtZeroDecibelsAreFlat)
{
    RBJ::Design::HighShelf high;
    high.setup(44100, 1000, 0, 1);
    // With b0 at 1 and b1, b2 exactly equal to a1, a2, numerator and denominator should cancel;
    // the loop below confirms the result is flat to 1e-12 dB.
    EXPECT_EQ(high.getB0(), 1.0);
    EXPECT_EQ(high.getB1(), high.getA1());
    EXPECT_EQ(high.getB2(), high.getA2());

    RBJ::Design::LowShelf low;
    low.setup(48000, 300, 0, 0.7);
    RBJ::Design::BandShelf band;
    band.setup(48000, 3000, 0, 1.5);
    // The highest point, 23000 Hz, stays below half of both 44100 and 48000, so every probe lies
    // inside the band.
    for (double f : {20.0, 300.0, 1000.0, 10000.0, 23000.0}) {
        EXPECT_NEAR(magnitudeDb(high, f, 44100), 0.0, 1e-12) << f;
        EXPECT_NEAR(magnitudeDb(low, f, 48000), 0.0, 1e-12) << f;
        EXPECT_NEAR(magnitudeDb(band, f, 48000), 0.0, 1e-12) << f;
    }
}

TEST(RBJ, ShelvesReachTheirGainAtTheFarEnd)
{
    RBJ::Design::HighShelf high;
    high.setup(48000, 2000, 9, 0.7);
    // 24000 Hz is half of 48000, so the high shelf is probed at the top of the band where its full
    // 9 dB applies, and at DC where it is flat.
    EXPECT_NEAR(magnitudeDb(high, 24000, 48000), 9.0, 1e-9);
    EXPECT_NEAR(magnitudeDb(high, 0, 48000), 0.0, 1e-9);

    RBJ::Design::LowShelf low;
    low.setup(48000, 2000, -12, 1);
    // A negative gain cuts: the low shelf gives -12 dB at DC and unity at half the rate.
    EXPECT_NEAR(magnitudeDb(low, 0, 48000), -12.0, 1e-9);
    EXPECT_NEAR(magnitudeDb(low, 24000, 48000), 0.0, 1e-9);
}

TEST(RBJ, SteepSlopeWithLargeGainStillGivesFiniteCoefficients)
{
    // The radicand goes negative here; it is used by its magnitude.
    RBJ::Design::HighShelf high;
    // Slope 4 with ±24 dB is the combination the comment above describes; the test only requires
    // every coefficient to come out finite.
    high.setup(44100, 3000, 24, 4);
    RBJ::Design::LowShelf low;
    low.setup(44100, 3000, -24, 4);
    // Both are cast to const Biquad* so the initializer list has a single element type.
    for (const Biquad* b : {static_cast<const Biquad*>(&high), static_cast<const Biquad*>(&low)}) {
        EXPECT_TRUE(std::isfinite(b->getA1()) && std::isfinite(b->getA2()) && std::isfinite(b->getB0()) &&
                    std::isfinite(b->getB1()) && std::isfinite(b->getB2()));
    }
}

TEST(RBJ, ExactTrigonometryDesignsHaveTheirTextbookShapes)
{
    const double rate = 48000;
    const double f0 = 3000;

    RBJ::Design::LowPass lowPass;
    lowPass.setup(rate, f0, 2.0);
    // For this low pass |H(f0)| equals Q, here 2.0, with unity at DC and zero at half the rate;
    // the high pass mirrors it with Q 0.5.
    EXPECT_NEAR(std::abs(lowPass.getResponse(f0 / rate)), 2.0, 1e-12) << "|H(f0)| = Q";
    EXPECT_NEAR(std::abs(lowPass.getResponse(0)), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(lowPass.getResponse(0.5)), 0.0, 1e-12);

    RBJ::Design::HighPass highPass;
    highPass.setup(rate, f0, 0.5);
    EXPECT_NEAR(std::abs(highPass.getResponse(f0 / rate)), 0.5, 1e-12);
    EXPECT_NEAR(std::abs(highPass.getResponse(0.5)), 1.0, 1e-12);
    EXPECT_NEAR(std::abs(highPass.getResponse(0)), 0.0, 1e-12);

    RBJ::Design::BandPass2 bandPass;
    bandPass.setup(rate, f0, 1.0);
    EXPECT_NEAR(std::abs(bandPass.getResponse(f0 / rate)), 1.0, 1e-12) << "constant 0 dB peak";

    RBJ::Design::BandStop bandStop;
    bandStop.setup(rate, f0, 1.0);
    EXPECT_NEAR(std::abs(bandStop.getResponse(f0 / rate)), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(bandStop.getResponse(0)), 1.0, 1e-12);

    RBJ::Design::AllPass allPass;
    allPass.setup(rate, f0, 0.7);
    for (double f : {0.0, 0.01, 0.0625, 0.3, 0.5})
        EXPECT_NEAR(std::abs(allPass.getResponse(f)), 1.0, 1e-12) << f;
    // std::arg returns a value in (-pi, pi], so half a turn may come out as pi or -pi; the
    // absolute value accepts both.
    EXPECT_NEAR(std::abs(std::arg(allPass.getResponse(f0 / rate))), pi, 1e-9) << "half a turn at f0";

    RBJ::SkirtBandPass skirt;
    skirt.setup(rate, f0, 2.0);
    EXPECT_NEAR(std::abs(skirt.getResponse(f0 / rate)), 2.0, 1e-12) << "peak gain equals the bandwidth";
}

TEST(RBJ, BandShelfPeaksNearItsCentre)
{
    // The fast cosine moves the centre a little; the peak keeps its height.
    RBJ::Design::BandShelf band;
    band.setup(48000, 3000, 6, 1);
    double peak = -100;
    // The sweep runs in 0.5 Hz steps from 2500 to 3500: the largest value must be 6 dB within
    // 1e-6, while exactly 3000 Hz need only be within 0.05 dB.
    for (double f = 2500; f < 3500; f += 0.5)
        peak = std::max(peak, magnitudeDb(band, f, 48000));
    EXPECT_NEAR(peak, 6.0, 1e-6);
    EXPECT_NEAR(magnitudeDb(band, 3000, 48000), 6.0, 0.05);
}

TEST(RBJ, DesignsReportTheirConstantsThroughTheFilterInterface)
{
    struct Case {
        std::unique_ptr<Filter> filter;
        int kind;
        const char* name;
        int params;
        const char* lastParam;
    };
    // The design argument is used only for its type; each one becomes a one-channel
    // SmoothedFilterDesign with a 1024-sample transition, returned as Filter.
    auto make = [](auto design) -> std::unique_ptr<Filter> {
        return std::make_unique<SmoothedFilterDesign<decltype(design), 1, DirectFormII>>(1024);
    };
    const Case cases[] = {
        {make(RBJ::Design::LowPass{}), 0, "RBJ Low Pass", 3, "Resonance"},
        {make(RBJ::Design::HighPass{}), 1, "RBJ High Pass", 3, "Resonance"},
        {make(RBJ::Design::BandPass2{}), 2, "RBJ Band Pass 2", 3, "Bandwidth (Octaves)"},
        {make(RBJ::Design::BandStop{}), 3, "RBJ Band Stop", 3, "Bandwidth (Octaves)"},
        {make(RBJ::Design::LowShelf{}), 4, "RBJ Low Shelf", 4, "Slope"},
        {make(RBJ::Design::HighShelf{}), 5, "RBJ High Shelf", 4, "Slope"},
        {make(RBJ::Design::BandShelf{}), 6, "RBJ Band Shelf", 4, "Bandwidth (Octaves)"},
        {make(RBJ::Design::AllPass{}), 7, "RBJ All Pass", 3, "Resonance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Filter& f = *c.filter;
        EXPECT_EQ(f.getFilterKind(), c.kind);
        EXPECT_EQ(f.getDesignName(), c.name);
        EXPECT_EQ(f.getNumParams(), c.params);
        // Index params - 1 is the last parameter; index params is one past the end and must throw
        // std::logic_error.
        EXPECT_STREQ(f.describeParam(c.params - 1).name, c.lastParam);
        EXPECT_THROW(f.describeParam(c.params), std::logic_error);
        EXPECT_EQ(f.getChannelCount(), 1);

        // Defaults are applied first, so the parameter set being compared is defined.
        f.assignParams(f.collectDefaultParams());
        const ParamSet before = f.getParams();
        f.setParamById(ParamId::BandwidthHz, 100);
        f.setParamById(ParamId::Order, 3);
        // Ids that the design does not use are ignored by setParamById, and indexOfParamId reports
        // -1 for them.
        EXPECT_EQ(f.getParams(), before) << "ids 4 and 7 belong to no RBJ design";
        EXPECT_EQ(f.indexOfParamId(ParamId::Order), -1);

        const auto entries = f.getDesignPoleZeros();
        // Each RBJ design is a single biquad, so exactly one pole-zero entry is expected.
        ASSERT_EQ(entries.size(), 1u) << "one section";
    }
    // cases[4] is the low shelf; its fourth parameter, Slope, defaults to 1.0.
    EXPECT_DOUBLE_EQ(cases[4].filter->describeParam(3).defaultValue, 1.0);
    EXPECT_STREQ(cases[4].filter->describeParam(3).label, "Slope");
}

TEST(RBJ, FilterResponseIsTheDesignBiquads)
{
    SmoothedFilterDesign<RBJ::Design::HighShelf, 1, DirectFormII> filter(1024);
    // The shelf reads the first four slots as rate, frequency, gain and slope, the same order as
    // setup; the last four are zero.
    filter.assignParams({44100, 1000, 6, 1, 0, 0, 0, 0});
    RBJ::Design::HighShelf reference;
    reference.setup(44100, 1000, 6, 1);
    for (double f : {0.0, 0.02, 0.3})
        EXPECT_EQ(filter.getResponse(f), reference.getResponse(f));
    EXPECT_EQ(filter.getDesignPoleZeros()[0].poles.first, reference.getPoleZeros()[0].poles.first);
}

} // namespace
