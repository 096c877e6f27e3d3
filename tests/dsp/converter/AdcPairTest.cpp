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

std::vector<double> Signal(std::uint32_t seed, int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = 1.8 * (seed / 4294967296.0 - 0.5);
    }
    return x;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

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

void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdcPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(AdcPairTest, EqualsTwoMonoAdcsBitForBit)
{
    const PairCase& c = GetParam();
    adc pairLeft, pairRight, monoLeft, monoRight;
    Configure(pairLeft, c.left);
    Configure(monoLeft, c.left);
    Configure(pairRight, c.right);
    Configure(monoRight, c.right);
    std::vector<double> left = Signal(1, 3000), right = Signal(2, 3000);
    std::vector<double> monoL = left, monoR = right;
    std::size_t at = 0;
    for (int n : {512, 0, 1, 9, 1000, 1478}) {
        adc::processPair(pairLeft, pairRight, left.data() + at, right.data() + at, n);
        monoLeft.process(monoL.data() + at, n);
        monoRight.process(monoR.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(SameBits(left, monoL));
    EXPECT_TRUE(SameBits(right, monoR));
}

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

INSTANTIATE_TEST_SUITE_P(Settings, AdcPairTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdcPair, OneBufferForBothChannelsRunsThemOneAfterTheOther)
{
    adc pairLeft, pairRight, monoLeft, monoRight;
    for (adc* a : {&pairLeft, &pairRight, &monoLeft, &monoRight})
        Configure(*a, {});
    std::vector<double> shared = Signal(3, 800);
    std::vector<double> expected = shared;
    adc::processPair(pairLeft, pairRight, shared.data(), shared.data() + 2, 700);
    monoLeft.process(expected.data(), 700);
    monoRight.process(expected.data() + 2, 700);
    adc::processPair(pairLeft, pairRight, shared.data(), shared.data(), 800);
    monoLeft.process(expected.data(), 800);
    monoRight.process(expected.data(), 800);
    EXPECT_TRUE(SameBits(shared, expected));
}

} // namespace
} // namespace brelvo
