// End to end through the plug-in: the level and the noise-and-distortion floor of a sine through the
// default settings, and finite output for every combination of the list parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "PluginRig.h"
#include "dsp/analog/Saturator.h"
#include "plugin/ParamMath.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

// Fundamental amplitude of a sine of amplitude a through one default stage: scaled down by the
// make-up gain (18 dB of headroom), saturated, scaled up again.
double StageOutputAmplitude(double a)
{
    const double makeUp = DbToFactor(18.0);
    constexpr int kSteps = 4096;
    double sum = 0;
    for (int k = 0; k < kSteps; ++k) {
        const double phase = 2 * M_PI * (k + 0.5) / kSteps;
        sum += makeUp * Saturate(a * std::sin(phase) / makeUp) * std::sin(phase);
    }
    return 2 * sum / kSteps;
}

struct SineFit {
    double amplitude;
    double residualRms;
};

// Least-squares fit of a sine of frequency hz (with an offset); the residual is noise and distortion.
SineFit FitSine(const std::vector<double>& x, std::size_t from, double hz, double rate)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, n = 0, sx = 0, s1 = 0, c1 = 0;
    for (std::size_t i = from; i < x.size(); ++i) {
        const double s = std::sin(2 * M_PI * hz * double(i) / rate), c = std::cos(2 * M_PI * hz * double(i) / rate);
        ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c, n += 1, sx += x[i], s1 += s, c1 += c;
    }
    // Whole periods make the offset and the cross terms vanish; solve the 2x2 system for the rest.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    const double offset = (sx - a * s1 - b * c1) / n;
    double residual = 0;
    for (std::size_t i = from; i < x.size(); ++i) {
        const double fit =
            a * std::sin(2 * M_PI * hz * double(i) / rate) + b * std::cos(2 * M_PI * hz * double(i) / rate);
        residual += std::pow(x[i] - fit - offset, 2);
    }
    return {std::hypot(a, b), std::sqrt(residual / n)};
}

TEST(SignalLevel, A1kHzSineThroughTheDefaultsComesOutAtThePredictedLevel)
{
    constexpr double kRate = 48000, kAmplitude = 0.25; // -12 dBFS
    PluginRig rig({.sampleRate = kRate});
    std::vector<double> left = test::Sine(188 * 512, 1000, kRate, kAmplitude), right = left;
    for (std::size_t start = 0; start < left.size(); start += 512) {
        double* channels[] = {left.data() + start, right.data() + start};
        rig.host.ProcessBlock(channels, channels, 512);
    }
    // The first half second lets the DC blockers settle; what is left is a whole number of periods.
    const SineFit fit = FitSine(left, 24064, 1000, kRate);
    const double predicted = StageOutputAmplitude(StageOutputAmplitude(kAmplitude));
    const double levelDb = FactorToDb(fit.amplitude / kAmplitude);
    const double floorDb = FactorToDb(fit.residualRms / (fit.amplitude / std::sqrt(2.0)));
    std::printf("1 kHz at -12 dBFS, 48 kHz, defaults (4x): gain %.3f dB (predicted %.3f dB), "
                "noise and distortion %.1f dB below the sine, %.1f dBFS rms\n",
                levelDb, FactorToDb(predicted / kAmplitude), floorDb, FactorToDb(fit.residualRms));
    EXPECT_NEAR(fit.amplitude, predicted, predicted * (DbToFactor(0.5) - 1)) << "within 0.5 dB";
    EXPECT_LT(floorDb, -40.0) << "16-bit converters and a 44.1 kHz resampler leave the sine clean";

    // Silence: what is left is the hiss and the dither.
    std::vector<double> silentLeft(96 * 512, 0.0), silentRight = silentLeft;
    for (std::size_t start = 0; start < silentLeft.size(); start += 512) {
        double* channels[] = {silentLeft.data() + start, silentRight.data() + start};
        rig.host.ProcessBlock(channels, channels, 512);
    }
    double sum = 0;
    for (std::size_t i = 24064; i < silentLeft.size(); ++i)
        sum += silentLeft[i] * silentLeft[i];
    const double silenceDb = FactorToDb(std::sqrt(sum / double(silentLeft.size() - 24064)));
    std::printf("noise floor with silence in: %.1f dBFS rms\n", silenceDb);
    EXPECT_LT(silenceDb, -80.0);
    EXPECT_GT(silenceDb, -120.0) << "hiss and dither are on by default";
}

TEST(SignalLevel, EveryCombinationOfTheListParametersGivesFiniteOutput)
{
    for (const double rate : {8000.0, 44100.0, 384000.0}) {
        PluginRig rig({.sampleRate = rate, .blockSize = 128});
        const std::vector<double> sine = test::Sine(128, 997, rate, 0.9);
        long combinations = 0;
        for (int oversampling = 0; oversampling < 4; ++oversampling) {
            rig.Set(kOversampling, oversampling);
            for (int freq = 0; freq < 7; ++freq) {
                rig.Set(kAdcResampleFreq, freq);
                for (int interpolation = 0; interpolation < 4; ++interpolation) {
                    rig.Set(kAdcResampleInterpolation, interpolation);
                    for (int adcBits = 0; adcBits < 8; ++adcBits) {
                        rig.Set(kAdcBitDepth, adcBits);
                        for (int dacBits = 0; dacBits < 8; ++dacBits, ++combinations) {
                            rig.Set(kDacBitDepth, dacBits);
                            std::vector<std::vector<double>> block{sine, sine};
                            rig.Process(block);
                            for (const auto& channel : block)
                                for (double v : channel)
                                    ASSERT_TRUE(std::isfinite(v))
                                        << rate << " Hz, oversampling " << oversampling << ", freq " << freq
                                        << ", interpolation " << interpolation << ", bits " << adcBits << "/"
                                        << dacBits;
                        }
                    }
                }
            }
        }
        EXPECT_EQ(combinations, 4 * 7 * 4 * 8 * 8);
    }
}

} // namespace
} // namespace brelvo
