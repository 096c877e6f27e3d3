// Set-ups, mode switches and response queries from other threads while bands process. Two bands
// on two audio threads also meet at the process-wide band mutex. Fixed counts, no timing; the
// set-up threads start before the audio threads, so early set-ups race the first blocks.
#include "dsp/FilterBand.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace brelvo {
namespace {

constexpr int kFrames = 256;
constexpr int kBlocks = 600;

// Runs blocks of a stereo tone through the band; false when a sample came out non-finite.
bool RunBlocks(FilterBand& band, std::atomic<int>& running)
{
    std::array<std::vector<double>, 2> buffers{std::vector<double>(kFrames), std::vector<double>(kFrames)};
    double* ch[2] = {buffers[0].data(), buffers[1].data()};
    bool finite = true;
    for (int block = 0; block < kBlocks; ++block) {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < kFrames; ++i)
                buffers[c][i] = 0.5 * std::sin(0.07 * (block * kFrames + i) + c);
        }
        band.Process(ch, kFrames);
        for (const auto& b : buffers) {
            for (double v : b)
                finite = finite && std::isfinite(v);
        }
    }
    running.fetch_sub(1);
    return finite;
}

TEST(FilterBandStressTest, SetUpsAndQueriesWhileProcessing)
{
    std::array<FilterBand, 2> bands;
    for (FilterBand& band : bands) {
        band.SetResponseEnabled(true);
        band.SetType(13);
    }
    std::atomic<int> running{2};

    std::thread values([&] {
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            FilterBand& band = bands[i % 2];
            band.SetFrequency(500 + (i * 731) % 14000);
            band.SetGain(-15 + (i * 7) % 31);
            band.SetSlope(0.3 + 0.1 * (i % 8));
        }
    });
    std::thread kinds([&] {
        const int kinds[] = {13, 2, 10, 17, 0, 11, 15, 14};
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            FilterBand& band = bands[(i + 1) % 2];
            band.SetType(kinds[i % 8]);
            if (i % 16 == 0)
                band.SetSampleRate(i % 32 == 0 ? 48000 : 96000);
            band.SetChannels(1 + i % 2);
            band.SetEnvelopeTime(50.0 + i % 200);
        }
    });
    std::thread modes([&] {
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            FilterBand& band = bands[i % 2];
            band.SetDriftMode(i % 3 == 0);
            band.SetDynamicGainMode(i % 5 == 0);
            band.SetComplementMode(i % 7 == 0);
            band.SetMidSideMode(i % 3);
            band.SetSaturation(i % 2 == 0);
            band.SetSaturationDrive(1.0 + i % 3);
            band.SetBypass(i % 11 == 0);
        }
    });
    std::thread ui([&] {
        double sink = 0;
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            const FilterBand& band = bands[i % 2];
            sink += band.GetMagnitude(100.0 + i % 10000, i % 2 == 0) + band.GetGain() + band.GetSlope();
            sink += band.GetType() + band.GetFrequency() + band.IsDriftMode() + band.GetMidSideMode();
        }
        static_cast<void>(sink);
    });

    bool finite[2] = {true, true};
    std::thread audio0([&] { finite[0] = RunBlocks(bands[0], running); });
    std::thread audio1([&] { finite[1] = RunBlocks(bands[1], running); });
    for (std::thread* t : {&audio0, &audio1, &values, &kinds, &modes, &ui})
        t->join();
    EXPECT_TRUE(finite[0]);
    EXPECT_TRUE(finite[1]);

    // Quiet again: the last values reach the designs at the next block.
    for (FilterBand& band : bands) {
        band.SetSampleRate(48000);
        band.SetType(13);
        band.SetSlope(0.7);
        band.SetFrequency(3500);
        band.SetGain(4);
        band.SetDriftMode(false);
        band.SetDynamicGainMode(false);
        band.SetComplementMode(false);
        band.Process(nullptr, 0);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(band.GetDesign(FilterBand::MainSet, 13, c).getParams(), (Dsp::ParamSet{48000, 3500, 4, 0.7}));
        }
    }
}

} // namespace
} // namespace brelvo
