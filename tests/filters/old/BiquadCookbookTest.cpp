/*
 * Checks the old cookbook biquads through stage 0's m_current coefficients and the magnitude of
 * Cascade::response. The types covered are low-, high- and both band-passes, band-stop, all-pass
 * and the peaking equaliser. setup takes a frequency as a fraction of the sample rate plus Q, or
 * gain and bandwidth for the equaliser. The setupFast variants use approximate sine and cosine, so
 * they are held only to looser tolerances. magnitude and db are the shared probes; w is in radians
 * per sample, with π at Nyquist.
 */
#include "filters/old/BiquadCookbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using DspOld::StageCoefficients;

constexpr double kPi = 3.141592653589793;

double magnitude(const DspOld::Cascade& c, double w)
{
    return DspOld::abs(c.response(w));
}

// For example, 9 dB corresponds to a magnitude of 10^(9/20) ≈ 2.818. A zero magnitude gives
// −infinity.
double db(double x)
{
    return 20.0 * std::log10(x);
}

TEST(BiquadCookbook, LowPassAtAQuarterOfTheSampleRate)
{
    // cos w0 is 0 to rounding: b0 = b2 = 1/(2 a0), b1 = 1/a0, c1 = 0.
    DspOld::BiquadLp lp;
    lp.setup(0.25, 1.0 / std::sqrt(2.0));
    const StageCoefficients& c = lp.stages()[0].m_current;
    // a0 = 1 + sin w0/(2Q). With w0 = π/2 and Q = 1/√2 this is 1 + 1/√2 ≈ 1.7071.
    const double a0 = 1.0 + std::sin(kPi / 2) / (2.0 / std::sqrt(2.0));
    // The tolerance is needed because cos(π/2) is not exactly 0 in double.
    EXPECT_NEAR(c.c1, 0.0, 1e-16);
    EXPECT_EQ(c.b0, c.b2);
    EXPECT_NEAR(c.b0, 1.0 / (2 * a0), 1e-15);
    EXPECT_NEAR(c.b1, 1.0 / a0, 1e-15);
    EXPECT_NEAR(magnitude(lp, kPi / 2), 1.0 / std::sqrt(2.0), 1e-15) << "-3 dB at the corner for Q = 1/sqrt(2)";
}

TEST(BiquadCookbook, AllPassB2IsRoundTripped)
{
    for (double f : {0.01, 0.1, 0.2, 0.33}) {
        DspOld::BiquadAp ap;
        ap.setup(f, 0.9);
        const StageCoefficients& c = ap.stages()[0].m_current;
        // Here alpha = sin w0/(2·0.9).
        const double a0 = 1.0 + std::sin(2 * kPi * f) / (2 * 0.9);
        // Exact equality holds only if b2 is formed as the product (1/a0)·a0, which may round away
        // from 1.
        EXPECT_EQ(c.b2, (1.0 / a0) * a0) << "b2 is (1/a0) a0, not a literal 1";
        for (double w = 0.0; w <= kPi; w += 0.1)
            ASSERT_NEAR(magnitude(ap, w), 1.0, 1e-14) << "all-pass, f = " << f;
    }
}

// Textbook magnitudes of each response at DC, at w0 and at Nyquist (Q = 2, f = 0.1).
struct Response {
    std::string name;
    std::function<void(double f, double q)> setup;
    std::function<void(double f, double q)> setupFast;
    // Points at the object the row's lambdas set up, so one pointer sees both the exact and the
    // fast coefficients.
    const DspOld::Cascade* cascade;
    // These are expected magnitudes. Low- and high-pass reach Q (2 here) at w0, the Q band-pass
    // peaks at Q and the 0 dB band-pass peaks at 1.
    double dc, atW0, nyquist;
};

TEST(BiquadCookbook, ResponsesHaveTheirTextbookGains)
{
    DspOld::BiquadLp lp;
    DspOld::BiquadHp hp;
    DspOld::BiquadBp1 bp1;
    DspOld::BiquadBp2 bp2;
    DspOld::BiquadBs bs;
    DspOld::BiquadAp ap;
    const double q = 2.0;
    // The lambdas capture the biquads by reference, so the rows are valid only within this test.
    const Response rows[] = {
        {"low-pass", [&](double f, double q) { lp.setup(f, q); }, [&](double f, double q) { lp.setupFast(f, q); }, &lp,
         1.0, q, 0.0},
        {"high-pass", [&](double f, double q) { hp.setup(f, q); }, [&](double f, double q) { hp.setupFast(f, q); }, &hp,
         0.0, q, 1.0},
        {"band-pass Q", [&](double f, double q) { bp1.setup(f, q); }, [&](double f, double q) { bp1.setupFast(f, q); },
         &bp1, 0.0, q, 0.0},
        {"band-pass 0 dB", [&](double f, double q) { bp2.setup(f, q); },
         [&](double f, double q) { bp2.setupFast(f, q); }, &bp2, 0.0, 1.0, 0.0},
        {"band-stop", [&](double f, double q) { bs.setup(f, q); }, [&](double f, double q) { bs.setupFast(f, q); }, &bs,
         1.0, 0.0, 1.0},
        {"all-pass", [&](double f, double q) { ap.setup(f, q); }, [&](double f, double q) { ap.setupFast(f, q); }, &ap,
         1.0, 1.0, 1.0},
    };
    const double f = 0.1, w0 = 2 * kPi * f;
    for (const Response& r : rows) {
        r.setup(f, q);
        EXPECT_NEAR(magnitude(*r.cascade, 0.0), r.dc, 1e-12) << r.name;
        EXPECT_NEAR(magnitude(*r.cascade, w0), r.atW0, 1e-12) << r.name;
        EXPECT_NEAR(magnitude(*r.cascade, kPi), r.nyquist, 1e-12) << r.name;

        // The fast sine/cosine move w0 by about 0.1 %: the same shape, slightly shifted.
        r.setupFast(f, q);
        // The fast set-up shifts w0, so its value at w0 is not compared; DC and Nyquist are.
        EXPECT_NEAR(magnitude(*r.cascade, 0.0), r.dc, 1e-3) << r.name << " fast";
        EXPECT_NEAR(magnitude(*r.cascade, kPi), r.nyquist, 1e-3) << r.name << " fast";
    }
}

