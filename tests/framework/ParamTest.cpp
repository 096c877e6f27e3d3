/*
 * Tests Param, which is built from a ParamDecl. The kind fixes the label, shape, stepping, range
 * and display texts. SetNormalised and Normalised map 0..1 onto the range, either linearly or
 * exponentially. Set rounds stepped values and then clamps them to the range. The declared default
 * is stored after the same rounding and clamping. The Decl helpers each return one declaration per
 * kind.
 */
#include "framework/Param.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace brelvo {
namespace {

constexpr std::array<std::string_view, 8> kEight = {"24", "20", "18", "16", "12", "11", "8", "4"};

ParamDecl GainDecl()
{
    return {"g", ParamKind::Gain, -15, 15, 0, 0.1, 16, {}};
}
ParamDecl DitherDecl()
{
    return {"d", ParamKind::Gain, -120, 0, -90, 1, 0, {}};
}
ParamDecl FreqDecl()
{
    return {"f", ParamKind::Frequency, 1000, 15000, 3500, 1, 16, {}};
}
ParamDecl PercentDecl()
{
    return {"p", ParamKind::Percentage, 0, 100, 0, 1, 0, {}};
}
ParamDecl ListDecl()
{
    // The list declares min and max as 0, yet its range becomes 0 to 7, one position for each of
    // the eight texts.
    return {"l", ParamKind::List, 0, 0, 3, 1, 0, kEight};
}
ParamDecl SwitchDecl()
{
    // The switch declares no texts but ends up with two, "off" and "on".
    return {"s", ParamKind::Switch, 0, 1, 1, 1, 0, {}};
}

TEST(Param, KindFixesLabelShapeSteppingAndTexts)
{
    struct Case {
        ParamDecl decl;
        const char* label;
        ParamShape shape;
        bool stepped;
        double min, max;
        std::size_t texts;
    };
    const Case cases[] = {
        {SwitchDecl(), "", ParamShape::Linear, true, 0, 1, 2},
        {ListDecl(), "", ParamShape::Linear, true, 0, 7, 8},
        {GainDecl(), "dB", ParamShape::Linear, false, -15, 15, 0},
        {FreqDecl(), "Hz", ParamShape::Exponential, false, 1000, 15000, 0},
        {PercentDecl(), "%", ParamShape::Linear, false, 0, 100, 0},
    };
    for (const auto& c : cases) {
        const Param p(c.decl);
        // SCOPED_TRACE labels every failure in this pass with the kind's name.
        SCOPED_TRACE(std::string(KindName(p.Kind())));
        EXPECT_EQ(p.Label(), c.label);
        EXPECT_EQ(p.Shape(), c.shape);
        EXPECT_EQ(p.Stepped(), c.stepped);
        EXPECT_EQ(p.Min(), c.min);
        EXPECT_EQ(p.Max(), c.max);
        EXPECT_EQ(p.DisplayTexts().size(), c.texts);
        EXPECT_EQ(p.Group(), "");
    }
    const Param s(SwitchDecl());
    EXPECT_EQ(s.DisplayText(0.0), "off");
    EXPECT_EQ(s.DisplayText(1.0), "on");
    EXPECT_EQ(Param(ListDecl()).DisplayText(3.0), "16");
    // Kinds other than list and switch have no display text.
    EXPECT_EQ(Param(GainDecl()).DisplayText(3.0), "");
}

TEST(Param, NormalisedToValueFollowsRangeAndShape)
{
    struct Case {
        ParamDecl decl;
        double normalised;
        double value;
        const char* why;
    };
    const Case cases[] = {
        {FreqDecl(), 0.5, 1000.0 * std::sqrt(15.0), "exponential: 1000 x 15^0.5, not the middle of the range"},
        {FreqDecl(), 0.0, 1000.0, "exponential lower end"},
        {FreqDecl(), 1.0, 15000.0, "exponential upper end"},
        {GainDecl(), 0.5, 0.0, "gain of -15..15 dB: middle is 0 dB"},
        {DitherDecl(), 0.5, -60.0, "dither gain of -120..0 dB: middle is -60 dB"},
        {PercentDecl(), 0.25, 25.0, "percentage is linear"},
        {ListDecl(), 3.0 / 7.0, 3.0, "list position 3 of 0..7"},
    };
    for (const auto& c : cases) {
        Param p(c.decl);
        p.SetNormalised(c.normalised);
        EXPECT_NEAR(p.Value(), c.value, 1e-9) << c.why;
        EXPECT_NEAR(p.Normalised(), c.normalised, 1e-12) << c.why;
    }
    // The inverse is ln(v/min)/ln(max/min); ln 3.5 / ln 15 is about 1.2528 / 2.7081 = 0.4626.
    EXPECT_NEAR(Param(FreqDecl()).ToNormalised(3500.0), std::log(3.5) / std::log(15.0), 1e-15);
    EXPECT_NEAR(Param(FreqDecl()).ToNormalised(3500.0), 0.4626, 1e-4) << "the frequency default lies near 0.46";
}

TEST(Param, SteppedValuesAreRoundedThenClamped)
{
    struct Case {
        ParamDecl decl;
        double in;
        double stored;
        const char* why;
    };
    const Case cases[] = {
        {ListDecl(), 2.5, 3.0, "halves round away from zero"},
        {ListDecl(), 2.49, 2.0, "below half rounds down"},
        {ListDecl(), 7.6, 7.0, "rounds to 8, then clamped to 7"},
        {ListDecl(), -0.4, 0.0, "rounds to -0, clamped to 0"},
        {ListDecl(), 42.0, 7.0, "clamped to the top"},
        {SwitchDecl(), 0.5, 1.0, "a switch at 0.5 is on"},
        {SwitchDecl(), 0.49, 0.0, "a switch below 0.5 is off"},
        {GainDecl(), 0.05, 0.05, "a gain is not stepped even though its step is 0.1"},
        {GainDecl(), 40.0, 15.0, "a gain is clamped"},
        {PercentDecl(), 12.3, 12.3, "a percentage is not stepped"},
        {FreqDecl(), 10.0, 1000.0, "a frequency is clamped"},
    };
    for (const auto& c : cases) {
        Param p(c.decl);
        p.Set(c.in);
        EXPECT_DOUBLE_EQ(p.Value(), c.stored) << c.why;
    }
}

TEST(Param, DefaultIsStoredAtDeclarationRoundedAndClamped)
{
    struct Case {
        ParamDecl decl;
        double expected;
    };
    const Case cases[] = {
        {{"l", ParamKind::List, 0, 0, 2.6, 1, 0, kEight}, 3.0},
        {{"s", ParamKind::Switch, 0, 1, 5.0, 1, 0, {}}, 1.0},
        {{"g", ParamKind::Gain, -15, 15, 20.0, 0.1, 0, {}}, 15.0},
        {FreqDecl(), 3500.0},
    };
    for (const auto& c : cases) {
        const Param p(c.decl);
        EXPECT_EQ(p.Default(), c.expected) << p.Name();
        EXPECT_EQ(p.Value(), c.expected) << p.Name();
    }
}

} // namespace
} // namespace brelvo
