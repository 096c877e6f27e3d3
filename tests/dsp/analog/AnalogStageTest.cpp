/*
 * Checks AnalogStage against values rebuilt from its own parts: one-pole filter coefficients
 * computed partly in single precision, the Saturate curve, the shared noise sequence and the
 * make-up gain. Most checks are typed tests run three ways: as a mono stage, and as the left or
 * right lane of a stereo pair whose partner copies the settings. This means the pair kernel must
 * reproduce the mono path exactly. TwinOf constructs stages until one draws the same random
 * tolerance, so two set-ups can be compared sample for sample. StepByStep replays the saturator
 * model one block at a time so the stage can be matched bit for bit.
 */
#include "dsp/analog/AnalogStage.h"

#include "dsp/NoiseGenerator.h"
#include "dsp/analog/Saturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace brelvo {
namespace {

// Pole radius of the stage's one-pole filters: frequency and quotient in single precision,
// the exponential in double.
double Pole(double hz, int rate)
{
    const float f = static_cast<float>(hz);
    const float q = f / static_cast<float>(rate);
    // For example, 10 Hz at 44100 gives a quotient of about 2.2676e-4 and a pole of about 0.99858.
    // Computing everything in double can give different bits, which the DC blocker test relies on.
    return std::pow(2.718281828459045, static_cast<double>(q) * -6.283185307179586);
}

double DcGain0(const AnalogStage& s, double colour = 0.0)
{
    // This is b0 of a one-pole high-pass, (1 + a) / 2, which is also its output for a lone first
    // sample. The corner is 10 + 10 t Hz plus 80 Hz per unit of colour, so colour 0.5 puts it at
    // 50 + 10 t Hz.
    return 0.5 * (1.0 + Pole(80 * colour + (10 * s.GetTolerance() + 10), s.GetSampleRate()));
}

// A second stage with the same component tolerance, so two set-ups compare sample for sample.
template <typename Stage>
std::unique_ptr<Stage> TwinOf(const Stage& s)
{
    // Keeps constructing fresh stages until one draws the given tolerance. Each rejected stage is
    // destroyed as twin leaves scope, and the loop only ends on a match.
    for (;;) {
        auto twin = std::make_unique<Stage>();
        if (twin->GetTolerance() == s.GetTolerance())
            return twin;
    }
}

// A stage as the plug-in leaves it after a reset, with hiss off so signals stay exact.
template <typename Stage>
void Prepare(Stage& s, int rate = 44100, double headroom = 18.0)
{
    s.SetSampleRate(rate);
    s.SetColour(0.0);
    s.SetHeadroom(headroom);
    s.SetGain(1.0);
    s.SetHissOn(false);
}

// The forms the stage's steps run in: alone, or in one lane of a stereo pair beside a
// partner that takes the same settings (so the pair takes its side-by-side pass) on
// another signal. Tests of the saturator model run in every form.
constexpr int kMono = -1;

// Lane picks the form. kMono calls the stage directly, while 0 or 1 places this stage in that lane
// of ProcessPair, with the private partner in the other lane.
template <int Lane>
class StageIn : public AnalogStage {
public:
    void Process(double* x, int n)
    {
        if constexpr (Lane == kMono) {
            AnalogStage::Process(x, n);
        } else {
            FollowSettings();
            // The partner's input is 0.5 - x, a different signal, so a kernel that leaked one lane
            // into the other would change this lane's result. A count of 0 or less gives an empty
            // vector.
            std::vector<double> other(x, x + (n > 0 ? n : 0));
            for (double& v : other)
                v = 0.5 - v;
            if constexpr (Lane == 0)
                ProcessPair(*this, partner, x, other.data(), n);
            else
                ProcessPair(partner, *this, other.data(), x, n);
        }
    }

private:
    void FollowSettings()
    {
        // Runs before every block, so settings changed on this stage between blocks reach the
        // partner before ProcessPair sees the two lanes.
        partner.SetModel(GetModel());
        partner.SetGain(GetGain());
        partner.SetHissOn(GetHissOn());
        partner.SetBypass(GetBypass());
        partner.SetHissLevel(GetHissLevel());
        // The set-ups clear filter states: only when they differ.
        if (partner.GetSampleRate() != GetSampleRate())
            partner.SetSampleRate(GetSampleRate());
        if (partner.GetColour() != GetColour())
            partner.SetColour(GetColour());
        if (partner.GetHeadroom() != GetHeadroom())
            partner.SetHeadroom(GetHeadroom());
    }

