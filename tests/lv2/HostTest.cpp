// BrelvoZilk in a real LV2 host (lilv): every rate and block size with controls moving, the
// latency port across oversampling switches, state saved and restored into a second instance.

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
#include "lv2/LilvHost.h"
#include "lv2/TestSignal.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

constexpr int kMaxBlock = 4096;

// Runs `frames` frames of the test signal through an instance in blocks of `block`, output per channel.
class Runner {
 public:
  Runner(HostedInstance& instance, std::size_t frames) : inst(instance) {
    for (int c = 0; c < inst.Channels(); ++c) {
      in.push_back(TestSignal(c, frames));
      out.emplace_back(frames, 0.0f);
    }
  }

  // One block at `offset`.
  void Block(std::size_t offset, std::uint32_t n) {
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (int c = 0; c < inst.Channels(); ++c) {
      ins.push_back(in[c].data() + offset);
      outs.push_back(out[c].data() + offset);
    }
    inst.Run(ins, outs, n);
  }

  HostedInstance& inst;
  std::vector<std::vector<float>> in, out;
};

// A random value for a control: mostly inside its range, sometimes beyond it as a careless host sends.
float RandomValue(std::mt19937& rng, const HostedInstance& inst, int param) {
  const float lo = inst.Minimum(param);
  const float hi = inst.Maximum(param);
  if (rng() % 20 == 0) return rng() % 2 == 0 ? lo - 100.0f : hi * 3.0f + 1.0f;
  const Param p(kParamTable[static_cast<std::size_t>(param)]);
  if (p.Stepped()) return static_cast<float>(std::uniform_int_distribution<int>(int(lo), int(hi))(rng));
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

void MoveControls(std::mt19937& rng, HostedInstance& inst) {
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

TEST_P(RatesAndBlocks, EveryBlockSizeWithMovingControlsGivesOnlyNormalNumbers) {
  // A host that leaves flush-to-zero off: subnormals would reach the output as they are.
  ASSERT_EQ(_mm_getcsr() & 0x8040u, 0u);
  LilvHost host;
  HostedInstance inst(host, GetParam().uri, GetParam().rate, kMaxBlock);
  std::mt19937 rng(static_cast<unsigned>(GetParam().rate) + static_cast<unsigned>(inst.Channels()));
  for (const std::uint32_t block : {1u, 17u, 64u, 512u, 1000u, 4096u, 2u * kMaxBlock}) {
    const std::size_t frames = std::max<std::size_t>(6000, 3 * block);
    Runner run(inst, frames);
    std::size_t sinceMove = 0;
    for (std::size_t offset = 0; offset < frames; offset += block) {
      if (sinceMove >= 32 || offset == 0) {
        MoveControls(rng, inst);
        sinceMove = 0;
      }
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - offset));
      run.Block(offset, n);
      sinceMove += n;
    }
    for (int c = 0; c < inst.Channels(); ++c) {
      const auto bad = std::find_if(run.out[c].begin(), run.out[c].end(), Unusable);
      ASSERT_EQ(bad, run.out[c].end()) << "block " << block << " channel " << c << " frame "
                                       << (bad - run.out[c].begin()) << " value " << *bad;
    }
    EXPECT_TRUE(inst.Latency() == 0.0f || inst.Latency() == 5.0f) << inst.Latency();
  }
}

INSTANTIATE_TEST_SUITE_P(Lv2, RatesAndBlocks,
                         testing::Values(RateCase{kStereoUri, 44100}, RateCase{kStereoUri, 48000},
                                         RateCase{kStereoUri, 96000}, RateCase{kStereoUri, 192000},
                                         RateCase{kMonoUri, 44100}, RateCase{kMonoUri, 192000}),
                         [](const auto& info) {
                           return std::string(info.param.uri == kMonoUri ? "Mono" : "Stereo") +
                                  std::to_string(static_cast<int>(info.param.rate));
                         });

TEST(Latency, FollowsOversamplingFromTheFirstCycleAfterASwitch) {
  LilvHost host;
  const struct {
    double rate;
    float choice;  // "Oversampling": 0 None, 1 2X, 2 4X, 3 Auto
    float latency;
  } steps[] = {
      {44100, 0, 0}, {44100, 1, 5}, {44100, 2, 5}, {44100, 0, 0}, {44100, 1, 5}, {44100, 2, 5}, {44100, 0, 0},
      {44100, 3, 5},    // Auto at 44100 Hz is 4x
      {192000, 1, 5}, {192000, 0, 0}, {192000, 2, 5}, {192000, 0, 0},
      {192000, 3, 0},   // Auto above 96000 Hz is none
  };
  double rate = 0;
  std::unique_ptr<HostedInstance> inst;
  std::unique_ptr<Runner> run;
  for (const auto& s : steps) {
    if (s.rate != rate) {
      rate = s.rate;
      inst = std::make_unique<HostedInstance>(host, kStereoUri, rate, 512);
      run = std::make_unique<Runner>(*inst, 256);
      run->Block(0, 256);
      EXPECT_EQ(inst->Latency(), 5.0f) << "defaults: Auto chosen at the start-up rate of 48000 Hz, 4x";
    }
    inst->SetControl(kOversampling, s.choice);
    run->Block(0, 256);
    EXPECT_EQ(inst->Latency(), s.latency) << "rate " << s.rate << " choice " << s.choice;
    run->Block(0, 256);
    EXPECT_EQ(inst->Latency(), s.latency) << "and it stays";
  }
}

