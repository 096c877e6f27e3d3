/*
 * Tests reading and writing the plug-in's state chunk, which is a 32-bit length followed by that
 * many bytes of JSON text that names each parameter with its value, plus a version. RecordingZilk
 * logs every change-handler and editor notification. The tests use the log to check that a
 * successful restore, even one naming no parameter, notifies each parameter once with the restore
 * source in index order. They also check that a failed restore changes nothing, notifies nobody
 * and saves the current state into preset slot 0. Helpers frame texts by hand, with lengths that
 * may disagree with the text, to probe the bounds and failure handling.
 */
#include "plugin/StateChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/StateFraming.h"
#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

// The plug-in with every change-handler call recorded before it runs.
class RecordingZilk : public BrelvoZilk {
public:
    RecordingZilk() : BrelvoZilk({}) {}
    // The call is logged before the base handler runs, so a link call that happens inside this one
    // is logged after the call that triggered it.
    void ApplyParamChange(int index, int source, int offset) override
    {
        applied.push_back({index, source, offset});
        BrelvoZilk::ApplyParamChange(index, source, offset);
    }
    // This hook takes no offset, so 0 is stored to keep Call comparable with the same operator.
    void EditorParamChanged(int index, int source) override
    {
        editor.push_back({index, source, 0});
        BrelvoZilk::EditorParamChanged(index, source);
    }
    struct Call {
        int index, source, offset;
        // The defaulted comparison checks all three fields.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> applied;
    std::vector<Call> editor;
};

// Values come out in index order, from 0 to NParams() - 1, so they can be compared element by
// element with Defaults().
std::vector<double> Values(const PluginBase& plugin)
{
    std::vector<double> v;
    for (int i = 0; i < plugin.NParams(); ++i)
        v.push_back(plugin.GetParam(i).Value());
    return v;
}

// Defaults come out in kParamTable order, which the tests compare against Values() index by index.
std::vector<double> Defaults()
{
    std::vector<double> v;
    for (const ParamDecl& d : kParamTable)
        v.push_back(d.defaultValue);
    return v;
}

// The length is written independently of the text, so tests can frame a text with a wrong, zero or
// negative length. The 4-byte length comes first, and the text bytes follow with no terminator.
ByteChunk ChunkOf(std::string_view text, std::int32_t length)
{
    ByteChunk chunk;
    chunk.PutInt32(length);
    chunk.PutBytes(text.data(), static_cast<int>(text.size()));
    return chunk;
}
// Frames the text with its true byte count.
ByteChunk ChunkOf(std::string_view text)
{
    return ChunkOf(text, static_cast<std::int32_t>(text.size()));
}

// The value is spliced in raw, so callers pass JSON literals: Entry("Input Gain", "5") gives
// {"name":"Input Gain","value":5}, and a string value needs its own quotes.
std::string Entry(std::string_view name, std::string_view value)
{
    return R"({"name":")" + std::string(name) + R"(","value":)" + std::string(value) + "}";
}
// A comma goes before every entry except the first, which is detected by the text still ending in
// '['. An empty list gives {"params":[],"version":"1.0.3"}.
std::string Params(std::initializer_list<std::string> entries)
{
    std::string text = R"({"params":[)";
    for (const auto& e : entries)
        text += (text.back() == '[' ? "" : ",") + e;
    return text + R"(],"version":"1.0.3"})";
}

// Every parameter once with source 2 in index order; the only other calls are the links' own changes.
void ExpectEveryParameterNotifiedOnRestore(const RecordingZilk& plugin, const std::string& why = "")
{
    // Calls with the restore source are kept in order, and every other call must be one of the two
    // link calls.
    std::vector<RecordingZilk::Call> restored;
    for (const auto& call : plugin.applied) {
        if (call.source == kSourceRestore) {
            restored.push_back(call);
        } else {
            // The links report their changes with the editor source and offset -1, on the output
            // gain or the de-emphasis gain.
            const bool link = call == RecordingZilk::Call{kOutputGain, kSourceEditor, -1} ||
                              call == RecordingZilk::Call{kDeEmphasisGain, kSourceEditor, -1};
            EXPECT_TRUE(link) << why << ": only a gain link changes more, not parameter " << call.index;
        }
    }
    // Exactly kNumParams restore calls and kNumParams editor notifications, where entry i carries
    // index i. Together this means each parameter is notified once, in index order.
    ASSERT_EQ(restored.size(), std::size_t{kNumParams}) << why;
    ASSERT_EQ(plugin.editor.size(), std::size_t{kNumParams}) << why;
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(restored[i], (RecordingZilk::Call{i, kSourceRestore, -1})) << why;
        EXPECT_EQ(plugin.editor[i], (RecordingZilk::Call{i, kSourceRestore, 0})) << why;
    }
}

