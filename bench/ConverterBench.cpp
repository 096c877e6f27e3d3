// Per-block cost of the converter models and the analog stage (512 samples per block).
#include "dsp/analog/AnalogStage.h"
#include "dsp/converter/Adc.h"
#include "dsp/converter/Dac.h"
#include "dsp/converter/Quantiser.h"
#include "dsp/converter/Resampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int blockSize = 512;

std::vector<double> Signal(int n = blockSize)
{
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = 0.7 * std::sin(0.031 * i);
    return x;
}

// The plug-in's defaults: 48 kHz at 4x oversampling, so one host block of 512 frames is 2048
// samples per channel; 16 bits, dither at -90 dB, 44.1 kHz target with cubic interpolation.
constexpr int kDefaultRate = 192000;
constexpr int kDefaultBlock = 4 * blockSize;
constexpr int kDefaultBits = 16;
constexpr double kDefaultNoise = 3.162277660169027e-05;

// The quantiser alone on one channel's block at the default depth.
void BM_QuantiseDefaults(benchmark::State& state)
{
    const std::vector<double> source = Signal(kDefaultBlock);
    std::vector<double> x = source;
    for (auto _ : state) {
        brelvo::Quantise(x.data(), kDefaultBlock, kDefaultBits);
        benchmark::DoNotOptimize(x.data());
        std::copy(source.begin(), source.end(), x.begin());
    }
    state.SetItemsProcessed(state.iterations() * kDefaultBlock);
}
BENCHMARK(BM_QuantiseDefaults);

// The D/A model of one channel at the defaults (quantiser and dither). Argument: samples per call,
// as for BM_AdcPairDefaults.
void BM_DacDefaults(benchmark::State& state)
{
    brelvo::dac d;
    d.setProcessingRate(kDefaultRate);
    d.setBitDepth(kDefaultBits);
    d.setNoiseLevel(kDefaultNoise);
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> source = Signal(kDefaultBlock);
    std::vector<double> x = source;
    for (auto _ : state) {
        for (int at = 0; at + n <= kDefaultBlock; at += n)
            d.process(x.data() + at, n);
        benchmark::DoNotOptimize(x.data());
        std::copy(source.begin(), source.end(), x.begin());
    }
    state.SetItemsProcessed(state.iterations() * kDefaultBlock);
}
BENCHMARK(BM_DacDefaults)->ArgName("call")->Arg(kDefaultBlock)->Arg(512)->Arg(16);

// The A/D models of a stereo pair at the defaults (items: samples per channel). Arguments: 0 the
// whole model, 1 the anti-alias filters alone; samples per call: the oversampler hands the chain
// slices of one host block, so 512 for host blocks of 512 and 16 for blocks of 16 (2048: a whole
// oversampled block of 512 in one call).
void BM_AdcPairDefaults(benchmark::State& state)
{
    brelvo::adc left, right;
    for (brelvo::adc* a : {&left, &right}) {
        a->setBitDepth(kDefaultBits);
        a->setRates(kDefaultRate, 44100);
        a->setInterpolation(brelvo::Resampler::Cubic);
        if (state.range(0) != 0) {
            a->setBitReductionOn(false);
            a->setResampleOn(false);
        }
    }
    const int n = static_cast<int>(state.range(1));
    const std::vector<double> source = Signal(kDefaultBlock);
    std::vector<double> l = source, r = source;
    for (auto _ : state) {
        for (int at = 0; at + n <= kDefaultBlock; at += n)
            brelvo::adc::processPair(left, right, l.data() + at, r.data() + at, n);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        std::copy(source.begin(), source.end(), l.begin());
        std::copy(source.begin(), source.end(), r.begin());
    }
    state.SetItemsProcessed(state.iterations() * kDefaultBlock);
}
BENCHMARK(BM_AdcPairDefaults)->ArgNames({"filterOnly", "call"})->ArgsProduct({{0, 1}, {kDefaultBlock, 512, 16}});

// Argument: interpolation mode; 88.2 kHz chain down to 8 kHz (step 11.025).
void BM_Adc(benchmark::State& state)
{
    brelvo::adc a;
    a.setRates(88200, 8000);
    a.setBitDepth(12);
    a.setInterpolation(static_cast<int>(state.range(0)));
    const std::vector<double> source = Signal();
    std::vector<double> x = source;
    for (auto _ : state) {
        a.process(x.data(), blockSize);
        benchmark::DoNotOptimize(x.data());
        x = source;
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Adc)->DenseRange(0, 3);

void BM_Dac(benchmark::State& state)
{
    brelvo::dac d;
    d.setBitDepth(16);
    d.setNoiseLevel(3e-5);
    std::vector<double> x = Signal();
    for (auto _ : state) {
        d.process(x.data(), blockSize);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Dac);

// Arguments: processing rate and target rate (the plug-in's default 44.1 kHz from 48 kHz
// without and with 4x oversampling); linear interpolation, the plug-in's default.
void BM_Resampler(benchmark::State& state)
{
    brelvo::Resampler r;
    r.setStep(static_cast<double>(state.range(0)) / static_cast<double>(state.range(1)));
    r.setMode(brelvo::Resampler::Linear);
    std::vector<double> x = Signal();
    for (auto _ : state) {
        r.process(x.data(), blockSize);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_Resampler)->Args({48000, 44100})->Args({192000, 44100});

// Argument: model (0 saturator, 1 shelved clipper, 2 tube).
void BM_AnalogStage(benchmark::State& state)
{
    brelvo::AnalogStage s;
    s.SetSampleRate(88200);
    s.SetColour(0.0);
    s.SetModel(static_cast<int>(state.range(0)));
    const std::vector<double> source = Signal();
    std::vector<double> x = source;
    for (auto _ : state) {
        s.Process(x.data(), blockSize);
        benchmark::DoNotOptimize(x.data());
        x = source;
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_AnalogStage)->DenseRange(0, 2);

// A stereo pair of saturator stages side by side (items: samples per channel). Argument: block
// size, as the oversampler hands it (the host's block size).
void BM_AnalogStagePair(benchmark::State& state)
{
    brelvo::AnalogStage left, right;
    for (brelvo::AnalogStage* s : {&left, &right}) {
        s->SetSampleRate(88200);
        s->SetColour(0.0);
    }
    const int block = static_cast<int>(state.range(0));
    const std::vector<double> source = Signal();
    std::vector<double> l = source, r = source;
    for (auto _ : state) {
        for (int offset = 0; offset < blockSize; offset += block)
            brelvo::AnalogStage::ProcessPair(left, right, l.data() + offset, r.data() + offset, block);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        l = source;
        r = source;
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_AnalogStagePair)->Arg(512)->Arg(16)->Arg(4)->Arg(1);

} // namespace
