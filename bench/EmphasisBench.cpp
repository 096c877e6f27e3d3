// The whole plug-in with the emphasis bands: stereo 48 kHz blocks of 512 frames at "4X", reported as
// real-time factor (seconds of audio per second of CPU). "Pre Emphasis Frequency" automated every block
// re-designs 40 designs per band and restarts the shelf's glide each time, so the chain never runs on
// settled coefficients.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "framework/HostProfile.h"
#include "plugin/BrelvoZilk.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int k4X = 2;

enum Automation { kNone = 0, kFromHost = 1, kFromPage = 2 };

struct Rig {
    explicit Rig(double preEmphasisGain) : host(plugin, brelvo::HostFormat::Vst3)
    {
        host.Initialise();
        host.SetChannelConnections(2, 2);
        host.SetSampleRateAndBlockSize(kRate, kBlock);
        SetValue(brelvo::kOversampling, k4X);
        SetValue(brelvo::kPreEmphasisGain, preEmphasisGain); // the gain link gives the de-emphasis band -g
        host.SetProcessing(true);
        for (int i = 0; i < kBlock; ++i) {
            music[0][i] = 0.25 * std::sin(2 * M_PI * 440.0 * i / kRate);
            music[1][i] = 0.25 * std::sin(2 * M_PI * 660.0 * i / kRate);
        }
    }

    void SetValue(int index, double value) { host.SetParamFromHost(index, plugin.GetParam(index).ToNormalised(value)); }

    void Run()
    {
        left = music[0];
        right = music[1];
        double* channels[] = {left.data(), right.data()};
        host.ProcessBlock(channels, channels, kBlock);
    }

    brelvo::BrelvoZilk plugin{{}};
    brelvo::HostProfile host;
    std::vector<double> music[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
    std::vector<double> left, right;
};

// Arguments: pre-emphasis gain in dB (0 skips both bands); automation of "Pre Emphasis Frequency"
// before every block: none, from the host (the pre-emphasis band alone) or from the page (the
// frequency link moves the de-emphasis band too).
void BM_EmphasisAt4X(benchmark::State& state)
{
    Rig rig(static_cast<double>(state.range(0)));
    const auto automation = static_cast<Automation>(state.range(1));
    long block = 0;
    for (auto _ : state) {
        // A slow sweep over the range, a new whole frequency every block.
        const double n = 0.5 + 0.5 * std::sin(0.01 * static_cast<double>(block++));
        if (automation == kFromHost) {
            rig.host.SetParamFromHost(brelvo::kPreEmphasisFreq, n);
        } else if (automation == kFromPage) {
            rig.plugin.SetParamFromPlugin(brelvo::kPreEmphasisFreq, n);
        }
        rig.Run();
        benchmark::DoNotOptimize(rig.left.data());
    }
    state.counters["realtime"] = benchmark::Counter(state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EmphasisAt4X)
    ->ArgNames({"gain_dB", "automation"})
    ->Args({0, kNone})
    ->Args({6, kNone})
    ->Args({6, kFromHost})
    ->Args({6, kFromPage});

} // namespace
