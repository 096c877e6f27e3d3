// Throughput of the older filter generation on the paths the plug-in runs (one channel)
// and on the two-channel SIMD path.

#include <benchmark/benchmark.h>

#include <vector>

#include "filters/old/BiquadShelf.h"
#include "filters/old/ButterLowPass.h"
#include "filters/old/CpuFeatures.h"

namespace {

// Fills n samples from a linear congruential generator seeded with 1, so every run sees the same
// input; dividing by 2^32 and subtracting 0.5 puts each sample in [-0.5, 0.5).
std::vector<double> signal(std::size_t n)
{
    std::vector<double> v(n);
    unsigned seed = 1;
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<double>(seed) / 4294967296.0 - 0.5;
    }
    return v;
}

template <int Channels>
void butterLowPass(benchmark::State& state, bool sse3)
{
    const auto saved = DspOld::cpuFeatures.sse3;
    // When sse3 is true the detected flag is kept as it is, so on a CPU without the feature the
    // Sse3 case also runs the general path; the saved value is restored after the loop so later
    // benchmarks see the detected flag.
    DspOld::cpuFeatures.sse3 = sse3 ? saved : 0;
    DspOld::ButterLowPass<6, Channels> filter;
    DspOld::FilterSpec spec;
    spec.order = 6;
    spec.sampleRate = 1.0;
    spec.cutoffFrequency = 0.2;
    filter.setup(spec);
    const auto frames = static_cast<std::size_t>(state.range(0));
    // Holds frames * Channels samples, so a 512-frame stereo run filters 1024 values.
    std::vector<double> buffer = signal(frames * Channels);
    for (auto _ : state) {
        // Filters in place, so each iteration feeds the previous output back in and the filter
        // state carries over between iterations.
        filter.process(frames, buffer.data(), 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Items are samples summed over channels: with 512 frames, each stereo iteration counts 1024.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames * Channels));
    DspOld::cpuFeatures.sse3 = saved;
}

void BM_ButterLowPass6Mono(benchmark::State& state)
{
    butterLowPass<1>(state, false);
}
void BM_ButterLowPass6StereoGeneral(benchmark::State& state)
{
    butterLowPass<2>(state, false);
}
void BM_ButterLowPass6StereoSse3(benchmark::State& state)
{
    butterLowPass<2>(state, true);
}

void BM_LowShelfMono(benchmark::State& state)
{
    DspOld::BiquadLowShelf<1> shelf;
    shelf.setup(0.01, 10.0, 1.0);
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::vector<double> buffer = signal(frames);
    for (auto _ : state) {
        shelf.process(frames, buffer.data(), 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}

void BM_ButterLowPass6Setup(benchmark::State& state)
{
    DspOld::ButterLowPass<6, 1> filter;
    DspOld::FilterSpec spec;
    spec.order = 6;
    spec.sampleRate = 1.0;
    double cutoff = 0.1;
    for (auto _ : state) {
        spec.cutoffFrequency = cutoff;
        filter.setup(spec);
        // Steps the cutoff by 1e-4 from 0.1 and wraps back once it reaches 0.4, so each setup
        // designs a new cutoff over about 3000 distinct values.
        cutoff = cutoff < 0.4 ? cutoff + 1e-4 : 0.1;
        // Keeps the setup from being dropped as unused work.
        benchmark::DoNotOptimize(filter.stages());
    }
}

} // namespace

BENCHMARK(BM_ButterLowPass6Mono)->Arg(512);
BENCHMARK(BM_ButterLowPass6StereoGeneral)->Arg(512);
BENCHMARK(BM_ButterLowPass6StereoSse3)->Arg(512);
BENCHMARK(BM_LowShelfMono)->Arg(512);
BENCHMARK(BM_ButterLowPass6Setup);