    // Owned by this stage, so its filter state carries over from one block to the next just as
    // this stage's own state does.
    AnalogStage partner;
};

template <typename Stage>
class AnalogStageForms : public ::testing::Test {
};

struct FormNames {
    template <typename Stage>
    static std::string GetName(int i)
    {
        // The index is the position in Forms, so failures read Mono, LeftLane or RightLane.
        return i == 0 ? "Mono" : i == 1 ? "LeftLane" : "RightLane";
    }
};

using Forms = ::testing::Types<StageIn<kMono>, StageIn<0>, StageIn<1>>;
TYPED_TEST_SUITE(AnalogStageForms, Forms, FormNames);

TEST(AnalogStage, ConstructionDefaults)
{
    AnalogStage s;
    EXPECT_EQ(s.GetModel(), 0);
    EXPECT_EQ(s.GetSampleRate(), 44100);
    EXPECT_TRUE(s.GetHissOn());
    EXPECT_FALSE(s.GetBypass());
    EXPECT_EQ(s.GetColour(), 0.0);
    EXPECT_EQ(s.GetHeadroom(), 18.0);
    EXPECT_EQ(s.GetHissLevel(), 5.011872336273938e-06);
    EXPECT_EQ(s.GetBlockPeak(), 0.0);
    EXPECT_EQ(s.GetMakeUpGain(), 1.0) << "until the first set-up";
    EXPECT_EQ(s.GetGain(), 1.0) << "until the owner writes it";
}

TEST(AnalogStage, ToleranceIsOneOfTwentySteps)
{
    for (int i = 0; i < 50; ++i) {
        AnalogStage s;
        // tolerance · 100 + 9 must be a whole number, and with the bounds below it runs from 0 to
        // 19. The tolerance is therefore one of -0.09, -0.08, …, 0.10.
        const double steps = s.GetTolerance() * 100 + 9;
        EXPECT_GE(s.GetTolerance(), -0.09);
        EXPECT_LE(s.GetTolerance(), 0.10);
        EXPECT_NEAR(steps, std::round(steps), 1e-9);
    }
}

TEST(AnalogStage, MakeUpGain)
{
    AnalogStage s;
    s.SetSampleRate(44100);
    // 18 dB of headroom at colour 0 gives a make-up of 10^(18/20), about 7.943.
    EXPECT_EQ(s.GetMakeUpGain(), 7.943282347242489) << "18 dB, colour 0";
    s.SetHeadroom(0.0);
    EXPECT_EQ(s.GetMakeUpGain(), 1.0);
    s.SetHeadroom(18.0);
    s.SetColour(0.5);
    // The written constant is ln(10)/20 cut short, so only close to the exact power of ten.
    EXPECT_NEAR(s.GetMakeUpGain(), std::pow(10.0, 0.75 * 18 / 20), 1e-12) << "colour lowers the make-up";
    // Colour 0.5 takes 0.5 · 0.5 · 18 = 4.5 dB off the 18, leaving 13.5 dB, which the stage turns
    // into a gain through that exponential.
    EXPECT_EQ(s.GetMakeUpGain(), std::exp((0.5 * -0.5 * 18 + 18) * 0.1151292546497));
}

TYPED_TEST(AnalogStageForms, DcBlockerCoefficientTakesSinglePrecisionSteps)
{
    // Bypassed, no headroom, hiss off: an impulse meets b0 of both DC blockers and nothing else.
    for (int rate : {44100, 48000, 176400}) {
        TypeParam s;
        Prepare(s, rate, 0.0);
        s.SetBypass(true);
        double x[2] = {1.0, 0.0};
        s.Process(x, 2);
        const double b0 = DcGain0(s);
        EXPECT_EQ(x[0], b0 * b0) << rate;
        // For tolerances from -0.09 to 0.10, the corner stays between 9.1 and 11 Hz.
        const double hz = 10 * s.GetTolerance() + 10;
        EXPECT_GE(hz, 9.1 - 1e-9);
        EXPECT_LE(hz, 11.0 + 1e-9);
        const double inDouble = 0.5 * (1.0 + std::exp(-2 * std::numbers::pi * hz / rate));
        // The two formulas can only be told apart at rates where float rounding actually changes
        // b0, so the check runs only at those rates.
        if (inDouble != b0) {
            EXPECT_NE(x[0], inDouble * inDouble) << "the all-double formula must not pass";
        }
    }
}

TYPED_TEST(AnalogStageForms, WalkThroughAtEighteenAndZeroDbHeadroom)
{
    TypeParam s;
    Prepare(s);
    double x = 0.1;
    s.Process(&x, 1);
    const double b0 = DcGain0(s);
    // At 18 dB, 0.1 is scaled down by the make-up to about 0.012589. The input DC blocker's
    // first-sample gain b0 then acts on it before gain 1 and the peak measurement.
    const double atSaturator = b0 * (0.1 * (1 / 7.943282347242489));
    EXPECT_EQ(s.GetBlockPeak(), atSaturator) << "0.01258925411794219 before the DC blocker";
    // Saturate lowers 0.012589 to 0.012274. The output blocker's b0, the make-up and the clip then
    // bring the result close to 0.0975.
    EXPECT_EQ(x, ClipToUnit(b0 * Saturate(atSaturator) * 7.943282347242489));
    EXPECT_NEAR(x, 0.0975, 0.0002);
    EXPECT_NEAR(0.1 * (1 / 7.943282347242489), 0.01258925411794219, 1e-18);
    EXPECT_EQ(Saturate(0.01258925411794219), 0.012273777946306864);

    TypeParam flat;
    Prepare(flat, 44100, 0.0);
    double y = 0.1;
    flat.Process(&y, 1);
    // With no headroom the make-up is 1, so the peak is just b0 times the input.
    EXPECT_EQ(flat.GetBlockPeak(), DcGain0(flat) * 0.1) << "no headroom: the saturator sees the input";
}

TYPED_TEST(AnalogStageForms, PeakIsMeasuredAfterTheGain)
{
    TypeParam s;
    Prepare(s, 44100, 0.0);
    s.SetGain(2.0);
    double x[3] = {0.1, -0.25, 0.05};
    s.Process(x, 3);
    // Gain 2 on the largest magnitude, 0.25, gives 0.5. The input DC blocker moves the sample
    // slightly, which is why this check is NEAR.
    EXPECT_NEAR(s.GetBlockPeak(), 0.5, 0.5 * 1e-3);
    EXPECT_GT(s.GetBlockPeak(), 0.45);
}

TYPED_TEST(AnalogStageForms, FinalClipAndBypass)
{
    TypeParam s;
    Prepare(s);
    // With 18 dB of headroom, 1.5 reaches the saturator as only about 0.19. It is the final clip
    // after the make-up, not the saturator's step, that brings the output to ±1.
    double x[2] = {1.5, -3.0};
    s.Process(x, 2);
    // The branch-free clip lands on +-1 up to its own rounding.
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], -1.0);

    TypeParam bypassed;
    Prepare(bypassed);
    bypassed.SetBypass(true);
    double y[2] = {1.5, -3.0};
    bypassed.Process(y, 2);
    EXPECT_NEAR(y[0], 1.5, 0.01) << "no saturation, no clip; the DC blockers still run";
    EXPECT_NEAR(y[1], -3.0, 0.02);
    EXPECT_GT(bypassed.GetBlockPeak(), 0.3) << "a bypassed stage still measures";
}