// The I/O gain link mirrors the input gain into the output gain: the negated gain, up to rounding.
constexpr double kLinkTolerance = 1e-12;

// The failure path: values untouched, no notifications, and the current state saved into slot 0
// under the name "Empty".
void ExpectFailedRestore(const RecordingZilk& plugin, const std::vector<double>& before, const std::string& why)
{
    EXPECT_EQ(Values(plugin), before) << why << ": a failed restore changes no parameter";
    EXPECT_TRUE(plugin.applied.empty() && plugin.editor.empty()) << why << ": nobody is notified";
    EXPECT_TRUE(plugin.GetPreset(0).filled) << why << ": the current state goes into the unfilled slot";
    EXPECT_EQ(plugin.GetPreset(0).name, "Empty") << why;
}

// 1117 bytes are the 4-byte length plus 1113 bytes of text. Whole defaults print with ".0", as in
// 1.0, 3.0, -90.0 and 3500.0.
TEST(StateChunk, FreshInstanceWritesThe1117ByteChunk)
{
    BrelvoZilk plugin({});
    ByteChunk chunk;
    EXPECT_TRUE(plugin.WriteStateChunk(chunk));
    ASSERT_EQ(chunk.Size(), 1117);
    std::int32_t length = 0;
    // Reads the length from offset 0, where a fresh buffer puts it.
    chunk.GetInt32(length, 0);
    EXPECT_EQ(length, 1113);
    const std::string text(reinterpret_cast<const char*>(chunk.Data()) + 4, 1113);
    EXPECT_TRUE(
        text.starts_with(R"({"params":[{"name":"ADC Enabled","value":1.0},{"name":" ADC Bit Reduction Enabled",)"
                         R"("value":1.0},{"name":"ADC Bit Depth","value":3.0},)"))
        << text;
    EXPECT_TRUE(text.ends_with(R"({"name":"Link I/O gain","value":1.0}],"version":"1.0.3"})")) << text;
    EXPECT_NE(text.find(R"({"name":"DAC Dither Level","value":-90.0})"), std::string::npos);
    EXPECT_NE(text.find(R"({"name":"Pre Emphasis Frequency","value":3500.0})"), std::string::npos);
}

// Eight bytes already in the buffer push the length to offset 8 and the text to offset 12.
// GetInt32 returns the position after the value it read, which is 12.
TEST(StateChunk, WriteAppendsBehindWhatTheBufferHolds)
{
    BrelvoZilk plugin({});
    plugin.GetParam(kInputGain).Set(0.1);
    ByteChunk chunk;
    chunk.PutInt32(0x70666674);
    chunk.PutInt32(65536);
    plugin.WriteStateChunk(chunk);
    std::int32_t length = 0;
    EXPECT_EQ(chunk.GetInt32(length, 8), 12);
    // The length counts only the text, not the bytes before it or the length field itself.
    EXPECT_EQ(length, chunk.Size() - 12);
    EXPECT_EQ(chunk.Data()[12], '{') << "the text follows the length";
    EXPECT_NE(std::string(reinterpret_cast<const char*>(chunk.Data()), chunk.Size()).find(R"("value":0.1})"),
              std::string::npos)
        << "a value prints in the shortest form that reads back";
    RecordingZilk reader;
    // Reading from offset 8 returns the position just past the text, which is the buffer's end.
    EXPECT_EQ(reader.ReadStateChunk(chunk, 8), chunk.Size());
    EXPECT_EQ(reader.GetParam(kInputGain).Value(), 0.1);
}

