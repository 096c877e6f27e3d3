// The stereo adc against two mono ones: every sample bit for bit.
#include "dsp/converter/Adc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace brelvo {
namespace {

struct Settings {
    int hostRate = 96000;
    int targetRate = 44100;
    int bits = 16;
    bool antiAlias = true;
    bool bitReduction = true;
    bool resample = true;
    bool noise = false;
};

// Applies one Settings to a converter; noise level 1e-4 and interpolation 3 are the same for every
// converter here, so only the Settings fields can make two channels differ. The pair and its mono
// references get identical calls, so any difference in output comes from processPair itself.
void Configure(adc& a, const Settings& k)
{
    a.setRates(k.hostRate, k.targetRate);
    a.setBitDepth(k.bits);
    a.setNoiseLevel(1e-4);
    a.setNoiseOn(k.noise);
    a.setInterpolation(3);
    a.setAntiAliasOn(k.antiAlias);
    a.setBitReductionOn(k.bitReduction);
    a.setResampleOn(k.resample);
}

// Gives the same input on every run: seed / 2^32 lies in [0, 1), so each sample falls in [-0.9,
// 0.9), and different seeds give the two channels different content.
std::vector<double> Signal(std::uint32_t seed, int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (auto& v : x) {
        // Unsigned arithmetic wraps modulo 2^32, and the generator relies on that.
        seed = seed * 1664525u + 1013904223u;
        v = 1.8 * (seed / 4294967296.0 - 0.5);
    }
    return x;
}

// memcmp compares raw bytes, which is stricter than ==: for example -0.0 and 0.0 count as
// different. The size check runs first, so memcmp never reads past the shorter vector.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Starts from the default Settings and lets a captureless lambda, converted to a function pointer,
// change only the fields a case needs.
Settings With(void (*change)(Settings&))
{
    Settings s;
    change(s);
    return s;
}

struct PairCase {
    const char* name;
    Settings left;
    Settings right;
};

// gtest uses this overload to print the parameter in failure messages, so a failure shows the case
// name instead of the struct's bytes.
void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdcPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(AdcPairTest, EqualsTwoMonoAdcsBitForBit)
{
    const PairCase& c = GetParam();
    // The pair under test and two mono references, each configured the same as its channel.
    adc pairLeft, pairRight, monoLeft, monoRight;
    Configure(pairLeft, c.left);
    Configure(monoLeft, c.left);
    Configure(pairRight, c.right);
    Configure(monoRight, c.right);
    std::vector<double> left = Signal(1, 3000), right = Signal(2, 3000);
    std::vector<double> monoL = left, monoR = right;
    std::size_t at = 0;
    // The sizes add up to 3000, the signal length. They include an empty block, a single sample
    // and ragged sizes, so state has to carry across calls of every length.
    for (int n : {512, 0, 1, 9, 1000, 1478}) {
        adc::processPair(pairLeft, pairRight, left.data() + at, right.data() + at, n);
        monoLeft.process(monoL.data() + at, n);
        monoRight.process(monoR.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(SameBits(left, monoL));
    EXPECT_TRUE(SameBits(right, monoR));
}

// Both channels at the defaults; different rates, depths and noise on each side; anti-alias alone;
// one side without anti-alias; and one side whose filter is left out.
const PairCase cases[] = {
    {"Defaults", {}, {}},
    {"DifferentRatesAndDepths", With([](Settings& s) { s.targetRate = 22000; }), With([](Settings& s) {
         s.hostRate = 192000;
         s.bits = 8;
         s.noise = true;
     })},
    {"OnlyAntiAlias", With([](Settings& s) { s.bitReduction = s.resample = false; }),
     With([](Settings& s) { s.bitReduction = s.resample = false; })},
    {"OneWithoutAntiAlias", With([](Settings& s) { s.antiAlias = false; }), {}},
    // A cut-off at or past half the rate leaves that filter out.
    {"OneFilterUnusable", {}, With([](Settings& s) {
         s.hostRate = 44100;
         s.targetRate = 48000;
     })},
};

// The name lambda suffixes each instance with its case name, for example .../Defaults.
INSTANTIATE_TEST_SUITE_P(Settings, AdcPairTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Host blocks of 16 frames at 4x (64 samples) with set-ups between them: the pair keeps its filters'
// coefficients side by side from call to call and must take the new ones after each set-up.
TEST(AdcPair, NewCutoffsReachTheFiltersSideBySide)
{
    // A set-up run before the block with that index, applied to the pair and then to the mono
    // references with the same calls.
    struct Event {
        int block;
        void (*apply)(adc& left, adc& right);
    };
    const Event events[] = {
        {3, [](adc& l, adc&) { l.setRates(96000, 22050); }},       // the left fades to a new filter
        {9, [](adc&, adc& r) { r.setRates(96000, 32000); }},       // then the right
        {15, [](adc& l, adc& r) { l.setRates(96000, 11025); r.setRates(96000, 11025); }},
        {16, [](adc& l, adc&) { l.reset(); }},                     // the waiting cut-off designed at once
        {20, [](adc& l, adc& r) { l.setRates(44100, 48000); r.setRates(96000, 8000); }}, // left unusable
        {26, [](adc& l, adc&) { l.setRates(96000, 44100); }},      // and usable again
    };
    adc pairLeft, pairRight, monoLeft, monoRight;
    Configure(pairLeft, {});
    Configure(monoLeft, {});
    // Only the right channel starts at 35000, so the two channels begin with different cut-offs.
    Configure(pairRight, With([](Settings& s) { s.targetRate = 35000; }));
    Configure(monoRight, With([](Settings& s) { s.targetRate = 35000; }));
    constexpr int kBlock = 64;
    constexpr int kBlocks = 40;
    std::vector<double> left = Signal(4, kBlock * kBlocks), right = Signal(5, kBlock * kBlocks);
    std::vector<double> monoL = left, monoR = right;
    // Events for block b are applied before block b is processed, so every set-up takes effect at
    // a block boundary and the pair and mono paths see it at the same sample.
    for (int b = 0; b < kBlocks; ++b) {
        for (const Event& e : events) {
            if (e.block == b) {
                e.apply(pairLeft, pairRight);
                e.apply(monoLeft, monoRight);
            }
        }
        const std::size_t at = static_cast<std::size_t>(b) * kBlock;
        adc::processPair(pairLeft, pairRight, left.data() + at, right.data() + at, kBlock);
        monoLeft.process(monoL.data() + at, kBlock);
        monoRight.process(monoR.data() + at, kBlock);
    }
    EXPECT_TRUE(SameBits(left, monoL));
    EXPECT_TRUE(SameBits(right, monoR));
}

// One left converter paired with one right converter, then with another of a different cut-off.
TEST(AdcPair, ANewPartnerBringsItsOwnFilter)
{
    // pairLeft runs 256 samples over two calls, each with a different right partner; monoLeft gets
    // the same two 128-sample calls alone.
    adc pairLeft, firstRight, secondRight, monoLeft, monoFirst, monoSecond;
    for (adc* a : {&pairLeft, &firstRight, &monoLeft, &monoFirst})
        Configure(*a, {});
    Configure(secondRight, With([](Settings& s) { s.targetRate = 11025; }));
    Configure(monoSecond, With([](Settings& s) { s.targetRate = 11025; }));
    std::vector<double> left = Signal(6, 256), first = Signal(7, 128), second = Signal(8, 128);
    std::vector<double> monoL = left, monoF = first, monoS = second;
    adc::processPair(pairLeft, firstRight, left.data(), first.data(), 128);
    // The second partner has never run and has a lower cut-off, so the pair must use that
    // partner's own filter and not keep the first one.
    adc::processPair(pairLeft, secondRight, left.data() + 128, second.data(), 128);
    monoLeft.process(monoL.data(), 128);
    monoLeft.process(monoL.data() + 128, 128);
    monoFirst.process(monoF.data(), 128);
    monoSecond.process(monoS.data(), 128);
    EXPECT_TRUE(SameBits(left, monoL));
    EXPECT_TRUE(SameBits(first, monoF));
    EXPECT_TRUE(SameBits(second, monoS));
}

TEST(AdcPair, OneBufferForBothChannelsRunsThemOneAfterTheOther)
{
    adc pairLeft, pairRight, monoLeft, monoRight;
    for (adc* a : {&pairLeft, &pairRight, &monoLeft, &monoRight})
        Configure(*a, {});
    std::vector<double> shared = Signal(3, 800);
    std::vector<double> expected = shared;
    // The right pointer is two samples past the left, so the channels overlap in 698 samples. The
    // expected result runs the left channel fully and then the right over the same memory.
    adc::processPair(pairLeft, pairRight, shared.data(), shared.data() + 2, 700);
    monoLeft.process(expected.data(), 700);
    monoRight.process(expected.data() + 2, 700);
    // Identical pointers: the right channel processes the left channel's output.
    adc::processPair(pairLeft, pairRight, shared.data(), shared.data(), 800);
    monoLeft.process(expected.data(), 800);
    monoRight.process(expected.data(), 800);
    EXPECT_TRUE(SameBits(shared, expected));
}

} // namespace
} // namespace brelvo