// A count of 0 or less, whatever the model: the peak becomes 0 and nothing else happens. A negative
// count once wrote below the stage's scratch; the samples around the pointer show any stray write.
TYPED_TEST(AnalogStageForms, EmptyOrNegativeBlockOnlyClearsThePeak)
{
    for (const int model : {0, 1, 2, 5})
        for (const int n : {0, -1, -7, -64, -100000})
            for (const bool newGain : {false, true}) {
                TypeParam a;
                // The twin has the same tolerance and sees the same first and last blocks but
                // never the empty one. Any state change made by the empty call therefore shows up
                // as xa differing from xb.
                auto twin = TwinOf(a);
                TypeParam& b = *twin;
                for (TypeParam* s : {&a, &b}) {
                    Prepare(*s);
                    s->SetHissOn(true);
                    s->SetHissLevel(0.001);
                }
                std::vector<double> xa(64, 0.3), xb(64, 0.3);
                // This first block with hiss gives a non-zero peak, so the empty block clearing it
                // can be observed.
                a.Process(xa.data(), 64);
                b.Process(xb.data(), 64);
                ASSERT_GT(a.GetBlockPeak(), 0.0);
                for (TypeParam* s : {&a, &b}) {
                    s->SetModel(model);
                    if (newGain)
                        s->SetGain(2.0); // a glide that the empty block must not start early
                }
                std::vector<double> around(256, 0.7);
                a.Process(around.data() + 128, n);
                const std::string what = "model " + std::to_string(model) + ", " + std::to_string(n) + " samples" +
                                         (newGain ? ", new gain" : "");
                EXPECT_EQ(a.GetBlockPeak(), 0.0) << what;
                EXPECT_EQ(around, std::vector<double>(256, 0.7)) << what;
                a.Process(xa.data(), 64);
                b.Process(xb.data(), 64);
                EXPECT_EQ(xa, xb) << what
                                  << ": same filter states, glides and hiss words as a stage that never "
                                     "saw the empty block";
            }
}