TEST(StateChunk, WriteThenReadRestoresEveryValueAndNotifiesAll26)
{
    BrelvoZilk writer({});
    // Links off, so every value comes back as written.
    const std::vector<double> written = {0, 0, 6,   0,  3, 5, 0,      0,   0,    1,    -37, -2.5, 42,
                                         0, 0, 7.3, 99, 0, 0, 1234.5, 4.2, 9000, -1.1, 0,   1,    0};
    for (int i = 0; i < kNumParams; ++i)
        writer.GetParam(i).Set(written[i]);
    // Set may clamp or round, so this check confirms that every fixture value is stored unchanged
    // before the round trip relies on it.
    ASSERT_EQ(Values(writer), written) << "the fixture's values are all storable";
    ByteChunk chunk;
    writer.WriteStateChunk(chunk);

    RecordingZilk reader;
    EXPECT_EQ(reader.ReadStateChunk(chunk, 0), chunk.Size());
    EXPECT_EQ(Values(reader), written);
    ExpectEveryParameterNotifiedOnRestore(reader);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(reader.Snapshot().Load(i), written[i]) << "the change handler ran for " << i;
    // A successful restore leaves slot 0 unfilled.
    EXPECT_FALSE(reader.GetPreset(0).filled);
}

TEST(StateChunk, TheIoGainLinkOverwritesTheRestoredOutputGain)
{
    struct Case {
        const char* why;
        double link, input, output;
        double expectedOutput;
    };
    // Input 6 and output 3 with the link on give an output of -6. Input -4.5 with output 4.5 is
    // already linked, so it stays 4.5. With the link off, 3 stays 3.
    const Case cases[] = {
        {"link on: the output gain becomes the negated input gain", 1, 6, 3, -6},
        {"link on, written under the link: the same value", 1, -4.5, 4.5, 4.5},
        {"link off: the output gain as written", 0, 6, 3, 3},
    };
    for (const Case& c : cases) {
        BrelvoZilk writer({});
        writer.GetParam(kLinkIoGain).Set(c.link);
        writer.GetParam(kInputGain).Set(c.input);
        writer.GetParam(kOutputGain).Set(c.output);
        ByteChunk chunk;
        writer.WriteStateChunk(chunk);

        RecordingZilk reader;
        EXPECT_EQ(reader.ReadStateChunk(chunk, 0), chunk.Size()) << c.why;
        EXPECT_EQ(reader.GetParam(kInputGain).Value(), c.input) << c.why;
        EXPECT_NEAR(reader.GetParam(kOutputGain).Value(), c.expectedOutput, kLinkTolerance) << c.why;
        for (int ch = 0; ch < 2; ++ch) {
            // 0.1151292546497 is ln(10)/20, so this converts dB to a linear factor; for -6 dB that
            // is exp(-0.6908), about 0.501.
            EXPECT_NEAR(reader.OutputStage(ch).GetGain(), std::exp(c.expectedOutput * 0.1151292546497), 1e-12)
                << c.why << ": the output stages use the value the parameter shows";
        }
        ExpectEveryParameterNotifiedOnRestore(reader, c.why);
        const auto linkCalls = std::count_if(reader.applied.begin(), reader.applied.end(), [](const auto& call) {
            return call.source == kSourceEditor && call.index == kOutputGain;
        });
        // With the link off, neither restore of those indices triggers a link call.
        EXPECT_EQ(linkCalls, c.link != 0 ? 2 : 0) << c.why << ": the link runs for index 11 and again for index 25";
    }
}

