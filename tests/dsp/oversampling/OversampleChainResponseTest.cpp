// The chain's measured response at 44.1 kHz: the identity round trip, each 2x stage
// on its own, and the alias a cubic non-linearity leaves behind. Figures are printed
// for the record.

#include "dsp/oversampling/OversampleChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace brelvo {

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr std::size_t kSettle = 11025; // 0.25 s: the recursive stages' start-up has died away

// Whole-Hz test tones: every measurement window of one second holds whole periods of
// each of them, so DFT bins at distinct tones do not leak into each other.
const double kPassband[] = {20,   31,    50,    100,   200,   500,   1000,  2000,  5000,
                            8000, 10000, 12500, 15000, 17000, 18000, 19000, 19500, 20000};

double Sine(double frequency, double rate, long sample)
{
    return std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(sample) / rate);
}

std::vector<double> Tone(double frequency, std::size_t frames)
{
    std::vector<double> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = Sine(frequency, kRate, static_cast<long>(i));
    return v;
}

// Runs a mono signal through the chain in host blocks of 512 with `callback`.
std::vector<double> Process(int factorIndex, std::vector<double> signal, OversampleChain::BlockCallback callback)
{
    OversampleChain chain(factorIndex, true, 1, 1);
    chain.Prepare(kBlock);
    for (std::size_t start = 0; start < signal.size(); start += kBlock) {
        double* pointers[] = {signal.data() + start};
        const int frames = static_cast<int>(std::min<std::size_t>(kBlock, signal.size() - start));
        chain.Run(pointers, pointers, frames, 1, 1, callback);
    }
    return signal;
}

void Identity(void*, double* const* in, double* const* out, int frames)
{
    std::copy(in[0], in[0] + frames, out[0]);
}

void Cube(void*, double* const* in, double* const* out, int frames)
{
    for (int i = 0; i < frames; ++i)
        out[0][i] = in[0][i] * in[0][i] * in[0][i];
}