TYPED_TEST(AnalogStageForms, HissIsTheSharedNoiseSequence)
{
    // With no headroom and silence in, the output is the hiss through the output DC blocker.
    const double level = 1.0 / 1048576; // a power of two keeps the products exact
    for (int model : {0, 5}) {
        TypeParam s;
        Prepare(s, 48000, 0.0);
        s.SetModel(model);
        s.SetBypass(true); // keeps the final clip's rounding out
        s.SetHissOn(true);
        s.SetHissLevel(level);
        double x[2] = {0.0, 0.0};
        s.Process(x, 2);
        // These are the output DC blocker's coefficients. h0 and h1 are the first two values of
        // the shared noise sequence times level, so y0 = b0 · h0 and y1 = b0 · h1 + b1 · h0 + a ·
        // y0, with no earlier input or output.
        const double a = Pole(10 * s.GetTolerance() + 10, 48000);
        const double b0 = 0.5 * (1 + a), b1 = -0.5 * (1 + a);
        const double h0 = -0.12653594790026546 * level, h1 = 0.9401307185180485 * level;
        EXPECT_EQ(x[0], b0 * h0) << "model " << model;
        EXPECT_EQ(x[1], b0 * h1 + b1 * h0 + a * x[0]) << "model " << model;
    }
}