// The same for the emphasis gain link (index 20 runs before 22 is applied); the frequency link acts on
// editor changes only, so a restore leaves the de-emphasis frequency as written.
TEST(StateChunk, TheEmphasisGainLinkOverwritesTheRestoredDeEmphasisGain)
{
    struct Case {
        const char* why;
        double link, preGain, deGain;
        double expectedDeGain;
    };
    const Case cases[] = {
        {"link on: the de-emphasis gain becomes the negated pre-emphasis gain", 1, 4, 2, -4},
        {"link on, pre-emphasis at 0 dB: exactly 0 dB, so the de-emphasis band is skipped", 1, 0, -6, 0},
        {"link off: the de-emphasis gain as written", 0, 4, 2, 2},
    };
    for (const Case& c : cases) {
        BrelvoZilk writer({});
        writer.GetParam(kLinkEmphasis).Set(c.link);
        writer.GetParam(kPreEmphasisGain).Set(c.preGain);
        writer.GetParam(kDeEmphasisGain).Set(c.deGain);
        writer.GetParam(kPreEmphasisFreq).Set(6000);
        writer.GetParam(kDeEmphasisFreq).Set(2000);
        ByteChunk chunk;
        writer.WriteStateChunk(chunk);

        RecordingZilk reader;
        EXPECT_EQ(reader.ReadStateChunk(chunk, 0), chunk.Size()) << c.why;
        EXPECT_EQ(reader.GetParam(kPreEmphasisGain).Value(), c.preGain) << c.why;
        EXPECT_NEAR(reader.GetParam(kDeEmphasisGain).Value(), c.expectedDeGain, kLinkTolerance) << c.why;
        // The snapshot matches the shown value, so the change handler ran with the gain the link
        // left.
        EXPECT_EQ(reader.Snapshot().Load(kDeEmphasisGain), reader.GetParam(kDeEmphasisGain).Value()) << c.why;
        EXPECT_EQ(reader.DeEmphasisBand().GetGain(), reader.GetParam(kDeEmphasisGain).Value())
            << c.why << ": the band uses the value the parameter shows";
        EXPECT_EQ(reader.DeEmphasisBand().GetFrequency(), 2000) << c.why << ": no frequency link on a restore";
        ExpectEveryParameterNotifiedOnRestore(reader, c.why);
        const auto linkCalls = std::count_if(reader.applied.begin(), reader.applied.end(), [](const auto& call) {
            return call.source == kSourceEditor && call.index == kDeEmphasisGain;
        });
        // Only one link call here, against two for the I/O gain link.
        EXPECT_EQ(linkCalls, c.link != 0 ? 1 : 0) << c.why;
    }
}

TEST(StateChunk, NoRoomForTheLengthGivesMinusOneAndFillsThePresetSlotOnce)
{
    struct Case {
        const char* why;
        ByteChunk chunk;
        int pos;
    };
    ByteChunk three;
    three.PutBytes("abc", 3);
    const ByteChunk full = ChunkOf("{}");
    // Each start leaves fewer than 4 bytes for the length. Size - 3 leaves three bytes. INT_MAX
    // must not overflow when 4 is added, and -1 and an empty buffer must be rejected too.
    const Case cases[] = {{"3-byte buffer", three, 0},
                          {"start beyond the end", full, full.Size() + 1},
                          {"start 3 before the end", full, full.Size() - 3},
                          {"negative start", full, -1},
                          {"empty buffer", ByteChunk{}, 0},
                          {"largest start", full, std::numeric_limits<int>::max()}};
    for (const Case& c : cases) {
        RecordingZilk plugin;
        // Drive 25 makes the state saved into the slot differ from the defaults.
        plugin.GetParam(kInputDrive).Set(25);
        const auto before = Values(plugin);
        EXPECT_EQ(plugin.ReadStateChunk(c.chunk, c.pos), -1) << c.why;
        ExpectFailedRestore(plugin, before, c.why);

        ByteChunk saved;
        plugin.WriteStateChunk(saved);
        EXPECT_EQ(plugin.GetPreset(0).state, saved) << c.why << ": the slot holds the state as it was";
        // A second failure with drive 50 must leave the slot still holding the drive-25 state.
        plugin.GetParam(kInputDrive).Set(50);
        plugin.ReadStateChunk(c.chunk, c.pos);
        EXPECT_EQ(plugin.GetPreset(0).state, saved) << c.why << ": a filled slot is not written again";
    }
}

