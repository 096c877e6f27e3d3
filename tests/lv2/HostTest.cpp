// BrelvoZilk in a real LV2 host (lilv): every rate and block size with controls moving, the
// latency port across oversampling switches, careless hosts.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <xmmintrin.h>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/Param.h"
#include "lv2/HostSession.h"
#include "lv2/LilvHost.h"
#include "lv2/TestSignal.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

// Maximum block length given to every instance, so the 2u * kMaxBlock case below runs blocks of
// 8192 frames, twice the length the plug-in was told to expect.
constexpr int kMaxBlock = 4096;

// A random value for a control: mostly inside its range, sometimes beyond it as a careless host sends.
float RandomValue(std::mt19937& rng, const HostedInstance& inst, int param)
{
    // Ranges come from the bundle's metadata through the parameter's port index.
    const float lo = inst.Minimum(param);
    const float hi = inst.Maximum(param);
    // About one draw in twenty goes out of range: 100 below the minimum or three times the maximum
    // plus one (range 0..1 gives -100 or 4).
    if (rng() % 20 == 0)
        return rng() % 2 == 0 ? lo - 100.0f : hi * 3.0f + 1.0f;
    // uniform_int_distribution includes both ends, so a stepped control can land exactly on hi;
    // the real distribution stays in [lo, hi).
    const Param p(kParamTable[static_cast<std::size_t>(param)]);
    if (p.Stepped())
        return static_cast<float>(std::uniform_int_distribution<int>(int(lo), int(hi))(rng));
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

void MoveControls(std::mt19937& rng, HostedInstance& inst)
{
    // Between 0 and 10 writes per call; a parameter may be drawn twice, and then the later value
    // is the one the cycle sees.
    const int count = static_cast<int>(rng() % 11);
    for (int k = 0; k < count; ++k) {
        const int param = static_cast<int>(rng() % kNumParams);
        inst.SetControl(param, RandomValue(rng, inst, param));
    }
}

struct RateCase {
    const char* uri;
    double rate;
};

class RatesAndBlocks : public testing::TestWithParam<RateCase> {};

TEST_P(RatesAndBlocks, EveryBlockSizeWithMovingControlsGivesOnlyNormalNumbers)
{
    // A host that leaves flush-to-zero off: subnormals would reach the output as they are.
    ASSERT_EQ(_mm_getcsr() & 0x8040u, 0u);
    LilvHost host;
    HostedInstance inst(host, GetParam().uri, GetParam().rate, kMaxBlock);
    // Seeded from rate plus channel count, so each case repeats exactly and differs from the
    // others (48000 stereo seeds 48002).
    std::mt19937 rng(static_cast<unsigned>(GetParam().rate) + static_cast<unsigned>(inst.Channels()));
    for (const std::uint32_t block : {1u, 17u, 64u, 512u, 1000u, 4096u, 2u * kMaxBlock}) {
        // At least 6000 frames and at least three blocks: 8192 gives 24576 frames, 17 gives 6000
        // with a last block of 16.
        const std::size_t frames = std::max<std::size_t>(6000, 3 * block);
        // A fresh Runner per block size, but the same instance, so the plug-in's state carries
        // over from one size to the next.
        Runner run(inst, frames);
        std::size_t sinceMove = 0;
        for (std::size_t offset = 0; offset < frames; offset += block) {
            // Controls move before the first block and then once at least 32 frames have passed:
            // every 32 blocks at size 1, before every block from size 32 up.
            if (sinceMove >= 32 || offset == 0) {
                MoveControls(rng, inst);
                sinceMove = 0;
            }
            // The last block is clamped to what remains; for block 17 over 6000 frames it is 16.
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - offset));
            run.Block(offset, n);
            sinceMove += n;
        }
        for (int c = 0; c < inst.Channels(); ++c) {
            const auto bad = std::find_if(run.out[c].begin(), run.out[c].end(), Unusable);
            // gtest evaluates the streamed message only on failure, so *bad is never read at the
            // end iterator.
            ASSERT_EQ(bad, run.out[c].end()) << "block " << block << " channel " << c << " frame "
                                             << (bad - run.out[c].begin()) << " value " << *bad;
        }
        // Checked after each block size, as 0 or 5, the two values the latency test expects.
        EXPECT_TRUE(inst.Latency() == 0.0f || inst.Latency() == 5.0f) << inst.Latency();
    }
}

INSTANTIATE_TEST_SUITE_P(Lv2, RatesAndBlocks,
                         testing::Values(RateCase{kStereoUri, 44100}, RateCase{kStereoUri, 48000},
                                         RateCase{kStereoUri, 96000}, RateCase{kStereoUri, 192000},
                                         RateCase{kMonoUri, 44100}, RateCase{kMonoUri, 192000}),
                         [](const auto& info) {
                             // Compares pointers, not text; this holds because every case passes
                             // the kMonoUri or kStereoUri constant itself. Names come out as
                             // Stereo48000, Mono192000 and so on.
                             return std::string(info.param.uri == kMonoUri ? "Mono" : "Stereo") +
                                    std::to_string(static_cast<int>(info.param.rate));
                         });