TEST(Run, ZeroFramesDoesNothing) {
  LilvHost host;
  HostedInstance inst(host, kStereoUri, 48000, 512);
  std::vector<float> in(64, 0.5f), left(64, 7.0f), right(64, 7.0f);
  inst.SetControl(kOversampling, 0);
  inst.Run({in.data(), in.data()}, {left.data(), right.data()}, 0);
  EXPECT_EQ(inst.Latency(), -1.0f) << "not even the latency port is written";
  EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return x == 7.0f; }));
  inst.Run({in.data(), in.data()}, {left.data(), right.data()}, 64);
  EXPECT_EQ(inst.Latency(), 0.0f) << "the change waited for a cycle with frames";
}

double ChunkValue(const std::vector<std::uint8_t>& chunk, const std::string& name);
std::vector<std::uint8_t> SavedChunk(HostedInstance& inst);

TEST(Run, CarelessHostsGetNoFault) {
  LilvHost host;
  HostedInstance inst(host, kStereoUri, 48000, 512);
  const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(inst.Instance());
  const LV2_Feature* const noFeatures[] = {nullptr};
  for (const double rate : {0.0, -44100.0, std::nan("")})
    EXPECT_EQ(descriptor->instantiate(descriptor, rate, "", noFeatures), nullptr) << "rate " << rate;

  Runner run(inst, 512);
  inst.SetControl(kOversampling, 0);
  run.Block(0, 256);
  // Values that are no number are not settings: the last ones stay.
  inst.SetControl(kInputGain, std::nanf(""));
  inst.SetControl(kOutputGain, INFINITY);
  inst.SetControl(kOversampling, -INFINITY);
  run.Block(256, 256);
  EXPECT_EQ(inst.Latency(), 0.0f);
  for (const auto& channel : run.out)
    EXPECT_TRUE(std::none_of(channel.begin(), channel.end(), Unusable));
  auto chunk = SavedChunk(inst);
  EXPECT_EQ(ChunkValue(chunk, "Input Gain"), 0.0);
  EXPECT_EQ(ChunkValue(chunk, "Oversampling"), 0.0);

  // Audio ports left unconnected: the cycle applies the controls and writes no audio.
  LV2_Handle handle = lilv_instance_get_handle(inst.Instance());
  for (std::uint32_t port = lv2::kFirstAudioPort; port < lv2::NumPorts(2); ++port)
    descriptor->connect_port(handle, port, nullptr);
  inst.SetControl(kOversampling, 1);
  descriptor->run(handle, 64);
  EXPECT_EQ(inst.Latency(), 5.0f);
}

// The value of a named parameter in a state chunk (4-byte length, then the JSON text).
double ChunkValue(const std::vector<std::uint8_t>& chunk, const std::string& name) {
  if (chunk.size() < 4) {
    ADD_FAILURE() << "no chunk";
    return 0;
  }
  const auto json = nlohmann::json::parse(chunk.begin() + 4, chunk.end());
  for (const auto& entry : json.at("params"))
    if (entry.at("name") == name) return entry.at("value").get<double>();
  ADD_FAILURE() << "no entry " << name;
  return 0;
}

std::vector<std::uint8_t> SavedChunk(HostedInstance& inst) {
  std::vector<HostedInstance::StoredProperty> stored;
  EXPECT_EQ(inst.SaveProperties(stored), LV2_STATE_SUCCESS);
  if (stored.size() != 1) {
    ADD_FAILURE() << "one property expected, got " << stored.size();
    return {};
  }
  return stored.front().bytes;
}

TEST(State, OneChunkPropertyUnderThePluginsKey) {
  LilvHost host;
  HostedInstance inst(host, kStereoUri, 48000, 512);
  std::vector<HostedInstance::StoredProperty> stored;
  ASSERT_EQ(inst.SaveProperties(stored), LV2_STATE_SUCCESS);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].key, lv2::kStateKeyUri);
  EXPECT_EQ(stored[0].type, LV2_ATOM__Chunk);
  EXPECT_EQ(stored[0].flags, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  const auto& bytes = stored[0].bytes;
  ASSERT_GE(bytes.size(), 4u);
  const std::uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  EXPECT_EQ(length + 4, bytes.size()) << "the chunk exactly: length, then the text";
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 15), "{\"params\":[");
}