TEST(StateChunk, LengthsThatHoldNoTextReturnTheirEndAndFail)
{
    const std::string text = Params({Entry("Input Gain", "5")});
    struct Case {
        const char* why;
        std::int32_t length;
        int expected;
    };
    const int max = std::numeric_limits<int>::max();
    // The return is start + 4 + N even when it points outside the buffer. N = 0 gives 4, and N =
    // size + 1 gives size + 5. N = -3 gives 1, and N = -2^31 gives INT_MIN + 4. For N = 2^31 - 1,
    // the sum is held at INT_MAX instead of wrapping.
    const Case cases[] = {
        {"N = 0", 0, 4},
        {"N one past the end", static_cast<std::int32_t>(text.size()) + 1, static_cast<int>(text.size()) + 5},
        {"N = 2^31 - 1 runs past the end without wrapping", max, max},
        {"N negative", -3, 1},
        {"N = -2^31", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<int>::min() + 4},
    };
    for (const Case& c : cases) {
        RecordingZilk plugin;
        const auto before = Values(plugin);
        EXPECT_EQ(plugin.ReadStateChunk(ChunkOf(text, c.length), 0), c.expected) << c.why;
        ExpectFailedRestore(plugin, before, c.why);
    }
}

TEST(StateChunk, TextsWithoutEntriesChangeNothingAndNotifyAll26)
{
    for (const char* text : {R"({"params":[],"version":"1.0.3"})", "{}", "null", R"({"params":null})",
                             R"({"params":{}})", R"({"version":"0.0.1"})", " \t\r\n{}\n "}) {
        RecordingZilk plugin;
        plugin.GetParam(kOutputDrive).Set(12);
        const auto before = Values(plugin);
        const ByteChunk chunk = ChunkOf(text);
        EXPECT_EQ(plugin.ReadStateChunk(chunk, 0), chunk.Size()) << text;
        EXPECT_EQ(Values(plugin), before) << text;
        ExpectEveryParameterNotifiedOnRestore(plugin);
        // Slot 0 is filled only on failure, so it stays unfilled here.
        EXPECT_FALSE(plugin.GetPreset(0).filled) << text;
    }
}