// Amplitude of the DFT bin at `frequency` over one second of x from `start`.
double BinAmplitude(const std::vector<double>& x, std::size_t start, double frequency, double rate)
{
    const auto count = static_cast<std::size_t>(rate);
    double re = 0, im = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        re += x.at(start + i) * std::cos(phase);
        im += x.at(start + i) * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

double Decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

TEST(OversampleChainResponseTest, RoundTripIsFlatWithin0Point2dBFrom20HzTo20kHz)
{
    // At 2x the identity round trip is an all-pass by construction (both stages share
    // their paths crosswise); at 4x the inner stages break that symmetry slightly.
    for (int index : {1, 2}) {
        double worst = 0.0;
        for (double f : kPassband) {
            const std::vector<double> in = Tone(f, kSettle + 44100);
            const std::vector<double> out = Process(index, in, {&Identity, nullptr});
            const double gain = Decibels(BinAmplitude(out, kSettle, f, kRate) / BinAmplitude(in, kSettle, f, kRate));
            EXPECT_LT(std::abs(gain), 0.2) << f << " Hz at " << (1 << index) << "x";
            worst = std::max(worst, std::abs(gain));
        }
        std::printf("%dx round trip, 20 Hz-20 kHz: largest deviation %.2e dB\n", 1 << index, worst);
    }
}

TEST(OversampleChainResponseTest, UpStageKeepsThePassbandAndHoldsItsImages104dBDown)
{
    // The 2x slices hold the tone at f and its image at 44.1 kHz - f; below 0.49 of
    // the host rate the image lies beyond 0.51, in the stop band.
    double worstGain = 0.0, worstImage = 1000.0;
    for (double f : kPassband) {
        std::vector<double> up;
        auto record = [&](double* const* in, double* const* out, int frames) {
            up.insert(up.end(), in[0], in[0] + frames);
            std::copy(in[0], in[0] + frames, out[0]);
        };
        Process(1, Tone(f, kSettle + 44100), record);
        const double tone = BinAmplitude(up, 2 * kSettle, f, 2 * kRate);
        const double image = BinAmplitude(up, 2 * kSettle, kRate - f, 2 * kRate);
        EXPECT_LT(std::abs(Decibels(tone)), 0.2) << f << " Hz";
        EXPECT_GE(-Decibels(image / tone), 104.0) << f << " Hz: image at " << kRate - f << " Hz";
        worstGain = std::max(worstGain, std::abs(Decibels(tone)));
        worstImage = std::min(worstImage, -Decibels(image / tone));
    }
    std::printf("2x up stage, 20 Hz-20 kHz: gain within %.2e dB, images at least %.1f dB down\n", worstGain,
                worstImage);
}

TEST(OversampleChainResponseTest, DownStageKeepsThePassbandAndRejectsAbove0Point51By104dB)
{
    // A tone the 2x callback makes at f comes out at f below half the host rate and
    // folds to 44.1 kHz - f above it.
    std::vector<double> frequencies(std::begin(kPassband), std::end(kPassband));
    for (double f = 22491; f < kRate; f += 1000) // 0.51 x 44.1 kHz upwards
        frequencies.push_back(f);

    double worstGain = 0.0, worstRejection = 1000.0;
    for (double f : frequencies) {
        long sample = 0;
        auto tone = [&](double* const*, double* const* out, int frames) {
            for (int i = 0; i < frames; ++i)
                out[0][i] = Sine(f, 2 * kRate, sample++);
        };
        const std::vector<double> out = Process(1, std::vector<double>(kSettle + 44100, 0.0), tone);
        if (f < kRate / 2) {
            const double gain = Decibels(BinAmplitude(out, kSettle, f, kRate));
            EXPECT_LT(std::abs(gain), 0.2) << f << " Hz";
            worstGain = std::max(worstGain, std::abs(gain));
        } else {
            const double rejection = -Decibels(BinAmplitude(out, kSettle, kRate - f, kRate));
            EXPECT_GE(rejection, 104.0) << f << " Hz";
            worstRejection = std::min(worstRejection, rejection);
        }
    }
    std::printf("2x down stage: 20 Hz-20 kHz within %.2e dB, 0.51-1 x 44.1 kHz at least %.1f dB down\n", worstGain,
                worstRejection);
}

// How far below the 9 kHz fundamental the 17.1 kHz alias of the cube's 27 kHz third
// harmonic stays, in dB. One second at 44.1 kHz holds whole periods of both (and of
// every multiple of 9 kHz folded back).
double CubedAliasRejection(int factorIndex)
{
    const std::vector<double> out = Process(factorIndex, Tone(9000.0, 2 * kSettle + 44100), {&Cube, nullptr});
    const double fundamental = BinAmplitude(out, 2 * kSettle, 9000.0, kRate);
    const double alias = BinAmplitude(out, 2 * kSettle, 17100.0, kRate);
    EXPECT_NEAR(fundamental, 0.75, 0.01) << "sin^3 = 3/4 sin x - 1/4 sin 3x";
    return Decibels(fundamental / alias);
}

TEST(OversampleChainResponseTest, CubedSineLeavesItsAliasFarBelowTheFundamental)
{
    // Without oversampling the whole third harmonic folds over: 1/4 against 3/4.
    EXPECT_NEAR(CubedAliasRejection(0), 20.0 * std::log10(3.0), 1e-6) << "the measurement itself";

    struct Row {
        int factorIndex;
        double atLeastDb; // 2x: the requirement; 4x: the measured 106 dB less 3 dB
    };
    for (const Row& row : {Row{1, 90.0}, Row{2, 103.0}}) {
        const double rejection = CubedAliasRejection(row.factorIndex);
        std::printf("%dx: 9 kHz cubed, 17.1 kHz alias %.1f dB below the fundamental\n", 1 << row.factorIndex,
                    rejection);
        EXPECT_GE(rejection, row.atLeastDb) << (1 << row.factorIndex) << "x";
    }
}

} // namespace

} // namespace brelvo