TEST(State, ControlChangesReachThePluginInIndexOrder) {
  LilvHost host;
  HostedInstance inst(host, kStereoUri, 48000, 512);
  Runner run(inst, 64);
  // With "Link I/O gain" on, index 11 sets the output gain; index 15, applied after it, wins.
  inst.SetControl(kInputGain, 6);
  inst.SetControl(kOutputGain, 3);
  run.Block(0, 64);
  auto chunk = SavedChunk(inst);
  EXPECT_EQ(ChunkValue(chunk, "Input Gain"), 6.0);
  EXPECT_EQ(ChunkValue(chunk, "Output Gain"), 3.0);
  // The input gain alone: the link mirrors it as the framework does for any host change.
  inst.SetControl(kInputGain, -4.5f);
  run.Block(0, 64);
  chunk = SavedChunk(inst);
  EXPECT_NEAR(ChunkValue(chunk, "Output Gain"), 4.5, 1e-12);
}

// Settings far from the defaults, including oversampling and unlinked gains.
void Configure(HostedInstance& inst) {
  const std::pair<int, float> settings[] = {
      {kLinkIoGain, 0},      {kInputGain, 4.5f},         {kOutputGain, -2.25f}, {kAdcBitDepth, 5},
      {kDacDitherLevel, -70}, {kPreEmphasisFreq, 5000},  {kPreEmphasisGain, 3}, {kOversampling, 1},
      {kInputDrive, 40},      {kAdcResampleFreq, 2},     {kAdcResampleInterpolation, 3},
  };
  for (const auto& [param, value] : settings) inst.SetControl(param, value);
}

class StateRoundTrip : public testing::TestWithParam<bool> {};

TEST_P(StateRoundTrip, SecondInstanceGetsIdenticalControlsAndOutput) {
  const bool withPortValues = GetParam();
  LilvHost host;
  HostedInstance first(host, kStereoUri, 48000, 512);
  Configure(first);
  Runner warmUp(first, 2048);
  for (std::size_t offset = 0; offset < 2048; offset += 512) warmUp.Block(offset, 512);
  const std::string text = first.SaveStateText();
  const auto firstChunk = SavedChunk(first);

  // Each instance draws its analog component tolerances from the C library's generator when it is
  // created; starting it alike for both instances compared below stands in for two fresh processes.
  std::srand(1);
  HostedInstance second(host, kStereoUri, 48000, 512);
  second.RestoreStateText(text, withPortValues);
  if (withPortValues) {
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(second.Control(i), first.Control(i)) << "control " << i;
  }
  EXPECT_EQ(SavedChunk(second), firstChunk) << "the plug-in holds the same 26 values";

  // Reference: a fresh instance given the same controls through its ports.
  std::srand(1);
  HostedInstance reference(host, kStereoUri, 48000, 512);
  Configure(reference);
  Runner a(second, 8192), b(reference, 8192);
  for (std::size_t offset = 0; offset < 8192; offset += 512) {
    a.Block(offset, 512);
    b.Block(offset, 512);
  }
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(second.Latency(), 5.0f);
  EXPECT_EQ(SavedChunk(second), firstChunk);
}

INSTANTIATE_TEST_SUITE_P(Lv2, StateRoundTrip, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithPortValues" : "ChunkOnly"; });

TEST(State, RestoreRefusesWhatIsNotOurChunk) {
  LilvHost host;
  HostedInstance inst(host, kStereoUri, 48000, 512);
  const auto before = SavedChunk(inst);
  const struct {
    const char* why;
    HostedInstance::StoredProperty property;
    int status;
  } cases[] = {
      {"another key", {"urn:other:key", LV2_ATOM__Chunk, 0, before}, LV2_STATE_ERR_NO_PROPERTY},
      {"not a chunk", {lv2::kStateKeyUri, LV2_ATOM__String, 0, before}, LV2_STATE_ERR_BAD_TYPE},
      {"too short for its length", {lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, {1, 0, 0}}, LV2_STATE_ERR_UNKNOWN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inst.RestoreProperty(c.property), c.status) << c.why;
    EXPECT_EQ(SavedChunk(inst), before) << c.why << ": nothing changed";
  }
}

TEST(State, RestoredChunkIsApplied) {
  LilvHost host;
  HostedInstance inst(host, kStereoUri, 48000, 512);
  auto chunk = SavedChunk(inst);
  std::string text(chunk.begin() + 4, chunk.end());
  const std::string from = "{\"name\":\"DAC Dither Level\",\"value\":-90.0}";
  text.replace(text.find(from), from.size(), "{\"name\":\"DAC Dither Level\",\"value\":-60.0}");
  std::vector<std::uint8_t> edited = {static_cast<std::uint8_t>(text.size()), static_cast<std::uint8_t>(text.size() >> 8), 0, 0};
  edited.insert(edited.end(), text.begin(), text.end());
  EXPECT_EQ(inst.RestoreProperty({lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, edited}), LV2_STATE_SUCCESS);
  EXPECT_EQ(ChunkValue(SavedChunk(inst), "DAC Dither Level"), -60.0);
}

}  // namespace
}  // namespace brelvo::lv2test