TEST(StateChunk, EntriesAreRoundedClampedAndMatchedByExactName)
{
    struct Case {
        const char* why;
        std::string text;
        std::vector<std::pair<int, double>> changed; // every other parameter keeps its default
    };
    // For example, 40 clamps to the maximum of 15, and -1e300 clamps to -120. 2.5 rounds to 3.
    // -0.5 rounds away from zero to -1, then clamps to 0.
    const Case cases[] = {
        {"clamped to the maximum", Params({Entry("Input Gain", "40")}), {{kInputGain, 15}}},
        {"clamped to the minimum", Params({Entry("DAC Dither Level", "-1e300")}), {{kDacDitherLevel, -120}}},
        {"a list rounds half away from zero", Params({Entry("ADC Bit Depth", "2.5")}), {{kAdcBitDepth, 3}}},
        {"a switch rounds, then clamps", Params({Entry("ADC Enabled", "-0.5")}), {{kAdcEnabled, 0}}},
        {"gains are not stepped", Params({Entry("Input Gain", "0.05")}), {{kInputGain, 0.05}}},
        {"integers count as numbers", Params({Entry("Input Drive", "33")}), {{kInputDrive, 33}}},
        {"the leading blank is part of the name",
         Params({Entry(" ADC Bit Reduction Enabled", "0")}),
         {{kAdcBitReductionEnabled, 0}}},
        {"without the blank it matches nothing", Params({Entry("ADC Bit Reduction Enabled", "0")}), {}},
        {"case matters", Params({Entry("input gain", "3")}), {}},
        {"an unknown name is skipped, its value unread", Params({Entry("Unknown", R"("x")")}), {}},
        {"an unknown name needs no value", Params({R"({"name":"Unknown"})"}), {}},
        {"De Emphasis Gain is parameter 22 only (with the gain link off, which would overwrite it)",
         Params({Entry("De Emphasis Gain", "-4"), Entry("Link Pre and De Emphasis", "0")}),
         {{kDeEmphasisGain, -4}, {kLinkEmphasis, 0}}},
        {"Pre Emphasis Gain is parameter 20 only", Params({Entry("Pre Emphasis Gain", "4")}), {{kPreEmphasisGain, 4}}},
        {"a later entry overwrites an earlier one",
         Params({Entry("Input Drive", "10"), Entry("Input Drive", "20")}),
         {{kInputDrive, 20}}},
        {"entries in any order",
         Params({Entry("Output Drive", "5"), Entry("ADC Enabled", "0")}),
         {{kOutputDrive, 5}, {kAdcEnabled, 0}}},
        {"members in any order, extra members ignored",
         R"({"version":7,"params":[{"x":1,"value":8,"name":"Input Drive"}]})",
         {{kInputDrive, 8}}},
        {"a zero byte ends the text",
         Params({Entry("Input Drive", "9")}) + std::string(1, '\0') + "garbage",
         {{kInputDrive, 9}}},
    };
    for (const Case& c : cases) {
        RecordingZilk plugin;
        const ByteChunk chunk = ChunkOf(c.text);
        EXPECT_EQ(plugin.ReadStateChunk(chunk, 0), chunk.Size()) << c.why;
        auto expected = Defaults();
        for (const auto& [index, value] : c.changed)
            expected[index] = value;
        auto values = Values(plugin);
        // The I/O gain link is on by default, so the output gain must equal the negated input
        // gain. Both sides are then zeroed to leave it out of the exact comparison.
        EXPECT_NEAR(values[kOutputGain], -expected[kInputGain], kLinkTolerance) << c.why << ": the I/O gain link is on";
        values[kOutputGain] = expected[kOutputGain] = 0;
        // The emphasis link is checked only when the case leaves it on. The "De Emphasis Gain"
        // case turns it off, so its written -4 is compared exactly.
        if (expected[kLinkEmphasis] != 0) {
            EXPECT_NEAR(values[kDeEmphasisGain], -expected[kPreEmphasisGain], kLinkTolerance)
                << c.why << ": the emphasis gain link is on";
            values[kDeEmphasisGain] = expected[kDeEmphasisGain] = 0;
        }
        EXPECT_EQ(values, expected) << c.why;
        ExpectEveryParameterNotifiedOnRestore(plugin, c.why);
        EXPECT_FALSE(plugin.GetPreset(0).filled) << c.why;
    }
}

TEST(StateChunk, MalformedTextsChangeNothingAndTakeTheFailurePath)
{
    const std::string good = Entry("Input Drive", "50");
    // Each case except the whole-text ones puts a valid Input Drive 50 entry before the bad one.
    // Drive staying at 3 shows a restore applies nothing unless the whole text is accepted.
    const std::pair<const char*, std::string> cases[] = {
        {"value true", Params({good, Entry("Input Gain", "true")})},
        {"value a string", Params({good, Entry("Input Gain", R"("3")")})},
        {"value null", Params({good, Entry("Input Gain", "null")})},
        {"value missing", Params({good, R"({"name":"Input Gain"})"})},
        {"an entry without a name", Params({good, R"({"value":3})"})},
        {"a name that is not a string", Params({good, R"({"name":11,"value":3})"})},
        {"an entry that is a number", Params({good, "7"})},
        {"an entry that is null", Params({good, "null"})},
        {"params as an object with members", R"({"params":{"a":{"name":"Input Drive","value":50}}})"},
        {"params as a string", R"({"params":"Input Drive"})"},
        {"params as a number", R"({"params":0})"},
        {"a root array", "[" + good + "]"},
        {"a root number", "1"},
        {"a root string", R"("{}")"},
        {"a comment", "/* saved */" + Params({good})},
        {"a second value", Params({good}) + "{}"},
        {"a trailing comma", R"({"params":[)" + good + ",]}"},
        {"cut short", Params({good}).substr(0, 40)},
        {"a zero byte first", std::string(1, '\0') + Params({good})},
        {"a number out of range", Params({good, Entry("Input Gain", "1e400")})},
        {"invalid UTF-8 in a name", Params({good, Entry("\xff\xfe", "1")})},
        {"deep nesting, unclosed", std::string(100000, '[')},
        {"deep nesting inside an entry", R"({"params":)" + std::string(100000, '[') + std::string(100000, ']') + "}"},
    };
    for (const auto& [why, text] : cases) {
        RecordingZilk plugin;
        // Drive 3 differs from the good entry's 50, so a partial apply would show.
        plugin.GetParam(kInputDrive).Set(3);
        const auto before = Values(plugin);
        const ByteChunk chunk = ChunkOf(text);
        // The failure path still returns the position past the text, so the caller cannot tell
        // failure from success by the return value.
        EXPECT_EQ(plugin.ReadStateChunk(chunk, 0), chunk.Size()) << why << ": the position is returned as on success";
        ExpectFailedRestore(plugin, before, why);
    }
}

