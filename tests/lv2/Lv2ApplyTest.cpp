// lv2apply, a real host that runs one frame per call, against the command's own renderer with blocks
// of one frame: the same file, the same settings, the same samples.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "lv2/LilvHost.h"
#include "lv2/TestSignal.h"
#include "lv2/ToolRunner.h"
#include "plugin/Params.h"
#include "projects/lv2/TtlWriter.h"

namespace brelvo::lv2test {
namespace {

// Half a second of audio at 48000 Hz, so each file holds 24000 frames (48000 samples, since both
// files are stereo).
constexpr int kRate = 48000;
constexpr int kFrames = kRate / 2;

// Holds what libsndfile reports for a file. The test checks rate and format against what the two
// tools should produce.
struct Audio {
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<float> samples; // interleaved
};

// If the file cannot be opened, the test records a non-fatal failure and returns an Audio with no
// samples, so the size assertions below fail instead of reading out of range. Otherwise it sizes
// the buffer to frames × channels and reads the whole file at once.
Audio ReadFile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Audio a;
    if (f == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return a;
    }
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.format = info.format;
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

// Writes the shared input as a 32-bit float WAV whose two channels come from different TestSignal
// indices, so a swapped or duplicated channel would show up as a difference. The ASSERTs end this
// function early on failure; they do not end the calling test.
void WriteStereoFloatFile(const std::string& path)
{
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = kRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto left = TestSignal(0, kFrames);
    const auto right = TestSignal(1, kFrames);
    std::vector<float> interleaved;
    for (int i = 0; i < kFrames; ++i) {
        interleaved.push_back(left[static_cast<std::size_t>(i)]);
        interleaved.push_back(right[static_cast<std::size_t>(i)]);
    }
    // Every frame must be written, or the two tools would read a shorter input than the comparison
    // expects.
    ASSERT_EQ(sf_writef_float(f, interleaved.data(), kFrames), kFrames);
    sf_close(f);
}

// param indexes kParamTable; value is passed as text to both tools.
struct Setting {
    int param;
    float value; // exactly representable as a 32-bit control value
};

// latency is counted in frames, not in interleaved samples.
struct Case {
    const char* name;
    std::vector<Setting> settings;
    int latency; // the command moves its output back by it, lv2apply does not
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Single quotes keep paths with blanks as one shell word in the command lines below.
std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

class Lv2Apply : public testing::TestWithParam<Case> {};

TEST_P(Lv2Apply, EqualsTheCommandRenderingOneFrameAtATime)
{
    const Case& c = GetParam();
    // The process id and the case name keep parallel runs, and the two cases, from writing into
    // the same folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("brelvo_lv2apply_" + std::to_string(getpid()) + "_" + c.name);
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.wav").string();
    const std::string viaLv2 = (dir / "lv2apply.wav").string();
    const std::string viaCommand = (dir / "render.wav").string();
    WriteStereoFloatFile(in);

    std::string lv2apply = SanitizerPreload() + "lv2apply -i " + Quote(in) + " -o " + Quote(viaLv2);
    // --block 1 makes the command render one frame per call, which matches how lv2apply runs the
    // plug-in.
    std::string render = std::string(BRELVOZILK_PATH) + " render " + Quote(in) + " " + Quote(viaCommand) + " --block 1";
    for (const Setting& s : c.settings) {
        char value[32];
        // %g prints 4.5 as "4.5" and -72 as "-72". Because each value is exactly representable,
        // both tools parse back the same float.
        std::snprintf(value, sizeof value, "%g", static_cast<double>(s.value));
        const ParamDecl& decl = kParamTable[static_cast<std::size_t>(s.param)];
        const std::string name(decl.name);
        lv2apply += " -c " + lv2::PortSymbol(name) + " " + value;
        // The port takes a list's position; the command its text (a number there is a bit depth or a rate).
        const std::string text =
            decl.texts.empty() ? value : std::string(decl.texts[static_cast<std::size_t>(s.value)]);
        // For a list such as kOversampling with value 1, the port gets "1", while the command gets
        // the list's text at position 1.
        render += " --set " + Quote(name + "=" + text);
    }
    // The plug-in URI goes after all the options.
    lv2apply += std::string(" ") + kStereoUri;

    const ToolResult a = RunTool(lv2apply);
    ASSERT_EQ(a.exitCode, 0) << lv2apply << "\n" << a.output;
    const ToolResult b = RunTool(render);
    ASSERT_EQ(b.exitCode, 0) << render << "\n" << b.output;

    const Audio x = ReadFile(viaLv2);
    const Audio y = ReadFile(viaCommand);
    EXPECT_EQ(x.channels, 2);
    EXPECT_EQ(y.channels, 2);
    EXPECT_EQ(x.rate, kRate);
    EXPECT_EQ(y.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << "the command keeps the input's 32-bit float encoding";
    ASSERT_EQ(x.samples.size(), static_cast<std::size_t>(2 * kFrames));
    ASSERT_EQ(y.samples.size(), x.samples.size());
    // lv2apply's frame i + latency is the command's frame i.
    const std::size_t shift = 2 * static_cast<std::size_t>(c.latency);
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i + shift < x.samples.size(); ++i) {
        // The comparison is exact, not toleranced. The post-increment means first is set only at
        // the first mismatch, while every mismatch is still counted.
        if (x.samples[i + shift] != y.samples[i] && differing++ == 0)
            first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at frame " << first / 2 << ": lv2apply " << x.samples[first + shift]
                             << ", render " << y.samples[first];
    // If the output were all zeros, matching silence would pass the comparison, so at least one
    // non-zero sample is required.
    bool silent = true;
    for (float v : x.samples)
        silent = silent && v == 0.0f;
    EXPECT_FALSE(silent);
    // This line is reached only when no ASSERT failed, so a failing run leaves its files behind.
    std::filesystem::remove_all(dir);
}

// The command's settings follow the links in their order; lv2apply's ports link nothing: a linked value
// is given as the port holds it, after the value it follows.
INSTANTIATE_TEST_SUITE_P(Settings, Lv2Apply,
                         testing::Values(Case{"NoOversampling",
                                              {{kLinkIoGain, 0},
                                               {kInputGain, 6},
                                               {kOutputGain, -3},
                                               {kInputDrive, 40},
                                               {kAdcBitDepth, 5},
                                               {kDacDitherLevel, -72},
                                               {kPreEmphasisGain, 4},
                                               {kDeEmphasisGain, -4},
                                               {kOversampling, 0}},
                                              0},
                                         Case{"TwoX",
                                              {{kInputGain, 4.5f},
                                               {kOutputGain, -4.5f},
                                               {kAdcResampleFreq, 3},
                                               {kAdcResampleInterpolation, 3},
                                               {kPreEmphasisFreq, 5000},
                                               {kOversampling, 1}},
                                              5}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace brelvo::lv2test
