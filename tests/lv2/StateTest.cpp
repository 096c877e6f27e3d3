// The plug-in's state in a real LV2 host (lilv): saved as one chunk, restored into a second instance
// with and without the host's port values, refused when it is not a chunk the plug-in reads.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lv2/HostSession.h"
#include "lv2/LilvHost.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2test {
namespace {

TEST(State, OneChunkPropertyUnderThePluginsKey)
{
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

// Settings far from the defaults, including oversampling and unlinked gains.
void Configure(HostedInstance& inst)
{
    const std::pair<int, float> settings[] = {
        {kLinkIoGain, 0},       {kInputGain, 4.5f},       {kOutputGain, -2.25f},          {kAdcBitDepth, 5},
        {kDacDitherLevel, -70}, {kPreEmphasisFreq, 5000}, {kPreEmphasisGain, 3},          {kOversampling, 1},
        {kInputDrive, 40},      {kAdcResampleFreq, 2},    {kAdcResampleInterpolation, 3},
    };
    for (const auto& [param, value] : settings)
        inst.SetControl(param, value);
}

class StateRoundTrip : public testing::TestWithParam<bool> {};

// A host that saved port values restores them (Ardour, jalv): the plug-in comes back exactly as it was.
// One that restores the plug-in's state alone leaves its controls where they are, and the controls are
// the truth: from the next cycle on the plug-in plays what they show.
TEST_P(StateRoundTrip, SecondInstanceFollowsItsControls)
{
    const bool withPortValues = GetParam();
    LilvHost host;
    HostedInstance first(host, kStereoUri, 48000, 512);
    Configure(first);
    Runner warmUp(first, 2048);
    for (std::size_t offset = 0; offset < 2048; offset += 512)
        warmUp.Block(offset, 512);
    const std::string text = first.SaveStateText();
    const auto firstChunk = SavedChunk(first);

    // Each instance draws its analog component tolerances from the C library's generator when it is
    // created; starting it alike for both instances compared below stands in for two fresh processes.
    std::srand(1);
    HostedInstance second(host, kStereoUri, 48000, 512);
    second.RestoreStateText(text, withPortValues);
    if (withPortValues) {
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ(second.Control(i), first.Control(i)) << "control " << i;
    }
    EXPECT_EQ(SavedChunk(second), firstChunk) << "the plug-in holds the same 26 values";

    // Reference: a fresh instance given the same controls through its ports.
    std::srand(1);
    HostedInstance reference(host, kStereoUri, 48000, 512);
    if (withPortValues)
        Configure(reference);
    Runner a(second, 8192), b(reference, 8192);
    for (std::size_t offset = 0; offset < 8192; offset += 512) {
        a.Block(offset, 512);
        b.Block(offset, 512);
    }
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(second.Latency(), 5.0f);
    if (withPortValues) {
        EXPECT_EQ(SavedChunk(second), firstChunk);
    } else {
        EXPECT_EQ(SavedChunk(second), SavedChunk(reference)) << "the defaults the controls show";
    }
    // Every control and the plug-in agree, the values under a link switched on included.
    const auto chunk = SavedChunk(second);
    EXPECT_EQ(ChunkValue(chunk, "Link Pre and De Emphasis"), 1.0);
    for (int i = 0; i < kNumParams; ++i) {
        const std::string name(kParamTable[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(static_cast<float>(ChunkValue(chunk, name)), second.Control(i))
            << name << ": control and plug-in agree";
    }
}

INSTANTIATE_TEST_SUITE_P(Lv2, StateRoundTrip, testing::Bool(),
                         [](const auto& info) { return info.param ? "WithPortValues" : "ChunkOnly"; });

// The typical case of a host that restores a state saved elsewhere: controls at their defaults while
// the plug-in holds the state's values. Typing the value a control already shows must reach the plug-in.
TEST(State, AfterARestoreTheNextCycleTakesTheControls)
{
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 512);
    Runner run(inst, 512);
    run.Block(0, 256);
    auto chunk = SavedChunk(inst);
    std::string text(chunk.begin() + 4, chunk.end());
    for (const auto& [from, to] : {std::pair{"\"Input Gain\",\"value\":0.0", "\"Input Gain\",\"value\":6.0"},
                                   std::pair{"\"Link I/O gain\",\"value\":1.0", "\"Link I/O gain\",\"value\":0.0"},
                                   std::pair{"\"DAC Bit Depth\",\"value\":3.0", "\"DAC Bit Depth\",\"value\":6.0"}})
        text.replace(text.find(from), std::string(from).size(), to);
    ASSERT_EQ(inst.RestoreProperty({lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, ChunkOf(text)}), LV2_STATE_SUCCESS);
    chunk = SavedChunk(inst);
    EXPECT_EQ(ChunkValue(chunk, "Input Gain"), 6.0) << "restored";
    EXPECT_EQ(ChunkValue(chunk, "DAC Bit Depth"), 6.0) << "restored";

    inst.SetControl(kDacBitDepth, 2); // the host moves one control; the others still show the defaults
    run.Block(256, 256);
    chunk = SavedChunk(inst);
    EXPECT_EQ(ChunkValue(chunk, "Input Gain"), 0.0) << "the control's value, though it did not move";
    EXPECT_EQ(ChunkValue(chunk, "Link I/O gain"), 1.0);
    EXPECT_EQ(ChunkValue(chunk, "DAC Bit Depth"), 2.0);
    EXPECT_EQ(ChunkValue(chunk, "Output Gain"), 0.0);

    // From then on only changed controls count again.
    ASSERT_EQ(inst.RestoreProperty({lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, ChunkOf(text)}), LV2_STATE_SUCCESS);
    inst.SetControl(kInputGain, 6); // the host shows the restored value: nothing to change
    run.Block(0, 256);
    run.Block(256, 256);
    chunk = SavedChunk(inst);
    EXPECT_EQ(ChunkValue(chunk, "Input Gain"), 6.0);
    EXPECT_EQ(ChunkValue(chunk, "DAC Bit Depth"), 2.0) << "the control";
}

// A value with more digits than a 32-bit port holds comes back exactly when the host restores the
// port's nearest value along with the state.
TEST(State, PortValuesDoNotRoundTheRestoredState)
{
    LilvHost host;
    HostedInstance first(host, kStereoUri, 48000, 512);
    auto chunk = SavedChunk(first);
    std::string text(chunk.begin() + 4, chunk.end());
    for (const auto& [from, to] : {std::pair{"\"Input Gain\",\"value\":0.0", "\"Input Gain\",\"value\":0.05"},
                                   std::pair{"\"Link I/O gain\",\"value\":1.0", "\"Link I/O gain\",\"value\":0.0"}})
        text.replace(text.find(from), std::string(from).size(), to);
    ASSERT_EQ(first.RestoreProperty({lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, ChunkOf(text)}), LV2_STATE_SUCCESS);
    first.SetControl(kInputGain, 0.05f);
    first.SetControl(kLinkIoGain, 0);
    Runner run(first, 512);
    run.Block(0, 512);
    ASSERT_EQ(ChunkValue(SavedChunk(first), "Input Gain"), 0.05) << "not 0.05f: " << double(0.05f);

    HostedInstance second(host, kStereoUri, 48000, 512);
    second.RestoreStateText(first.SaveStateText());
    Runner run2(second, 512);
    run2.Block(0, 512);
    EXPECT_EQ(SavedChunk(second), SavedChunk(first));
}

TEST(State, RestoreRefusesWhatIsNotOurChunk)
{
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 512);
    Runner run(inst, 64);
    inst.SetControl(kInputGain, 3);
    run.Block(0, 64);
    const auto before = SavedChunk(inst);
    const auto chunk = [](const std::string& text) {
        return HostedInstance::StoredProperty{lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, ChunkOf(text)};
    };
    const auto bytes = [](std::vector<std::uint8_t> b) {
        return HostedInstance::StoredProperty{lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, std::move(b)};
    };
    constexpr int kRefused = LV2_STATE_ERR_UNKNOWN;
    const struct {
        const char* why;
        HostedInstance::StoredProperty property;
        int status;
    } cases[] = {
        {"another key", {"urn:other:key", LV2_ATOM__Chunk, 0, before}, LV2_STATE_ERR_NO_PROPERTY},
        {"not a chunk", {lv2::kStateKeyUri, LV2_ATOM__String, 0, before}, LV2_STATE_ERR_BAD_TYPE},
        {"too short for its length", bytes({1, 0, 0}), kRefused},
        {"length 0", bytes({0, 0, 0, 0}), kRefused},
        {"negative length", bytes({0xff, 0xff, 0xff, 0xff, '{', '}'}), kRefused},
        {"length past the end", bytes({9, 0, 0, 0, '{', '}'}), kRefused},
        {"a zero byte first", bytes({2, 0, 0, 0, 0, '{'}), kRefused},
        {"not JSON", chunk("params"), kRefused},
        {"a comment after the value", chunk("{} // saved"), kRefused},
        {"a second value", chunk("{}{}"), kRefused},
        {"an array", chunk("[]"), kRefused},
        {"a number", chunk("3"), kRefused},
        {"params as an object with members", chunk(R"({"params":{"a":1}})"), kRefused},
        {"an entry that is a number", chunk(R"({"params":[3]})"), kRefused},
        {"an entry without a name", chunk(R"({"params":[{"value":1.0}]})"), kRefused},
        {"a name that is no text", chunk(R"({"params":[{"name":11,"value":1.0}]})"), kRefused},
        {"a value true", chunk(R"({"params":[{"name":"Input Gain","value":true}]})"), kRefused},
        {"a value in quotes", chunk(R"({"params":[{"name":"Input Gain","value":"3"}]})"), kRefused},
        {"no value", chunk(R"({"params":[{"name":"Input Gain"}]})"), kRefused},
        {"a good entry, then a bad one",
         chunk(R"({"params":[{"name":"Input Gain","value":-6.0},{"name":"Output Gain","value":null}]})"), kRefused},
        // Chunks that name nothing usable are still chunks: accepted, and they change no value.
        {"no params", chunk("{}"), LV2_STATE_SUCCESS},
        {"null", chunk("null"), LV2_STATE_SUCCESS},
        {"empty params", chunk(R"({"params":[],"version":"1.0.3"})"), LV2_STATE_SUCCESS},
        {"an unknown name", chunk(R"({"params":[{"name":"Unknown","value":"x"}]})"), LV2_STATE_SUCCESS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inst.RestoreProperty(c.property), c.status) << c.why;
        EXPECT_EQ(SavedChunk(inst), before) << c.why << ": nothing changed";
    }
}

TEST(State, RestoredChunkIsApplied)
{
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 512);
    auto chunk = SavedChunk(inst);
    std::string text(chunk.begin() + 4, chunk.end());
    const std::string from = "{\"name\":\"DAC Dither Level\",\"value\":-90.0}";
    text.replace(text.find(from), from.size(), "{\"name\":\"DAC Dither Level\",\"value\":-60.0}");
    EXPECT_EQ(inst.RestoreProperty({lv2::kStateKeyUri, LV2_ATOM__Chunk, 0, ChunkOf(text)}), LV2_STATE_SUCCESS);
    EXPECT_EQ(ChunkValue(SavedChunk(inst), "DAC Dither Level"), -60.0);
}

} // namespace
} // namespace brelvo::lv2test