TEST(StateChunk, EachFramingRoundTrips)
{
    BrelvoZilk writer({});
    writer.GetParam(kLinkIoGain).Set(0);
    writer.GetParam(kOutputGain).Set(-7.5);
    writer.GetParam(kDacBitDepth).Set(6);
    // The I/O link is off so the written output gain of -7.5 survives each restore.
    const auto written = Values(writer);
    const auto bytes = [](const ByteChunk& c) { return std::vector<std::uint8_t>(c.Data(), c.Data() + c.Size()); };

    ByteChunk aaxChunk, vst3Stream, vst2Chunk;
    ASSERT_TRUE(aax::SaveChunk(writer, kAaxChunkId, aaxChunk));
    vst3::SaveState(writer, true, vst3Stream);
    vst2::SaveChunk(writer, vst2Chunk);
    // The VST3 stream is 4 bytes longer than the AAX chunk, and the VST2 chunk 8 bytes longer.
    EXPECT_EQ(vst3Stream.Size(), aaxChunk.Size() + 4);
    EXPECT_EQ(vst2Chunk.Size(), aaxChunk.Size() + 8);

    RecordingZilk a, b, c;
    EXPECT_TRUE(aax::RestoreChunk(a, kAaxChunkId, bytes(aaxChunk)));
    // RestoreState returns an optional<bool>, and it must hold true.
    EXPECT_EQ(vst3::RestoreState(b, bytes(vst3Stream)), std::optional<bool>(true));
    EXPECT_TRUE(vst2::RestoreChunk(c, bytes(vst2Chunk)));
    for (const RecordingZilk* r : {&a, &b, &c}) {
        EXPECT_EQ(Values(*r), written);
        ExpectEveryParameterNotifiedOnRestore(*r);
    }
}

TEST(StateChunk, ParseGivesTheValuesAsTheyWouldBeStored)
{
    const BrelvoZilk plugin({});
    // Parsing works on a const plug-in and returns one optional per parameter. Named values come
    // back as they would be stored: 40 clamps to 15, and 1.4 rounds to 1.
    const auto values = ParseStateText(Params({Entry("Input Gain", "40"), Entry("Oversampling", "1.4")}), plugin);
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), std::size_t{kNumParams});
    for (int i = 0; i < kNumParams; ++i) {
        if (i == kInputGain) {
            EXPECT_EQ((*values)[i], 15.0);
        } else if (i == kOversampling) {
            EXPECT_EQ((*values)[i], 1.0);
        } else {
            EXPECT_FALSE((*values)[i].has_value()) << i << " is not named";
        }
    }
    // An empty text yields no result at all, not a list of empty values.
    EXPECT_FALSE(ParseStateText("", plugin).has_value()) << "an empty text does not parse";
}

} // namespace
} // namespace brelvo
