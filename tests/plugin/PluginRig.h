#pragma once
// One BrelvoZilk instance driven through a host profile, with helpers to set parameters the way a
// host does and to run audio through it.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/HostCallbacks.h"
#include "framework/HostProfile.h"
#include "framework/WebView.h"
#include "plugin/BrelvoZilk.h"

namespace brelvo::test {

struct RigOptions {
    HostFormat format = HostFormat::Vst3;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::string hostName = "";
};

class PluginRig {
public:
    explicit PluginRig(const RigOptions& options = {})
        : plugin(InstanceInfo{options.hostName}), host(plugin, options.format)
    {
        host.Initialise();
        host.SetChannelConnections(options.channels, options.channels);
        host.SetSampleRateAndBlockSize(options.sampleRate, options.blockSize);
    }

    // A host change to `value` in the parameter's own unit.
    void Set(int index, double value) { host.SetParamFromHost(index, plugin.GetParam(index).ToNormalised(value)); }
    // A value stored without telling the plug-in: only a reset can pick it up.
    void Store(int index, double value) { plugin.GetParam(index).Set(value); }

    // Runs the channels through one host block, in place.
    void Process(std::vector<std::vector<double>>& channels)
    {
        double* pointers[2] = {nullptr, nullptr};
        for (std::size_t c = 0; c < channels.size() && c < 2; ++c)
            pointers[c] = channels[c].data();
        host.ProcessBlock(pointers, pointers, static_cast<int>(channels.front().size()));
    }
    std::vector<double> ProcessMono(std::vector<double> x)
    {
        std::vector<std::vector<double>> channels{std::move(x)};
        Process(channels);
        return channels[0];
    }

    BrelvoZilk plugin;
    HostProfile host;
};

// The audio thread of a stress test: `blocks` host blocks of 1 to maxFrames frames (noise on the left,
// a sine advancing sineStep per sample on the right) through the rig, in place. beforeBlock(block) runs
// first on this thread, where a host may change the layout. Returns how many output samples were not
// finite numbers.
template <typename BeforeBlock>
long RunStressAudio(PluginRig& rig, int blocks, int maxFrames, double sineStep, BeforeBlock beforeBlock)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> left(static_cast<std::size_t>(maxFrames)), right(static_cast<std::size_t>(maxFrames));
    double* channels[] = {left.data(), right.data()};
    long nonFinite = 0;
    for (int block = 0; block < blocks; ++block) {
        beforeBlock(block);
        const int frames = 1 + static_cast<int>(random() % static_cast<unsigned>(maxFrames));
        for (int i = 0; i < frames; ++i) {
            left[static_cast<std::size_t>(i)] = 0.9 * unit(random);
            right[static_cast<std::size_t>(i)] = 0.5 * std::sin(sineStep * (block * maxFrames + i));
        }
        rig.host.ProcessBlock(channels, channels, frames);
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(left[static_cast<std::size_t>(i)]) || !std::isfinite(right[static_cast<std::size_t>(i)]))
                ++nonFinite;
    }
    return nonFinite;
}

inline std::vector<double> Sine(int frames, double hz, double rate, double amplitude)
{
    std::vector<double> x(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * std::sin(2 * M_PI * hz * i / rate);
    return x;
}

// Records what the instance tells its host.
struct HostRecorder : HostCallbacks {
    void ParamChangedByPlugin(int index, double normalised) noexcept override
    {
        changes.push_back({index, normalised});
    }
    void LatencyChanged(int samples) noexcept override { latencies.push_back(samples); }
    std::vector<std::pair<int, double>> changes;
    std::vector<int> latencies;
};

// Records the scripts the instance sends its page.
struct PageRecorder : WebView {
    void LoadHtml(std::string_view) override {}
    void EvaluateScript(std::string_view script) override { scripts.emplace_back(script); }
    void Resize(int, int) override {}
    std::vector<std::string> scripts;
};

// A fixture whose rig reports to a recording host and a recording page while each test runs.
class RecordedRig : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.plugin.SetHostCallbacks(&host);
        rig.plugin.AttachWebView(page);
    }
    void TearDown() override { rig.plugin.DetachWebView(); }

    PluginRig rig;
    HostRecorder host;
    PageRecorder page;
};

} // namespace brelvo::test