TEST(Latency, FollowsOversamplingFromTheFirstCycleAfterASwitch)
{
    LilvHost host;
    const struct {
        double rate;
        float choice; // "Oversampling": 0 None, 1 2X, 2 4X, 3 Auto
        float latency;
    } steps[] = {
        {44100, 0, 0},  {44100, 1, 5},  {44100, 2, 5},  {44100, 0, 0},  {44100, 1, 5},
        {44100, 2, 5},  {44100, 0, 0},  {44100, 3, 5},                                  // Auto at 44100 Hz is 4x
        {192000, 1, 5}, {192000, 0, 0}, {192000, 2, 5}, {192000, 0, 0}, {192000, 3, 0}, // Auto above 96000 Hz is none
    };
    // Rate 0 matches no step, so the first step always builds an instance.
    double rate = 0;
    std::unique_ptr<HostedInstance> inst;
    std::unique_ptr<Runner> run;
    for (const auto& s : steps) {
        // One instance serves all 44100 Hz steps and a new one all 192000 Hz steps, so each switch
        // starts from the previous choice.
        if (s.rate != rate) {
            rate = s.rate;
            inst = std::make_unique<HostedInstance>(host, kStereoUri, rate, 512);
            run = std::make_unique<Runner>(*inst, 256);
            // One cycle on the defaults before any change shows the instance's starting latency.
            run->Block(0, 256);
            EXPECT_EQ(inst->Latency(), rate > 96000 ? 0.0f : 5.0f) << "defaults: Auto chosen at the host's rate " << rate;
        }
        inst->SetControl(kOversampling, s.choice);
        // Exactly one cycle after each switch: the port must already report the new latency.
        run->Block(0, 256);
        EXPECT_EQ(inst->Latency(), s.latency) << "rate " << s.rate << " choice " << s.choice;
        run->Block(0, 256);
        EXPECT_EQ(inst->Latency(), s.latency) << "and it stays";
    }
}

TEST(Run, ZeroFramesDoesNothing)
{
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 512);
    std::vector<float> in(64, 0.5f), left(64, 7.0f), right(64, 7.0f);
    inst.SetControl(kOversampling, 0);
    inst.Run({in.data(), in.data()}, {left.data(), right.data()}, 0);
    // HostedInstance starts output controls at -1, so -1 here means the zero-frame call wrote
    // nothing.
    EXPECT_EQ(inst.Latency(), -1.0f) << "not even the latency port is written";
    // The left buffer was filled with 7, so any write from the zero-frame call would show.
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 7.0f; }));
    inst.Run({in.data(), in.data()}, {left.data(), right.data()}, 64);
    EXPECT_EQ(inst.Latency(), 0.0f) << "the change waited for a cycle with frames";
}

TEST(Run, CarelessHostsGetNoFault)
{
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 512);
    // The descriptor is called directly so the invalid rates reach the plug-in as given, past
    // lilv.
    const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(inst.Instance());
    const LV2_Feature* const noFeatures[] = {nullptr};
    for (const double rate : {0.0, -44100.0, std::nan("")})
        EXPECT_EQ(descriptor->instantiate(descriptor, rate, "", noFeatures), nullptr) << "rate " << rate;

    Runner run(inst, 512);
    // None plus one cycle sets the last good values that the bad writes below must leave in place.
    inst.SetControl(kOversampling, 0);
    run.Block(0, 256);
    // Values that are no number are not settings: the last ones stay.
    inst.SetControl(kInputGain, std::nanf(""));
    inst.SetControl(kOutputGain, INFINITY);
    inst.SetControl(kOversampling, -INFINITY);
    // Second half of the 512-frame runner, so both cycles' output stays in view for the check
    // below.
    run.Block(256, 256);
    EXPECT_EQ(inst.Latency(), 0.0f);
    for (const auto& channel : run.out)
        EXPECT_TRUE(std::none_of(channel.begin(), channel.end(), Unusable));
    // The chunk saved after the bad writes still holds 0 for Input Gain and Oversampling.
    auto chunk = SavedChunk(inst);
    EXPECT_EQ(ChunkValue(chunk, "Input Gain"), 0.0);
    EXPECT_EQ(ChunkValue(chunk, "Oversampling"), 0.0);

    // Audio ports left unconnected: the cycle applies the controls and writes no audio.
    LV2_Handle handle = lilv_instance_get_handle(inst.Instance());
    // Ports from kFirstAudioPort up to, but not including, InputLevelPort(2) get null buffers;
    // ports outside that range keep their earlier connections.
    for (std::uint32_t port = lv2::kFirstAudioPort; port < lv2::InputLevelPort(2); ++port)
        descriptor->connect_port(handle, port, nullptr);
    inst.SetControl(kOversampling, 1);
    // Run straight through the descriptor with 64 frames; latency 5 shows the 2X choice took
    // effect without any audio buffers.
    descriptor->run(handle, 64);
    EXPECT_EQ(inst.Latency(), 5.0f);
}

} // namespace
} // namespace brelvo::lv2test
