/*
 * These tests check how StateFraming wraps the plug-in's state chunk for AAX, VST3 and VST2.
 * RecordingPlugin writes a 4-byte marker and records, for each read, where it started, the data
 * size and where it ended. Each Fixture attaches a recording page and host, so a test can count
 * what a restore announces. Le32 and Join build the expected byte streams.
 */
#include "framework/StateFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingPlugin.h"

namespace brelvo {
namespace {

using test::Call;
using test::RecordingPlugin;

// Keeps every evaluated script, so PageUpdates counts the values a restore sent to the page.
struct RecordingView : WebView {
    void LoadHtml(std::string_view) override {}
    void EvaluateScript(std::string_view script) override { scripts.emplace_back(script); }
    void Resize(int, int) override {}
    std::vector<std::string> scripts;
};

// Keeps each index and normalised value the plug-in reports to the host.
struct RecordingHost : HostCallbacks {
    void ParamChangedByPlugin(int index, double normalised) noexcept override { told.emplace_back(index, normalised); }
    std::vector<std::pair<int, double>> told;
};

// A plug-in with a page and a host attached, so a test sees what a restore sends where.
struct Fixture {
    // The page and host are attached before any restore so its notifications are captured. The
    // fixed marker makes the saved chunk four known bytes.
    Fixture()
    {
        plugin.AttachWebView(view);
        plugin.SetHostCallbacks(&host);
        plugin.writeMarker = 0x12345678;
    }
    // Copies the chunk's bytes so they can be compared and fed back into a restore.
    std::vector<std::uint8_t> Bytes(const ByteChunk& c) const { return {c.Data(), c.Data() + c.Size()}; }
    std::size_t PageUpdates() const { return view.scripts.size(); }
    RecordingPlugin plugin;
    RecordingView view;
    RecordingHost host;
};

// Builds little-endian bytes: 0x12345678 becomes 78 56 34 12, and -7 goes through uint32 to become
// F9 FF FF FF.
std::vector<std::uint8_t> Le32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
}

// Concatenates the parts in the order given.
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// These are the four header bytes vst2::SaveChunk writes first. A restore reads the chunk from
// offset 8 only when the data starts with exactly these bytes and is long enough.
const std::vector<std::uint8_t> kMagic = {0x74, 0x66, 0x66, 0x70};

// SaveChunk refuses any identifier other than Config().pluginCode and leaves the output empty. An
// accepted save holds only the plug-in's chunk, with no header.
TEST(StateFraming, AaxFilesTheChunkAloneUnderThePluginCode)
{
    Fixture f;
    f.plugin.writeMarker = 77;
    const std::uint32_t code = f.plugin.Config().pluginCode;
    ByteChunk out;
    EXPECT_FALSE(aax::SaveChunk(f.plugin, code + 1, out)) << "another chunk identifier is refused";
    EXPECT_EQ(out.Size(), 0);
    ASSERT_TRUE(aax::SaveChunk(f.plugin, code, out));
    EXPECT_EQ(f.Bytes(out), Le32(77));

    // A restore under the wrong identifier changes nothing on the page.
    EXPECT_FALSE(aax::RestoreChunk(f.plugin, code + 1, f.Bytes(out)));
    EXPECT_EQ(f.PageUpdates(), 0u);
    f.plugin.calls.clear();
    f.host.told.clear();
    ASSERT_TRUE(aax::RestoreChunk(f.plugin, code, f.Bytes(out)));
    ASSERT_EQ(f.plugin.calls.size(), 1u);
    EXPECT_EQ(f.plugin.calls[0], (Call{"read", 0, 4, 4}));
    EXPECT_EQ(f.plugin.calls[0].value, 77.0);
    // RecordingPlugin has 3 parameters by default, so each successful restore gives 3 host reports
    // and 3 page updates.
    EXPECT_EQ(f.host.told.size(), 3u) << "the host hears every parameter";
    EXPECT_EQ(f.PageUpdates(), 3u) << "and the page gets every value";
}

// Two bytes cannot hold the marker, so ReadStateChunk returns -1. RestoreChunk still returns true
// and updates the page.
TEST(StateFraming, AaxIgnoresTheReadResult)
{
    Fixture f;
    const std::uint32_t code = f.plugin.Config().pluginCode;
    EXPECT_TRUE(aax::RestoreChunk(f.plugin, code, std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(f.plugin.calls.back(), (Call{"read", 0, 2, -1}));
    EXPECT_EQ(f.PageUpdates(), 3u);
}

// The stream is the chunk followed by a 4-byte bypass word of 0 or 1. Reading the chunk stops at 4
// of the 8 bytes, and the bypass is read from there.
TEST(StateFraming, Vst3StreamIsTheChunkThenTheBypassState)
{
    for (bool bypass : {false, true}) {
        Fixture f;
        ByteChunk out;
        vst3::SaveState(f.plugin, bypass, out);
        EXPECT_EQ(f.Bytes(out), Join({Le32(0x12345678), Le32(bypass ? 1 : 0)}));
        EXPECT_EQ(vst3::RestoreState(f.plugin, f.Bytes(out)), std::optional<bool>(bypass));
        EXPECT_EQ(f.plugin.calls.back(), (Call{"read", 0, 8, 4}));
        EXPECT_EQ(f.PageUpdates(), 3u);
    }
}

// The bypass is read at the position ReadStateChunk returns. When the chunk or the bypass does not
// fit, RestoreState returns nullopt.
TEST(StateFraming, Vst3ReadsTheBypassWhereTheChunkEnds)
{
    struct Case {
        const char* why;
        std::vector<std::uint8_t> stream;
        std::optional<bool> bypass;
    };
    const Case cases[] = {
        {"any non-zero value is on", Join({Le32(5), Le32(-7)}), true},
        {"bytes after the bypass are left alone", Join({Le32(5), Le32(0), Le32(1)}), false},
        {"no bypass value behind the chunk", Le32(5), std::nullopt},
        {"bypass cut short", Join({Le32(5), {1, 0}}), std::nullopt},
        {"no chunk at all", {1, 2, 3}, std::nullopt},
    };
    // Each case gets a fresh Fixture so page counts do not carry over.
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(vst3::RestoreState(f.plugin, c.stream), c.bypass) << c.why;
        // The check tests whether the optional holds a value, not that value. So the case whose
        // bypass reads as false still expects 3 updates.
        EXPECT_EQ(f.PageUpdates(), c.bypass ? 3u : 0u) << c.why << ": the page is updated only when the bypass read";
    }
}

// SaveChunk writes an 8-byte header (the magic, then the value 65536), then the chunk. A restore
// reads the chunk from 8 and ends at 12.
TEST(StateFraming, Vst2ChunkHasTheHeaderThenTheChunk)
{
    Fixture f;
    ByteChunk out;
    vst2::SaveChunk(f.plugin, out);
    EXPECT_EQ(f.Bytes(out), Join({kMagic, Le32(65536), Le32(0x12345678)}));
    f.plugin.calls.clear();
    EXPECT_TRUE(vst2::RestoreChunk(f.plugin, f.Bytes(out)));
    ASSERT_EQ(f.plugin.calls.size(), 1u);
    EXPECT_EQ(f.plugin.calls[0], (Call{"read", 8, 12, 12}));
    EXPECT_EQ(f.PageUpdates(), 3u);
}

// Data that starts with the magic but is shorter than 8 bytes is not read at all. Data without the
// exact magic is read from 0. A failed read reports false and updates no page.
TEST(StateFraming, Vst2ReadsFrom8BehindTheMagicElseFrom0)
{
    struct Case {
        const char* why;
        std::vector<std::uint8_t> data;
        int start;     // where the chunk is read, or -1 when it is not read at all
        bool restored; // what the host is told
    };
    const Case cases[] = {
        {"header and chunk", Join({kMagic, Le32(1), Le32(9)}), 8, true},
        {"a bare chunk is read from 0", Join({Le32(9), Le32(1)}), 0, true},
        {"magic alone is too short", kMagic, -1, false},
        {"magic and 3 more bytes are too short", Join({kMagic, {0, 0, 1}}), -1, false},
        {"header without a chunk: missing", Join({kMagic, Le32(65536)}), 8, false},
        {"almost the magic is read from 0", Join({{0x74, 0x66, 0x66, 0x71}, Le32(1)}), 0, true},
        {"3 bytes: the chunk is missing", {0x74, 0x66, 0x66}, 0, false},
        {"empty", {}, 0, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(vst2::RestoreChunk(f.plugin, c.data), c.restored) << c.why;
        if (c.start < 0) {
            EXPECT_TRUE(f.plugin.calls.empty()) << c.why;
        } else {
            ASSERT_EQ(f.plugin.calls.size(), 1u) << c.why;
            EXPECT_EQ(f.plugin.calls[0].what, "read");
            EXPECT_EQ(f.plugin.calls[0].a, c.start) << c.why;
        }
        // A restore reported as successful always sends all 3 values to the page.
        EXPECT_EQ(f.PageUpdates(), c.restored ? 3u : 0u) << c.why;
    }
}

} // namespace
} // namespace brelvo
