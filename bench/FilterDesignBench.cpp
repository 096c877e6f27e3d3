// Costs of the newer filter generation on the audio path: steady filtering, filtering
// during a 1024-sample glide (one set-up per sample), and a band-wide frequency change.

#include "filters/ButterworthDesigns.h"
#include "filters/RBJ.h"
#include "filters/SmoothedFilterDesign.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace Dsp;

// Every benchmark here moves blocks of this many samples, and the filtering ones report items as
// samples, so their rates compare directly.
constexpr int kBlock = 512;

// Builds the same block on every call: a linear congruential step from a fixed seed, whose top 24
// of 32 bits are divided by 2^24 and shifted down by 0.5, so each sample lies in -0.5 up to but
// not including 0.5.
std::vector<double> noiseBlock()
{
    std::vector<double> x(kBlock);
    unsigned state = 12345;
    for (double& v : x) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    }
    return x;
}

template <class Design>
void steady(benchmark::State& state, const ParamSet& params)
{
    SmoothedFilterDesign<Design, 1, DirectFormII> filter(1024);
    // The parameters are assigned once before timing and never touched in the loop, so this
    // measures filtering on unchanging parameters only.
    filter.assignParams(params);
    std::vector<double> x = noiseBlock();
    double* channels[] = {x.data()};
    for (auto _ : state) {
        filter.filterBlock(kBlock, channels);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

// Every block lies inside a glide: the gain (or cutoff) is re-targeted before each one.
template <class Design>
void gliding(benchmark::State& state, const ParamSet& params, int paramId, double low, double high)
{
    // Built and assigned exactly as in steady, so the only difference between a steady run and a
    // gliding run of one design is the re-targeting before each block.
    SmoothedFilterDesign<Design, 1, DirectFormII> filter(1024);
    filter.assignParams(params);
    std::vector<double> x = noiseBlock();
    double* channels[] = {x.data()};
    // Starts false, so the first block re-targets to low, the second to high, the third to low
    // again. For the shelf that is -6, 6, -6, and no block gets the target of the block before it.
    bool up = false;
    for (auto _ : state) {
        filter.setParamById(paramId, up ? high : low);
        up = !up;
        filter.filterBlock(kBlock, channels);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

const ParamSet shelf{48000, 3000, 6, 0.7, 0, 0, 0, 0};
const ParamSet butterworth8{48000, 8, 3000, 0, 0, 0, 0, 0};

void BM_RBJHighShelfSteady(benchmark::State& s)
{
    steady<RBJ::Design::HighShelf>(s, shelf);
}
void BM_ButterworthLowPass8Steady(benchmark::State& s)
{
    steady<Butterworth::Design::LowPass<8>>(s, butterworth8);
}

void BM_RBJHighShelfGliding(benchmark::State& s)
{
    gliding<RBJ::Design::HighShelf>(s, shelf, ParamId::GainDb, -6, 6);
}

void BM_ButterworthLowPass8Gliding(benchmark::State& s)
{
    // Here the parameter re-targeted is the sample rate, switching between 44100 and 48000 every
    // block.
    gliding<Butterworth::Design::LowPass<8>>(s, butterworth8, ParamId::SampleRate, 44100, 48000);
}

void BM_ButterworthLowShelfGainGliding(benchmark::State& s)
{
    // A second-order Butterworth low shelf with a set of its own, gliding its gain between -6 and
    // 6 like the RBJ shelf.
    gliding<Butterworth::Design::LowShelf<2>>(s, {48000, 2, 300, 6, 0, 0, 0, 0}, ParamId::GainDb, -6, 6);
}

// What one frequency change costs a band: all forty main-set designs of its two channels.
void BM_FrequencyChangeOnFortyDesigns(benchmark::State& state)
{
    // Ten designs for each k in each of two channels, 2 x 2 x 10 = 40, each owned through the
    // Filter base so one loop can update them all.
    std::vector<std::unique_ptr<Filter>> designs;
    for (int channel = 0; channel < 2; ++channel) {
        for (int k = 0; k < 2; ++k) {
            designs.push_back(std::make_unique<SmoothedFilterDesign<RBJ::Design::LowPass, 1, DirectFormII>>(1024));
            designs.push_back(std::make_unique<SmoothedFilterDesign<RBJ::Design::HighPass, 1, DirectFormII>>(1024));
            designs.push_back(std::make_unique<SmoothedFilterDesign<RBJ::Design::BandShelf, 1, DirectFormII>>(1024));
            designs.push_back(std::make_unique<SmoothedFilterDesign<RBJ::Design::HighShelf, 1, DirectFormII>>(1024));
            designs.push_back(std::make_unique<SmoothedFilterDesign<RBJ::Design::LowShelf, 1, DirectFormII>>(1024));
            designs.push_back(
                std::make_unique<SmoothedFilterDesign<Butterworth::Design::LowPass<8>, 1, DirectFormII>>(1024));
            designs.push_back(
                std::make_unique<SmoothedFilterDesign<Butterworth::Design::HighPass<4>, 1, DirectFormII>>(1024));
            designs.push_back(
                std::make_unique<SmoothedFilterDesign<Butterworth::Design::LowShelf<2>, 1, DirectFormII>>(1024));
            designs.push_back(
                std::make_unique<SmoothedFilterDesign<Butterworth::Design::HighPass<2>, 1, DirectFormII>>(1024));
            designs.push_back(std::make_unique<SmoothedFilterDesign<RBJ::Design::AllPass, 1, DirectFormII>>(1024));
        }
    }
    // Every design starts from its own defaults, so during timing only the frequency changes.
    for (auto& d : designs)
        d->assignParams(d->collectDefaultParams());
    double frequency = 1000;
    for (auto _ : state) {
        // Steps 1000, 1001, up to 5000, 5001, then back to 1000, so every iteration sets a
        // frequency different from the previous one.
        frequency = frequency > 5000 ? 1000 : frequency + 1;
        for (auto& d : designs)
            d->setParamById(ParamId::Frequency, frequency);
    }
    // Items are designs updated, 40 per iteration, so the rate reads as designs per second.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(designs.size()));
}

} // namespace

BENCHMARK(BM_RBJHighShelfSteady);
BENCHMARK(BM_ButterworthLowPass8Steady);
BENCHMARK(BM_RBJHighShelfGliding);
BENCHMARK(BM_ButterworthLowPass8Gliding);
BENCHMARK(BM_ButterworthLowShelfGainGliding);
BENCHMARK(BM_FrequencyChangeOnFortyDesigns);
