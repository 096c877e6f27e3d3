// Costs of a FilterBand: set-up changes (a frequency change re-designs the 40 main designs, a
// sample-rate change all 120), steady filtering of the emphasis shelf, and a frequency automated
// every host block (48 kHz, 512 frames, run at 4x as four 512-frame slices).
#include "dsp/band/FilterBand.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using brelvo::FilterBand;

constexpr int kFrames = 512;

void SetUpShelf(FilterBand& band, int rate)
{
    band.SetSampleRate(rate);
    band.SetType(13);
    band.SetSlope(0.7);
    band.SetFrequency(3500);
    band.SetGain(6);
}

struct Block {
    Block()
    {
        for (int i = 0; i < kFrames; ++i) {
            left[i] = 0.5 * std::sin(0.031 * i);
            right[i] = 0.5 * std::sin(0.017 * i + 1);
        }
    }
    std::vector<double> left = std::vector<double>(kFrames);
    std::vector<double> right = std::vector<double>(kFrames);
    double* ch[2] = {left.data(), right.data()};
};

// Before the audio thread runs, a set-up re-designs at once on the calling thread.
void BM_FrequencyChange(benchmark::State& state)
{
    FilterBand band;
    SetUpShelf(band, 192000);
    int i = 0;
    for (auto _ : state)
        band.SetFrequency(1000 + (++i % 2) * 5000);
    state.SetItemsProcessed(state.iterations() * 40);
    state.SetLabel("items = designs");
}
BENCHMARK(BM_FrequencyChange);

void BM_GainChange(benchmark::State& state)
{
    FilterBand band;
    SetUpShelf(band, 192000);
    int i = 0;
    for (auto _ : state)
        band.SetGain((++i % 2) ? 6.0 : -6.0);
    state.SetItemsProcessed(state.iterations() * 10);
    state.SetLabel("items = designs");
}
BENCHMARK(BM_GainChange);

void BM_SampleRateChange(benchmark::State& state)
{
    FilterBand band;
    SetUpShelf(band, 192000);
    int i = 0;
    for (auto _ : state)
        band.SetSampleRate((++i % 2) ? 96000 : 192000);
    state.SetItemsProcessed(state.iterations() * 120);
    state.SetLabel("items = designs");
}
BENCHMARK(BM_SampleRateChange);

// The emphasis shelf once its glide is over: two channels, 512 frames at 192 kHz.
void BM_SteadyShelf(benchmark::State& state)
{
    FilterBand band;
    SetUpShelf(band, 192000);
    Block b;
    band.Process(b.ch, kFrames);
    band.Process(b.ch, kFrames);
    for (auto _ : state) {
        band.Process(b.ch, kFrames);
        benchmark::DoNotOptimize(b.left.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / 192000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SteadyShelf);

// A new frequency every host block: the audio thread applies it (40 re-designs) and the
// shelf glides through the block with one set-up per sample. "realtime" is seconds of audio
// per second of processor time.
void BM_FrequencyAutomation4x(benchmark::State& state)
{
    FilterBand band;
    SetUpShelf(band, 192000);
    Block b;
    band.Process(b.ch, kFrames);
    int i = 0;
    for (auto _ : state) {
        band.SetFrequency(1000 + (++i % 100) * 100);
        for (int slice = 0; slice < 4; ++slice)
            band.Process(b.ch, kFrames);
        benchmark::DoNotOptimize(b.left.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrequencyAutomation4x);

} // namespace
