// ProcessBlock of the whole plug-in: stereo 48 kHz blocks of 512 with the default settings, reported
// as real-time factor (seconds of audio per second of CPU), and the cost of silence after noise, where
// filter memories decay into denormal numbers unless the chain flushes them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/HostProfile.h"
#include "plugin/BrelvoZilk.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Rig {
    explicit Rig(int oversamplingChoice, bool quiet) : host(plugin, brelvo::HostFormat::Vst3)
    {
        host.Initialise();
        host.SetChannelConnections(2, 2);
        host.SetSampleRateAndBlockSize(kRate, kBlock);
        const brelvo::Param& os = plugin.GetParam(brelvo::kOversampling);
        host.SetParamFromHost(brelvo::kOversampling, os.ToNormalised(oversamplingChoice));
        if (quiet) {
            // Nothing that adds noise of its own: the chain's memories are left to decay.
            for (int index : {brelvo::kInputHiss, brelvo::kOutputHiss, brelvo::kDacBitReductionEnabled})
                host.SetParamFromHost(index, 0.0);
        }
        host.SetProcessing(true);
    }

    void Run(const std::vector<double>& source)
    {
        left = source;
        right = source;
        double* channels[] = {left.data(), right.data()};
        host.ProcessBlock(channels, channels, kBlock);
    }

    brelvo::BrelvoZilk plugin{{}};
    brelvo::HostProfile host;
    std::vector<double> left, right;
};

std::vector<double> Music()
{
    std::vector<double> x(kBlock);
    std::uint32_t seed = 1;
    for (int i = 0; i < kBlock; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.25 * std::sin(2 * M_PI * 440.0 * i / kRate) + 0.05 * (seed / 4294967296.0 - 0.5);
    }
    return x;
}

std::vector<double> Noise()
{
    std::vector<double> x(kBlock);
    std::uint32_t seed = 7;
    for (double& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = 1.6 * (seed / 4294967296.0 - 0.5);
    }
    return x;
}

// Argument: "Oversampling" 0 None, 1 2X, 2 4X.
void BM_ProcessBlock(benchmark::State& state)
{
    Rig rig(static_cast<int>(state.range(0)), false);
    const std::vector<double> music = Music();
    for (auto _ : state) {
        rig.Run(music);
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.counters["realtime"] = benchmark::Counter(state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessBlock)->ArgName("oversampling")->DenseRange(0, 2);

// Arguments: "Oversampling" as above; 0 the default settings, 1 quiet (no hiss, no dither).
// Each iteration: one block of loud noise, then ten seconds of silence, of which only the silence is timed.
void BM_SilenceAfterNoise(benchmark::State& state)
{
    Rig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
    const std::vector<double> noise = Noise();
    const std::vector<double> silence(kBlock, 0.0);
    constexpr int kSilentBlocks = static_cast<int>(10 * kRate / kBlock);
    for (auto _ : state) {
        state.PauseTiming();
        rig.Run(noise);
        state.ResumeTiming();
        for (int b = 0; b < kSilentBlocks; ++b)
            rig.Run(silence);
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(state.iterations() * kSilentBlocks * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SilenceAfterNoise)
    ->ArgNames({"oversampling", "quiet"})
    ->ArgsProduct({{0, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