TEST(BiquadCookbook, HighPassHasInvertedPolarity)
{
    // Same magnitude as the cookbook's, opposite sign: -1 at Nyquist, not +1.
    DspOld::BiquadHp hp;
    hp.setup(0.05, 0.707);
    const DspOld::Complex atNyquist = hp.response(kPi);
    EXPECT_NEAR(atNyquist.re, -1.0, 1e-12);
    const StageCoefficients& c = hp.stages()[0].m_current;
    // The signs of b0 and b1 carry the inverted polarity while the magnitude stays the cookbook's.
    EXPECT_LT(c.b0, 0.0);
    EXPECT_GT(c.b1, 0.0);
}

TEST(BiquadCookbook, PeakingEqualiserVariantsAgree)
{
    // Bandwidth and Q variants describe the same filter when Q matches the bandwidth
    // through the cookbook relation 1/Q = 2 sinh(ln2/2 BW w0 / sin w0).
    const double f = 0.05, gainDb = 9.0, bw = 1.0, w0 = 2 * kPi * f;
    // Worked: w0 ≈ 0.3142 and sin w0 ≈ 0.3090, so the sinh argument is ≈ 0.3523. That gives sinh ≈
    // 0.3597 and q ≈ 1.390.
    const double q = 1.0 / (2.0 * std::sinh(std::log(2.0) / 2 * bw * w0 / std::sin(w0)));
    DspOld::BiquadEq byBandwidth, byQ, fast, fastQ;
    byBandwidth.setup(f, gainDb, bw);
    byQ.setupQ(f, gainDb, q);
    fast.setupFast(f, gainDb, bw);
    fastQ.setupFastQ(f, gainDb, q);
    for (const DspOld::BiquadEq* eq : {&byBandwidth, &byQ}) {
        EXPECT_NEAR(db(magnitude(*eq, w0)), gainDb, 1e-10) << "full gain at w0";
        EXPECT_NEAR(db(magnitude(*eq, 0.0)), 0.0, 1e-10);
        EXPECT_NEAR(db(magnitude(*eq, kPi)), 0.0, 1e-10);
    }
    for (double w = 0.0; w <= kPi; w += 0.05) {
        ASSERT_NEAR(magnitude(byBandwidth, w), magnitude(byQ, w), 1e-12) << w;
        // The fast variants must stay within 0.1 dB of the exact ones across the whole band.
        ASSERT_NEAR(db(magnitude(fast, w)), db(magnitude(byBandwidth, w)), 0.1) << w;
        ASSERT_NEAR(db(magnitude(fastQ, w)), db(magnitude(byQ, w)), 0.1) << w;
    }
    // The numerator is the cookbook's reversed: b0 carries the minus sign.
    const StageCoefficients& c = byQ.stages()[0].m_current;
    EXPECT_LT(c.b0, c.b2);
}

TEST(BiquadCookbook, FromTrigUsesOnlyTheGivenTerms)
{
    // sin w0 is ignored by the equaliser's precomputed form.
    DspOld::BiquadEq a, b;
    a.setupFromTrig(0.3, 0.8, 0.2, 1.5);
    // A first argument of −7 cannot be a sine, yet the coefficients match, which shows the
    // argument is unused.
    b.setupFromTrig(-7.0, 0.8, 0.2, 1.5);
    const StageCoefficients& ca = a.stages()[0].m_current;
    const StageCoefficients& cb = b.stages()[0].m_current;
    EXPECT_EQ(ca.c1, cb.c1);
    EXPECT_EQ(ca.b0, cb.b0);
    EXPECT_EQ(ca.b2, cb.b2);
    // c2 depends only on the last two arguments. With x = 0.2/1.5 ≈ 0.1333, (x − 1)/(1 + x) ≈
    // −0.7647.
    EXPECT_EQ(ca.c2, (0.2 / 1.5 - 1.0) / (1.0 + 0.2 / 1.5));
}

} // namespace
