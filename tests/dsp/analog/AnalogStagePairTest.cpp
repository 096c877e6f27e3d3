// The stereo kernel against two mono stages: every sample, state and peak bit for bit.
#include "dsp/analog/AnalogStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace brelvo {
namespace {

// The set-up for one lane. Each PairCase lists the left and right Settings separately, so the two
// lanes may differ in any field.
struct Settings {
    int model = AnalogStage::ModelSaturator;
    double gain = 1.0;
    double headroom = 18.0;
    double colour = 0.0;
    bool hiss = true;
    bool bypass = false;
    double hissLevel = 5e-6;
};

// Every setting the stage has; the tolerance comes from std::rand at construction.
AnalogStage& Configure(AnalogStage& s, const Settings& k, int rate)
{
    // Every stage in a test goes through the same setters in the same order, so a pair lane and
    // its mono copy end up with identical states.
    s.SetModel(k.model);
    s.SetSampleRate(rate);
    s.SetColour(k.colour);
    s.SetHeadroom(k.headroom);
    s.SetGain(k.gain);
    s.SetHissOn(k.hiss);
    s.SetBypass(k.bypass);
    s.SetHissLevel(k.hissLevel);
    return s;
}

// Uniform noise of width level, centred on zero, plus a slow 0.3 sine. The same seed always gives
// the same samples.
std::vector<double> Signal(std::uint32_t seed, int n, double level)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 2^32, and dividing by 2^32 maps the state into [0, 1).
        seed = seed * 1664525u + 1013904223u;
        x[static_cast<std::size_t>(i)] = level * (seed / 4294967296.0 - 0.5) + 0.3 * std::sin(0.01 * i);
    }
    return x;
}

bool SameBits(double a, double b)
{
    // NaN payloads may follow operand order; any NaN stands for any other.
    if (std::isnan(a) && std::isnan(b))
        return true;
    // Compares the representation rather than using ==, so +0 and -0 count as different and
    // results must match bit for bit.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct PairCase {
    const char* name;
    Settings left;
    Settings right;
};

// gtest uses this overload when printing the parameter, so failure messages show the case name
// instead of raw bytes.
void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnalogStagePairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(AnalogStagePairTest, EqualsTwoMonoStagesBitForBit)
{
    const PairCase& c = GetParam();
    constexpr int rate = 96000;
    // The tolerance is drawn from std::rand at construction. Reseeding before each stage gives
    // monoLeft the tolerance of pairLeft (seed 11) and monoRight that of pairRight (seed 23).
    std::srand(11);
    AnalogStage pairLeft;
    std::srand(23);
    AnalogStage pairRight;
    std::srand(11);
    AnalogStage monoLeft;
    std::srand(23);
    AnalogStage monoRight;
    // If both seeds gave the same tolerance, a kernel that swapped the lanes' parameters could
    // still pass.
    ASSERT_NE(pairLeft.GetTolerance(), pairRight.GetTolerance()) << "the lanes should differ";
    Configure(pairLeft, c.left, rate);
    Configure(monoLeft, c.left, rate);
    Configure(pairRight, c.right, rate);
    Configure(monoRight, c.right, rate);

    // Loud enough to drive the saturator past its step, with a few blocks of odd lengths, and the
    // small ones that run in one chunk or split in two.
    std::vector<double> left = Signal(1, 4400, 3.0);
    std::vector<double> right = Signal(2, 4400, 1.5);
    // An infinity in each lane and a huge finite value must go through the pair kernel and the
    // mono path alike.
    left[100] = std::numeric_limits<double>::infinity();
    right[200] = -std::numeric_limits<double>::infinity();
    left[3000] = 1e300;
    // The mono stages work on copies, so both paths start from the same input.
    std::vector<double> monoL = left, monoR = right;
    std::size_t at = 0;
    // The lengths sum to 4257, so the last 143 of the 4400 samples are never processed and are
    // compared as untouched copies. The 0-length block is included as well.
    for (int n : {512, 0, 1, 7, 16, 17, 33, 64, 127, 333, 1024, 2123}) {
        AnalogStage::ProcessPair(pairLeft, pairRight, left.data() + at, right.data() + at, n);
        monoLeft.Process(monoL.data() + at, n);
        monoRight.Process(monoR.data() + at, n);
        // Peaks are compared after every block, so a kernel that mixes up the lanes' peaks fails
        // at that block rather than only at the end.
        EXPECT_TRUE(SameBits(pairLeft.GetBlockPeak(), monoLeft.GetBlockPeak())) << "block of " << n;
        EXPECT_TRUE(SameBits(pairRight.GetBlockPeak(), monoRight.GetBlockPeak())) << "block of " << n;
        at += static_cast<std::size_t>(n);
    }
    // ASSERT stops at the first differing sample instead of reporting every later one.
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(SameBits(left[i], monoL[i])) << "left sample " << i << ": " << left[i] << " vs " << monoL[i];
        ASSERT_TRUE(SameBits(right[i], monoR[i])) << "right sample " << i << ": " << right[i] << " vs " << monoR[i];
    }
}