TYPED_TEST(AnalogStageForms, ColourMovesTheFiltersAndLowersTheMakeUp)
{
    TypeParam s;
    Prepare(s, 44100, 0.0);
    s.SetColour(0.5);
    s.SetBypass(true);
    double x = 1.0;
    s.Process(&x, 1);
    const double b0 = DcGain0(s, 0.5);
    // A one-pole low-pass with feedback d passes 1 - d of a lone first sample, so the impulse
    // comes out as both blockers' b0 times (1 - d).
    const double d = Pole(15000 + 20000 * s.GetTolerance(), 44100);
    EXPECT_EQ(x, b0 * b0 * (1 - d)) << "DC blockers at 50 + 10 t Hz, low-pass at 15000 + 20000 t Hz";

    // The new set-up clears the filter states, so y starts fresh instead of carrying the previous
    // impulse's tail.
    s.SetColour(0.0);
    double y = 1.0;
    s.Process(&y, 1);
    EXPECT_EQ(y, DcGain0(s) * DcGain0(s)) << "colour 0: the tone low-pass never runs";
}

TEST(AnalogStage, UnknownModelSkipsGainAndKeepsThePeak)
{
    AnalogStage s;
    Prepare(s, 44100, 0.0);
    double x = 0.2;
    s.Process(&x, 1);
    const double peak = s.GetBlockPeak();
    s.SetModel(5);
    s.SetGain(4.0);
    double y[2] = {0.5, 0.5};
    s.Process(y, 2);
    // Model 5 is none of the models this file names (0, 1 and 2). The peak keeps the previous
    // block's value and the signal is neither scaled nor saturated.
    EXPECT_EQ(s.GetBlockPeak(), peak);
    EXPECT_NEAR(y[0], 0.5, 0.005) << "neither gain nor saturation (x4 would clip at 1)";
}

