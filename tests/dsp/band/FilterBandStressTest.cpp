// Set-ups, mode switches and response queries from other threads while bands process, through an
// owner that serialises them with the blocks as the plug-in does: other threads wait for it, the
// audio thread only tries it and runs the block later. Two bands on two audio threads also meet at
// the process-wide band mutex. Fixed counts, no timing; the set-up threads start before the audio
// threads, so early set-ups race the first blocks.
#include "dsp/band/FilterBand.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace brelvo {
namespace {

constexpr int kFrames = 256;
constexpr int kBlocks = 600;

// A band and the lock its owner keeps it under.
struct OwnedBand {
    FilterBand band;
    std::mutex owner;

    // Any thread but the audio thread.
    template <class Work>
    void SetUp(Work work)
    {
        std::lock_guard<std::mutex> lock(owner);
        work(band);
    }
};

// Runs blocks of a stereo tone through the band; false when a sample came out non-finite. A block
// that finds the owner busy is tried again rather than waited for.
bool RunBlocks(OwnedBand& owned, std::atomic<int>& running)
{
    std::array<std::vector<double>, 2> buffers{std::vector<double>(kFrames), std::vector<double>(kFrames)};
    double* ch[2] = {buffers[0].data(), buffers[1].data()};
    bool finite = true;
    for (int block = 0; block < kBlocks; ++block) {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < kFrames; ++i)
                buffers[c][i] = 0.5 * std::sin(0.07 * (block * kFrames + i) + c);
        }
        std::unique_lock<std::mutex> lock(owned.owner, std::try_to_lock);
        if (!lock.owns_lock()) {
            --block;
            continue;
        }
        owned.band.Process(ch, kFrames);
        lock.unlock();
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
    std::array<OwnedBand, 2> bands;
    for (OwnedBand& owned : bands) {
        owned.band.SetResponseEnabled(true);
        owned.band.SetType(13);
    }
    std::atomic<int> running{2};

    std::thread values([&] {
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            bands[i % 2].SetUp([&](FilterBand& band) {
                band.SetFrequency(500 + (i * 731) % 14000);
                band.SetGain(-15 + (i * 7) % 31);
                band.SetSlope(0.3 + 0.1 * (i % 8));
            });
        }
    });
    std::thread kinds([&] {
        const int kinds[] = {13, 2, 10, 17, 0, 11, 15, 14};
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            bands[(i + 1) % 2].SetUp([&](FilterBand& band) {
                band.SetType(kinds[i % 8]);
                if (i % 16 == 0)
                    band.SetSampleRate(i % 32 == 0 ? 48000 : 96000);
                band.SetChannels(1 + i % 2);
                band.SetEnvelopeTime(50.0 + i % 200);
            });
        }
    });
    std::thread modes([&] {
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            bands[i % 2].SetUp([&](FilterBand& band) {
                band.SetDriftMode(i % 3 == 0);
                band.SetDynamicGainMode(i % 5 == 0);
                band.SetComplementMode(i % 7 == 0);
            });
            // Single settings: any thread, no owner needed.
            FilterBand& band = bands[i % 2].band;
            band.SetMidSideMode(i % 3);
            band.SetSaturation(i % 2 == 0);
            band.SetSaturationDrive(1.0 + i % 3);
            band.SetBypass(i % 11 == 0);
        }
    });
    std::thread ui([&] {
        double sink = 0;
        for (int i = 0; running.load() > 0 || i < 50; ++i) {
            bands[i % 2].SetUp([&](FilterBand& band) { sink += band.GetMagnitude(100.0 + i % 10000, i % 2 == 0); });
            const FilterBand& band = bands[i % 2].band;
            sink += band.GetGain() + band.GetSlope();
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
    for (OwnedBand& owned : bands) {
        FilterBand& band = owned.band;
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