// Starts from default Settings and applies one captureless lambda, so each case spells out only
// what differs from the defaults.
Settings With(void (*change)(Settings&))
{
    Settings s;
    change(s);
    return s;
}

// Each name must be unique and usable in a test name, because the instantiation below turns it
// into the test's suffix.
const PairCase cases[] = {
    {"Defaults", {}, {}},
    {"DifferentGainAndHeadroom", With([](Settings& s) { s.gain = 2.5; }), With([](Settings& s) {
         s.headroom = 3.0;
         s.hissLevel = 1e-3;
     })},
    {"NoHiss", With([](Settings& s) { s.hiss = false; }), With([](Settings& s) {
         s.hiss = false;
         s.gain = 0.3;
     })},
    {"Tone", With([](Settings& s) { s.colour = 0.7; }), With([](Settings& s) { s.colour = 0.2; })},
    {"Bypassed", With([](Settings& s) { s.bypass = true; }), With([](Settings& s) {
         s.bypass = true;
         s.colour = 1;
     })},
    {"BypassedQuiet", With([](Settings& s) {
         s.bypass = true;
         s.hiss = false;
     }),
     With([](Settings& s) {
         s.bypass = true;
         s.hiss = false;
     })},
    // Different passes or another model: each channel on its own.
    {"OnlyOneBypassed", With([](Settings& s) { s.bypass = true; }), {}},
    {"OnlyOneWithTone", {}, With([](Settings& s) { s.colour = 0.5; })},
    {"OtherModel", With([](Settings& s) { s.model = AnalogStage::ModelTube; }), {}},
    {"BothShelvedClipper", With([](Settings& s) { s.model = AnalogStage::ModelShelvedClipper; }),
     With([](Settings& s) { s.model = AnalogStage::ModelShelvedClipper; })},
};

// The generator yields names such as
// Settings/AnalogStagePairTest.EqualsTwoMonoStagesBitForBit/Tone.
INSTANTIATE_TEST_SUITE_P(Settings, AnalogStagePairTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalogStagePair, OneBufferForBothChannelsRunsThemOneAfterTheOther)
{
    // Both stages of the pair draw from the same seed in the same order as the two mono stages, so
    // monoLeft matches pairLeft's tolerance and monoRight matches pairRight's.
    std::srand(5);
    AnalogStage pairLeft;
    AnalogStage pairRight;
    std::srand(5);
    AnalogStage monoLeft;
    AnalogStage monoRight;
    for (AnalogStage* s : {&pairLeft, &pairRight, &monoLeft, &monoRight})
        Configure(*s, {}, 48000);
    std::vector<double> shared = Signal(3, 600, 2.0);
    std::vector<double> expected = shared;
    // Overlapping by all but a few samples, then the very same buffer.
    AnalogStage::ProcessPair(pairLeft, pairRight, shared.data(), shared.data() + 3, 500);
    monoLeft.Process(expected.data(), 500);
    monoRight.Process(expected.data() + 3, 500);
    // With the same pointer for both, every sample passes through the left stage and then through
    // the right one.
    AnalogStage::ProcessPair(pairLeft, pairRight, shared.data(), shared.data(), 600);
    monoLeft.Process(expected.data(), 600);
    monoRight.Process(expected.data(), 600);
    for (std::size_t i = 0; i < shared.size(); ++i)
        ASSERT_TRUE(SameBits(shared[i], expected[i])) << "sample " << i;
}

} // namespace
} // namespace brelvo