TEST(AnalogStage, ShelvedClipperLevelAppliesEvenWhenBypassed)
{
    AnalogStage plain;
    auto twin = TwinOf(plain);
    AnalogStage& clipper = *twin;
    for (AnalogStage* s : {&plain, &clipper}) {
        Prepare(*s, 44100, 0.0);
        s->SetBypass(true);
    }
    clipper.SetModel(1);
    std::vector<double> a(32), b(32);
    for (int i = 0; i < 32; ++i)
        a[i] = b[i] = 0.3 * std::sin(0.2 * i);
    plain.Process(a.data(), 32);
    clipper.Process(b.data(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_NEAR(b[i], 1.25458 * a[i], 1e-12) << i;
}

TEST(AnalogStage, ShelvedClipperAndTubeGivePlausibleLevelsOnASine)
{
    for (int model : {1, 2}) {
        for (double amplitude : {0.05, 0.5, 2.0}) {
            AnalogStage s;
            Prepare(s);
            s.SetModel(model);
            s.SetHissOn(true);
            const int n = 44100;
            std::vector<double> x(n), in(n);
            for (int i = 0; i < n; ++i)
                in[i] = x[i] = amplitude * std::sin(2 * std::numbers::pi * 440.0 * i / 44100.0);
            // 512-sample blocks with a short last one: 44100 = 86 · 512 + 68.
            for (int at = 0; at < n; at += 512)
                s.Process(x.data() + at, std::min(512, n - at));
            double inEnergy = 0, outEnergy = 0;
            // Only the second half is measured, after the filters' start-up transients.
            for (int i = n / 2; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(x[i])) << "model " << model;
                ASSERT_LE(std::abs(x[i]), 1.0 + 1e-15) << "the final clip holds";
                inEnergy += in[i] * in[i];
                outEnergy += x[i] * x[i];
            }
            const double dB = 10 * std::log10(outEnergy / inEnergy);
            // The band from -20 to +12 dB is only a plausibility check for each model and level.
            EXPECT_GT(dB, -20.0) << "model " << model << " amplitude " << amplitude;
            EXPECT_LT(dB, 12.0) << "model " << model << " amplitude " << amplitude;
        }
    }
}

// The saturator model's steps one block at a time, in their documented order, from the
// stage's own building blocks: the stage must match it bit for bit in every combination.
struct StepByStep {
    StepByStep(const AnalogStage& s, double colour)
    {
        // The same pole formulas as the stage: DC blockers at 10 + 10 t + 80 · colour Hz, and the
        // tone low-pass at 20000 + 20000 t - 10000 · colour Hz.
        const double dc = Pole(80 * colour + (10 * s.GetTolerance() + 10), s.GetSampleRate());
        in.SetHighPass(dc);
        out.SetHighPass(dc);
        tone.SetLowPass(Pole(-10000 * colour + (20000 * s.GetTolerance() + 20000), s.GetSampleRate()));
    }

    void Process(const AnalogStage& s, std::vector<double>& x)
    {
        const int n = static_cast<int>(x.size());
        const double makeUp = s.GetMakeUpGain();
        for (double& v : x)
            v *= 1 / makeUp;
        in.Process(x.data(), n);
        // The peak restarts at 0 every block, so a 0-length block leaves it at 0.
        peak = 0.0;
        for (double& v : x) {
            v *= s.GetGain();
            peak = std::max(peak, std::abs(v));
            v = s.GetBypass() ? v : Saturate(v);
        }
        if (s.GetHissOn())
            hiss.AddTo(x.data(), n, s.GetHissLevel());
        out.Process(x.data(), n);
        if (s.GetColour() > 0)
            tone.Process(x.data(), n);
        for (double& v : x)
            v = s.GetBypass() ? v * makeUp : ClipToUnit(v * makeUp);
    }

    // These persist across Process calls, so the reference carries its filter and noise state from
    // block to block just as the stage does.
    OnePoleFilter in, out, tone;
    NoiseGenerator hiss;
    double peak = 0.0;
};

TYPED_TEST(AnalogStageForms, SaturatorModelMatchesItsStepsTakenOneBlockAtATime)
{
    for (int bypass = 0; bypass < 2; ++bypass)
        for (int hissOn = 0; hissOn < 2; ++hissOn)
            for (double colour : {0.0, 0.5}) {
                TypeParam s;
                Prepare(s, 96000, 6.0);
                s.SetColour(colour);
                s.SetGain(1.7);
                s.SetBypass(bypass != 0);
                s.SetHissOn(hissOn != 0);
                s.SetHissLevel(0.01);
                StepByStep reference(s, colour);
                unsigned seed = 3;
                // Both the stage and the reference keep their state across these six blocks,
                // including the empty one and the single-sample one.
                for (int n : {0, 1, 7, 300, 65, 131}) {
                    std::vector<double> x(n);
                    for (double& v : x) {
                        seed = seed * 1664525u + 1013904223u;
                        // Inputs span ±1.5. Divided by the 6 dB make-up of about 1.995 and
                        // multiplied by gain 1.7, that reaches about 1.28, past Saturate's step at
                        // 1.
                        v = 3.0 * (seed / 4294967296.0 - 0.5);
                    }
                    std::vector<double> expected = x;
                    reference.Process(s, expected);
                    s.Process(x.data(), n);
                    ASSERT_EQ(x, expected)
                        << "bypass " << bypass << ", hiss " << hissOn << ", colour " << colour << ", block of " << n;
                    ASSERT_EQ(s.GetBlockPeak(), reference.peak);
                }
            }
}

TYPED_TEST(AnalogStageForms, NonPositiveRateIsIgnored)
{
    TypeParam s;
    Prepare(s, 48000);
    for (int rate : {0, -44100}) {
        s.SetSampleRate(rate);
        // A rate of 0 or below leaves 48000 in place, and the filters keep producing finite output
        // afterwards.
        EXPECT_EQ(s.GetSampleRate(), 48000);
        std::vector<double> x(256, 0.5);
        s.Process(x.data(), 256);
        for (double v : x)
            ASSERT_TRUE(std::isfinite(v));
    }
}

} // namespace
} // namespace brelvo
