// Oversample chain round trips with an identity callback: stereo host blocks of 512
// frames. The "frame" counter is the time per host frame.

#include "dsp/oversampling/OversampleChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kChannels = 2;
constexpr int kBlock = 512;

// Copies each of the kChannels inputs straight to its output, so the timing is the chain's own up-
// and down-sampling; the first argument is ignored.
void Identity(void*, double* const* in, double* const* out, int frames)
{
    for (int c = 0; c < kChannels; ++c)
        std::copy(in[c], in[c] + frames, out[c]);
}

void RoundTrip(benchmark::State& state)
{
    const int factorIndex = static_cast<int>(state.range(0));
    brelvo::OversampleChain chain(factorIndex, true, kChannels, kChannels);
    // Prepare is given the block size before any Run.
    chain.Prepare(kBlock);

    std::vector<double> left(kBlock), right(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        left[i] = 0.5 * std::sin(0.05 * i);
        right[i] = 0.5 * std::cos(0.03 * i);
    }
    double* channels[] = {left.data(), right.data()};

    for (auto _ : state) {
        // In and out are the same arrays, so each iteration's output becomes the next one's input.
        chain.Run(channels, channels, kBlock, kChannels, kChannels, {&Identity, nullptr});
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // kIsRate | kInvert turns frames per second into seconds per host frame.
    state.counters["frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(RoundTrip)->ArgName("factorIndex")->Arg(1)->Arg(2);
