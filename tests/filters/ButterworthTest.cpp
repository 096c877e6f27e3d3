/*
 * Checks the Butterworth designs against the closed-form magnitude of bilinear-transformed
 * Butterworth filters, then checks stage layout, shelf gains, prototype caching, parameter
 * descriptions, order clamping and the FilterDesign wrapper. getResponse takes frequency as a
 * fraction of the sample rate, so every helper divides by the rate first.
 */
#include "filters/ButterworthDesigns.h"
#include "filters/FilterDesign.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using namespace Dsp;

constexpr double pi = 3.141592653589793;
// Magnitude at the cutoff of low- and high-pass designs, about -3 dB.
const double halfPower = 1 / std::sqrt(2.0);

template <class Design>
double magnitude(const Design& d, double freq, double rate)
{
    return std::abs(d.getResponse(freq / rate));
}

double db(double m)
{
    return 20 * std::log10(m);
}

// Analytic magnitude of the bilinear-transformed Butterworth filters:
// |H|^2 = 1 / (1 + (tan(pi f) / tan(pi fc))^(2N)) for the low-pass, the ratio inverted for the high-pass.
double analyticMagnitude(bool highPass, int order, double f, double fc)
{
    // Prewarped frequency ratio: it is 1 at f = fc, giving 1/sqrt(2), and grows without bound
    // toward Nyquist, where tan(pi/2) diverges.
    const double ratio = std::tan(pi * f) / std::tan(pi * fc);
    const double r = highPass ? 1 / ratio : ratio;
    return 1 / std::sqrt(1 + std::pow(r, 2 * order));
}

template <class Design>
void checkAgainstAnalytic(bool highPass, int maxOrder)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (double fc : {30.0, 200.0, 1000.0, 5000.0, 15000.0}) {
            for (int order = 1; order <= maxOrder; ++order) {
                Design design;
                design.setup(order, rate, fc);
                // Logarithmic sweep from 1 Hz, stepping by 7 percent, up to just below Nyquist.
                for (double f = 1; f < rate / 2; f *= 1.07) {
                    const double expected = analyticMagnitude(highPass, order, f / rate, fc / rate);
                    ASSERT_NEAR(magnitude(design, f, rate), expected, 1e-9)
                        << (highPass ? "high" : "low") << "-pass order " << order << " of " << maxOrder << ", fc " << fc
                        << ", rate " << rate << ", f " << f;
                }
            }
        }
    }
}

TEST(Butterworth, EveryLowAndHighPassMatchesTheAnalyticMagnitude)
{
    // Each design is checked for every order from 1 up to its template maximum.
    checkAgainstAnalytic<Butterworth::Design::LowPass<1>>(false, 1);
    checkAgainstAnalytic<Butterworth::Design::LowPass<2>>(false, 2);
    checkAgainstAnalytic<Butterworth::Design::LowPass<3>>(false, 3);
    checkAgainstAnalytic<Butterworth::Design::LowPass<4>>(false, 4);
    checkAgainstAnalytic<Butterworth::Design::LowPass<8>>(false, 8);
    checkAgainstAnalytic<Butterworth::Design::HighPass<1>>(true, 1);
    checkAgainstAnalytic<Butterworth::Design::HighPass<2>>(true, 2);
    checkAgainstAnalytic<Butterworth::Design::HighPass<3>>(true, 3);
    checkAgainstAnalytic<Butterworth::Design::HighPass<4>>(true, 4);
    checkAgainstAnalytic<Butterworth::Design::HighPass<8>>(true, 8);
}

TEST(Butterworth, OrderOneHasOneFirstOrderStageWithItsZeroAtTheFarEnd)
{
    Butterworth::Design::LowPass<1> lowPass;
    lowPass.setup(1, 44100, 1000);
    ASSERT_EQ(lowPass.getNumStages(), 1);
    // The analog prototype's first-order stage has its pole at -1 and its zero at infinity. The
    // bilinear map sends that zero to z = -1 for the low-pass and to z = 1 for the high-pass.
    EXPECT_EQ(lowPass.getAnalogPrototype().getPair(0).poles.first, complex_t(-1, 0));
    EXPECT_EQ(lowPass.getAnalogPrototype().getPair(0).zeros.first, infinity());
    auto entries = lowPass.getPoleZeros();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].isSinglePole());
    EXPECT_EQ(entries[0].zeros.first, complex_t(-1, 0));

    Butterworth::Design::HighPass<1> highPass;
    highPass.setup(1, 44100, 1000);
    entries = highPass.getPoleZeros();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].zeros.first, complex_t(1, 0));
}

