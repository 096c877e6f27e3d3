// Whole-plug-in renders of a fixed set of settings, rates, oversampling choices, block sizes and
// channel counts, each compared bit for bit with the SHA-256 of its samples in GoldenRenders.txt.
// A row that changes means the sound changed; only scripts/regenerate-golden-renders rewrites the table.
// The maths library picks its exp, pow, log and sine for the processor (with FMA or without), and the
// variants may differ in the last bit: a row holds the hash of each variant that renders it differently,
// as the script found them, and a render passes when it matches one of them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "PluginRig.h"

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

struct GoldenCase {
    std::string name;
    double rate = 48000;
    int block = 512;
    int channels = 2;
    // Host changes in this order, each in the parameter's own unit; "Oversampling" starts at "None".
    std::vector<std::pair<int, double>> settings;
};

constexpr int kFrames = 9000; // no block size divides it: every render ends on a short block

// Two different, deterministic channels: sines, a DC offset, a burst at full scale and noise from a
// fixed linear congruential generator.
std::vector<std::vector<double>> Input(int channels, double rate)
{
    std::vector<std::vector<double>> x(static_cast<std::size_t>(channels), std::vector<double>(kFrames));
    std::uint32_t seed = 12345;
    for (int c = 0; c < channels; ++c) {
        const double f1 = c == 0 ? 997.0 : 613.0, f2 = c == 0 ? 7919.0 : 11003.0;
        for (int i = 0; i < kFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.2;
            const double t = i / rate;
            double v = 0.45 * std::sin(2 * M_PI * f1 * t) + 0.25 * std::sin(2 * M_PI * f2 * t) + noise + 0.05;
            if (i >= 3000 && i < 3100)
                v = (i % 2 == 0) ? 1.0 : -1.0;
            x[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = v;
        }
    }
    return x;
}

std::string Sha256(const std::vector<std::vector<double>>& channels)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (const auto& ch : channels)
        EVP_DigestUpdate(ctx, ch.data(), ch.size() * sizeof(double));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::vector<std::vector<double>> Render(const GoldenCase& row)
{
    // The analog stages draw their component tolerance from the unseeded run-time generator: every row
    // starts from its unseeded state, so a row's result does not depend on the rows before it.
    std::srand(1);
    PluginRig rig(RigOptions{HostFormat::Vst3, row.rate, row.block, row.channels, ""});
    rig.Set(kOversampling, 0);
    for (const auto& [index, value] : row.settings)
        rig.Set(index, value);

    auto x = Input(row.channels, row.rate);
    for (int start = 0; start < kFrames; start += row.block) {
        const int n = std::min(row.block, kFrames - start);
        std::vector<std::vector<double>> block;
        for (const auto& ch : x)
            block.emplace_back(ch.begin() + start, ch.begin() + start + n);
        rig.Process(block);
        for (std::size_t c = 0; c < x.size(); ++c)
            std::copy(block[c].begin(), block[c].end(), x[c].begin() + start);
    }
    return x;
}

GoldenCase Row(std::string name, std::vector<std::pair<int, double>> settings)
{
    GoldenCase row;
    row.name = std::move(name);
    row.settings = std::move(settings);
    return row;
}

std::string Number(double v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

// The base (48 kHz, blocks of 512, stereo, no oversampling, the defaults) and rows that vary one or two
// things from it, then a few that combine several.
std::vector<GoldenCase> Cases()
{
    std::vector<GoldenCase> rows;
    rows.push_back(Row("base", {}));

    const auto eachValue = [&](const char* label, int index, std::vector<double> values) {
        for (double v : values)
            rows.push_back(Row(std::string(label) + "=" + Number(v), {{index, v}}));
    };
    eachValue("adc", kAdcEnabled, {0});
    eachValue("adc-bit-reduction", kAdcBitReductionEnabled, {0});
    eachValue("adc-bits", kAdcBitDepth, {0, 1, 2, 4, 5, 6, 7});
    eachValue("adc-resample", kAdcResampleEnabled, {0});
    eachValue("adc-interpolation", kAdcResampleInterpolation, {0, 1, 3});
    eachValue("adc-freq", kAdcResampleFreq, {1, 2, 3, 4, 5, 6});
    eachValue("adc-antialias", kAdcAntialiasEnabled, {0});
    eachValue("dac", kDacEnabled, {0});
    eachValue("dac-bit-reduction", kDacBitReductionEnabled, {0});
    eachValue("dac-bits", kDacBitDepth, {0, 1, 2, 4, 5, 6, 7});
    eachValue("dac-dither", kDacDitherLevel, {-120, -40});
    eachValue("input-gain", kInputGain, {-15, 7.5, 15});
    eachValue("input-drive", kInputDrive, {50, 100});
    eachValue("input-hiss", kInputHiss, {0});
    eachValue("input-analog", kInputEnabled, {0});
    eachValue("output-gain", kOutputGain, {-15, 7.5, 15});
    eachValue("output-drive", kOutputDrive, {50, 100});
    eachValue("output-hiss", kOutputHiss, {0});
    eachValue("output-analog", kOutputEnabled, {0});
    eachValue("pre-gain", kPreEmphasisGain, {-15, 6, 15});
    eachValue("de-gain", kDeEmphasisGain, {-6, 15});
    eachValue("link-io", kLinkIoGain, {0});
    eachValue("oversampling", kOversampling, {1, 2, 3});
    rows.push_back(Row("pre-1000Hz+6dB", {{kPreEmphasisFreq, 1000}, {kPreEmphasisGain, 6}}));
    rows.push_back(Row("pre-15000Hz+6dB", {{kPreEmphasisFreq, 15000}, {kPreEmphasisGain, 6}}));
    rows.push_back(Row("de-1000Hz-9dB", {{kDeEmphasisFreq, 1000}, {kDeEmphasisGain, -9}}));
    rows.push_back(Row("de-12000Hz+9dB", {{kDeEmphasisFreq, 12000}, {kDeEmphasisGain, 9}}));
    rows.push_back(Row("emphasis-unlinked", {{kLinkEmphasis, 0}, {kPreEmphasisGain, 9}, {kDeEmphasisGain, 3}}));
    rows.push_back(Row("link-io-off+output-gain", {{kLinkIoGain, 0}, {kInputGain, 6}, {kOutputGain, 3}}));

    for (double rate : {44100.0, 96000.0}) {
        GoldenCase row = Row("rate=" + Number(rate), {});
        row.rate = rate;
        rows.push_back(row);
        for (int os : {1, 2, 3}) {
            GoldenCase over = Row("rate=" + Number(rate) + "+oversampling=" + Number(os), {{kOversampling, os}});
            over.rate = rate;
            rows.push_back(over);
        }
    }
    for (int block : {1, 64, 4096}) {
        for (int os : {0, 2}) {
            GoldenCase row = Row("block=" + Number(block) + "+oversampling=" + Number(os), {{kOversampling, os}});
            row.block = block;
            rows.push_back(row);
        }
    }
    for (int os : {0, 1, 2}) {
        GoldenCase row = Row("mono+oversampling=" + Number(os), {{kOversampling, os}});
        row.channels = 1;
        rows.push_back(row);
    }

    GoldenCase a = Row("combined-96k-4x-block64-emphasis-drive", {{kOversampling, 2},
                                                                  {kPreEmphasisGain, 12},
                                                                  {kPreEmphasisFreq, 5000},
                                                                  {kInputDrive, 80},
                                                                  {kOutputDrive, 30},
                                                                  {kAdcResampleFreq, 4},
                                                                  {kAdcBitDepth, 6}});
    a.rate = 96000;
    a.block = 64;
    rows.push_back(a);
    GoldenCase b = Row("combined-44k-mono-auto-8k-hold", {{kOversampling, 3},
                                                          {kAdcResampleFreq, 5},
                                                          {kAdcResampleInterpolation, 1},
                                                          {kDacBitDepth, 6},
                                                          {kDacDitherLevel, -40},
                                                          {kInputGain, 9}});
    b.rate = 44100;
    b.channels = 1;
    b.block = 4096;
    rows.push_back(b);
    GoldenCase c = Row("combined-48k-2x-block1-unlinked", {{kOversampling, 1},
                                                           {kLinkEmphasis, 0},
                                                           {kDeEmphasisGain, 9},
                                                           {kDeEmphasisFreq, 2000},
                                                           {kLinkIoGain, 0},
                                                           {kOutputGain, -6},
                                                           {kAdcResampleInterpolation, 0},
                                                           {kAdcResampleFreq, 3}});
    c.block = 1;
    rows.push_back(c);
    GoldenCase d = Row("combined-96k-none-analog-off-converters-raw", {{kInputEnabled, 0},
                                                                       {kOutputEnabled, 0},
                                                                       {kAdcAntialiasEnabled, 0},
                                                                       {kAdcResampleFreq, 6},
                                                                       {kAdcResampleInterpolation, 2},
                                                                       {kDacBitReductionEnabled, 0}});
    d.rate = 96000;
    rows.push_back(d);
    return rows;
}

std::filesystem::path TablePath()
{
    if (const char* dir = std::getenv("BRELVO_SOURCE_DIR"))
        return std::filesystem::path(dir) / "tests/plugin/GoldenRenders.txt";
    return std::filesystem::path(__FILE__).parent_path() / "GoldenRenders.txt";
}

// Each row's name, then one or more hashes.
std::map<std::string, std::vector<std::string>> ReadTable()
{
    std::map<std::string, std::vector<std::string>> table;
    std::ifstream in(TablePath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, hash;
        if (!(fields >> name))
            continue;
        auto& hashes = table[name];
        while (fields >> hash)
            hashes.push_back(hash);
    }
    return table;
}

TEST(GoldenRender, EveryRowRendersTheSamplesOfOneOfItsStoredHashes)
{
    const std::vector<GoldenCase> rows = Cases();
    // The regeneration script's pass under one maths-library variant: the renders' hashes into a file.
    if (const char* path = std::getenv("BRELVO_GOLDEN_RENDERS_OUT"); path && *path) {
        std::ofstream out(path);
        for (const GoldenCase& row : rows)
            out << row.name << ' ' << Sha256(Render(row)) << '\n';
        ASSERT_TRUE(out.good()) << "could not write " << path;
        GTEST_SKIP() << "wrote " << rows.size() << " rows to " << path;
    }
    const auto table = ReadTable();
    ASSERT_EQ(table.size(), rows.size()) << TablePath() << " holds a row per case";
    for (const GoldenCase& row : rows) {
        const auto stored = table.find(row.name);
        ASSERT_NE(stored, table.end()) << row.name << " is missing from " << TablePath();
        const std::vector<std::string>& hashes = stored->second;
        const std::string hash = Sha256(Render(row));
        EXPECT_NE(std::find(hashes.begin(), hashes.end(), hash), hashes.end())
            << row.name << ": the render's samples changed (" << hash << ")";
    }
}

} // namespace
} // namespace brelvo