TEST(Butterworth, OrderThreeIsAPairThenARealPoleInTwoStages)
{
    Butterworth::Design::LowPass<3> three;
    three.setup(3, 44100, 2000);
    Butterworth::Design::LowPass<4> four;
    // Order 3 in four-order storage must give the same two stages as LowPass<3>.
    four.setup(3, 44100, 2000);
    for (const Butterworth::PoleFilterBase* d : {static_cast<const Butterworth::PoleFilterBase*>(&three),
                                                 static_cast<const Butterworth::PoleFilterBase*>(&four)}) {
        EXPECT_EQ(d->getNumStages(), 2);
        const auto entries = d->getPoleZeros();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_FALSE(entries[0].isSinglePole());
        EXPECT_EQ(entries[0].poles.second, std::conj(entries[0].poles.first));
        EXPECT_EQ(entries[1].poles.second, complex_t(0, 0));
        EXPECT_EQ(entries[1].zeros.second, complex_t(0, 0));
        EXPECT_EQ(entries[1].poles.first.imag(), 0.0);
        // Indexing the design yields a stage. An a2 of zero means the stage has only one pole.
        EXPECT_EQ((*d)[1].getA2(), 0.0) << "the last stage is first-order";
    }
}

TEST(Butterworth, OrderTwoLowPassAtOneKilohertz)
{
    Butterworth::Design::LowPass<2> lowPass;
    lowPass.setup(2, 44100, 1000);
    // Unity at DC, half power at the cutoff, and zero at Nyquist, where both zeros at z = -1 sit.
    EXPECT_NEAR(magnitude(lowPass, 0, 44100), 1.0, 1e-12);
    EXPECT_NEAR(magnitude(lowPass, 1000, 44100), halfPower, 1e-12);
    EXPECT_NEAR(magnitude(lowPass, 22050, 44100), 0.0, 1e-12);
    const auto entries = lowPass.getPoleZeros();
    EXPECT_EQ(entries[0].zeros.first, complex_t(-1, 0));
    EXPECT_EQ(entries[0].zeros.second, complex_t(-1, 0));
}

TEST(Butterworth, HighPassIsHalfPowerAtItsCutoffAndUnityAtNyquist)
{
    for (int order = 1; order <= 8; ++order) {
        // Maximum order 8, set to each order in turn.
        Butterworth::Design::HighPass<8> highPass;
        highPass.setup(order, 48000, 700);
        EXPECT_NEAR(magnitude(highPass, 700, 48000), halfPower, 1e-12) << order;
        EXPECT_NEAR(magnitude(highPass, 24000, 48000), 1.0, 1e-12) << order;
    }
}

TEST(Butterworth, ShelvesHaveTheirGainAtOneEndHalfAtTheCutoffAndUnityAtTheOther)
{
    for (int order = 1; order <= 2; ++order) {
        Butterworth::Design::LowShelf<2> low;
        // A 6 dB low shelf has its full gain at DC, half the decibels (3 dB) at the cutoff, and 0
        // dB at Nyquist.
        low.setup(order, 44100, 200, 6);
        EXPECT_NEAR(db(magnitude(low, 0, 44100)), 6.0, 1e-9) << order;
        EXPECT_NEAR(db(magnitude(low, 200, 44100)), 3.0, 1e-9) << order;
        EXPECT_NEAR(db(magnitude(low, 22050, 44100)), 0.0, 1e-9) << order;

        Butterworth::Design::HighShelf<2> high;
        // The high shelf mirrors this: -9 dB at Nyquist, -4.5 dB at the cutoff, 0 dB at DC.
        high.setup(order, 44100, 5000, -9);
        EXPECT_NEAR(db(magnitude(high, 22050, 44100)), -9.0, 1e-9) << order;
        EXPECT_NEAR(db(magnitude(high, 5000, 44100)), -4.5, 1e-9) << order;
        EXPECT_NEAR(db(magnitude(high, 0, 44100)), 0.0, 1e-9) << order;
    }
}

TEST(Butterworth, ShelfAtZeroDecibelsIsFlatWithEveryPoleOnItsZero)
{
    Butterworth::Design::LowShelf<2> low;
    // At 0 dB every pole lands exactly on its zero, so they cancel and the response is flat.
    low.setup(2, 44100, 200, 0);
    for (const auto& entry : low.getPoleZeros()) {
        EXPECT_EQ(entry.poles.first, entry.zeros.first);
        EXPECT_EQ(entry.poles.second, entry.zeros.second);
    }
    for (double f : {0.0, 100.0, 200.0, 5000.0, 22050.0})
        EXPECT_NEAR(magnitude(low, f, 44100), 1.0, 1e-12) << f;
}

TEST(Butterworth, PrototypeIsDesignedOnlyWhenOrderOrGainChange)
{
    Butterworth::Design::LowPass<4> lowPass;
    // -1 means no prototype has been designed yet.
    EXPECT_EQ(lowPass.getAnalogPrototype().getCachedOrder(), -1);
    lowPass.setup(4, 44100, 1000);
    const PoleZeroEntry firstPair = lowPass.getAnalogPrototype().getPair(0);
    const double digitalBefore = lowPass.getPoleZeros()[0].poles.first.real();

    // Only the rate and cutoff change, so the analog prototype is kept and only its mapping to
    // digital poles is redone.
    lowPass.setup(4, 48000, 3000);
    EXPECT_EQ(lowPass.getAnalogPrototype().getCachedOrder(), 4);
    EXPECT_EQ(lowPass.getAnalogPrototype().getPair(0).poles.first, firstPair.poles.first);
    EXPECT_NE(lowPass.getPoleZeros()[0].poles.first.real(), digitalBefore) << "only re-mapped";

    // Analog poles on the unit circle in the left half-plane.
    for (int i = 0; i < 2; ++i) {
        const complex_t p = lowPass.getAnalogPrototype().getPair(i).poles.first;
        EXPECT_NEAR(std::abs(p), 1.0, 1e-15);
        EXPECT_LT(p.real(), 0.0);
    }

    Butterworth::Design::LowShelf<2> shelf;
    shelf.setup(2, 44100, 200, 6);
    const complex_t pole6 = shelf.getAnalogPrototype().getPair(0).poles.first;
    // A new cutoff keeps the shelf prototype, while a new gain designs it again.
    shelf.setup(2, 44100, 400, 6);
    EXPECT_EQ(shelf.getAnalogPrototype().getPair(0).poles.first, pole6);
    shelf.setup(2, 44100, 400, 3);
    EXPECT_EQ(shelf.getAnalogPrototype().getCachedGainDb(), 3.0);
    EXPECT_NE(shelf.getAnalogPrototype().getPair(0).poles.first, pole6) << "a new gain re-designs";
}

TEST(Butterworth, DescriptionsCarryTheDesignsMaximumOrder)
{
    const Butterworth::Design::LowPass<8> lowPass;
    // Parameter 1 is the order, ranging from 1 to the template maximum, with default 1.
    const ParamInfo order = lowPass.getParamInfo(1);
    EXPECT_EQ(order.id, ParamId::Order);
    EXPECT_STREQ(order.name, "Order");
    EXPECT_EQ(order.rangeLow, 1);
    EXPECT_EQ(order.rangeHigh, 8);
    EXPECT_EQ(order.defaultValue, 1);
    EXPECT_EQ(lowPass.getParamInfo(2).id, ParamId::Frequency);
    EXPECT_STREQ(lowPass.getParamInfo(2).name, "Cutoff Frequency");
    // An index past the last parameter throws std::logic_error.
    EXPECT_THROW(lowPass.getParamInfo(3), std::logic_error);
    EXPECT_EQ(Butterworth::Design::HighShelf<2>::getParamInfo(3).id, ParamId::GainDb);
    EXPECT_EQ(Butterworth::Design::HighShelf<2>::getParamInfo(1).rangeHigh, 2);
    EXPECT_THROW(Butterworth::Design::HighShelf<2>::getParamInfo(4), std::logic_error);
}

TEST(Butterworth, OrdersOutsideTheStorageAreBroughtInside)
{
    // An order beyond the maximum would not fit the stages; NaN would be an undefined conversion.
    struct Case {
        double order;
        int stages;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c :
         {Case{20, 2}, Case{4.9, 2}, Case{2.9, 1}, Case{0.5, 1}, Case{-3, 1}, Case{nan, 1}, Case{1e300, 2}}) {
        Butterworth::Design::LowPass<4> lowPass;
        // Parameter slots: rate, order, cutoff, and zeros for the rest.
        lowPass.setParams({44100, c.order, 1000, 0, 0, 0, 0, 0});
        EXPECT_EQ(lowPass.getNumStages(), c.stages) << c.order;
        // Whatever order results, the cutoff stays at half power.
        EXPECT_NEAR(magnitude(lowPass, 1000, 44100), halfPower, 1e-12);
    }
    Butterworth::LowPass<3> direct;
    // Order 9 is clamped to the template's 3, which is two stages.
    direct.setup(9, 44100, 1000);
    EXPECT_EQ(direct.getNumStages(), 2);
}

TEST(Butterworth, DesignsReportTheirConstantsThroughTheFilterInterface)
{
    FilterDesign<Butterworth::Design::HighShelf<2>, 1, DirectFormII> shelf;
    EXPECT_EQ(shelf.getFilterKind(), FilterKind::HighShelf);
    EXPECT_EQ(shelf.getDesignName(), "Butterworth High Shelf");
    // The high shelf has four parameters; the gain at index 3 is the last.
    EXPECT_EQ(shelf.getNumParams(), 4);
    FilterDesign<Butterworth::Design::LowPass<8>, 1, DirectFormII> lowPass;
    EXPECT_EQ(lowPass.getFilterKind(), FilterKind::LowPass);
    EXPECT_EQ(lowPass.getDesignName(), "Butterworth Low Pass");
    EXPECT_TRUE(lowPass.getDesignPoleZeros().empty()) << "nothing designed yet";
    lowPass.assignParams({44100, 5, 1000, 0, 0, 0, 0, 0});
    // Order 5 gives three entries: two conjugate pairs and one real pole.
    EXPECT_EQ(lowPass.getDesignPoleZeros().size(), 3u);
}

} // namespace
