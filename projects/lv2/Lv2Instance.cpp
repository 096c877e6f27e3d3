#include "projects/lv2/Lv2Instance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace brelvo::lv2 {

namespace {

// Longest slice prepared at once; a host promising more still gets everything, in slices.
constexpr int kLargestPreparedBlock = BrelvoZilk::kMaxBlockFrames;

int PreparedBlock(int hostMax) {
  return hostMax > 0 ? std::min(hostMax, kLargestPreparedBlock) : kDefaultMaxBlock;
}

// Host values below the 32-bit normal range are written as 0, so no host ever sees a subnormal.
float ToHostSample(double x) noexcept {
  const auto f = static_cast<float>(x);
  return std::fabs(f) < FLT_MIN ? 0.0f : f;
}

}  // namespace

Lv2Instance::Lv2Instance(int channels_, double sampleRate_, const HostFeatures& features_)
    : channels(channels_),
      sampleRate(sampleRate_),
      features(features_),
      maxBlock(PreparedBlock(features_.maxBlockLength)),
      plugin(CreatePluginInstance({})),
      profile(*plugin, HostFormat::Vst3) {
  if (channels < 1 || channels > 2) throw std::invalid_argument("channel count must be 1 or 2");
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) throw std::invalid_argument("sample rate must be positive");
  for (int c = 0; c < channels; ++c) {
    inBuffers[c].assign(static_cast<std::size_t>(maxBlock), 0.0);
    outBuffers[c].assign(static_cast<std::size_t>(maxBlock), 0.0);
    inPtrs[c] = inBuffers[c].data();
    outPtrs[c] = outBuffers[c].data();
  }
  profile.SetChannelConnections(channels, channels);
  profile.Initialise();
  // The ports start at the defaults the initialisation just applied.
  for (int i = 0; i < kNumControlPorts; ++i) lastControls[i] = static_cast<float>(plugin->GetParam(i).Value());
}

void Lv2Instance::ConnectPort(std::uint32_t port, void* data) noexcept {
  if (port < static_cast<std::uint32_t>(kNumControlPorts)) {
    controls[port] = static_cast<const float*>(data);
  } else if (port == static_cast<std::uint32_t>(kLatencyPort)) {
    latency = static_cast<float*>(data);
  } else if (port < static_cast<std::uint32_t>(NumPorts(channels))) {
    const int p = static_cast<int>(port) - kFirstAudioPort;
    if (p < channels) {
      audioIn[p] = static_cast<const float*>(data);
    } else {
      audioOut[p - channels] = static_cast<float*>(data);
    }
  }
}

// The host's rate arrives here, after the defaults, as a VST3 host sets it up before processing.
// From here on re-designs wait for the audio thread (a restore included).
void Lv2Instance::Activate() {
  profile.SetSampleRateAndBlockSize(sampleRate, maxBlock);
  profile.SetProcessing(true);
}

// What was left for the audio thread is applied now.
void Lv2Instance::Deactivate() { profile.SetProcessing(false); }

void Lv2Instance::ApplyControlChanges() noexcept {
  for (int i = 0; i < kNumControlPorts; ++i) {
    if (controls[i] == nullptr) continue;
    const float v = *controls[i];
    // A value that is no number at all is not a setting; the last one stays.
    if (v == lastControls[i] || !std::isfinite(v)) continue;
    lastControls[i] = v;
    // The host's plain value, stored as such (a round trip through 0..1 could move it off a whole Hz).
    profile.SetParamValueFromHost(i, static_cast<double>(v), 0);
  }
}

void Lv2Instance::Run(std::uint32_t nFrames) noexcept {
  if (nFrames == 0) return;
  ApplyControlChanges();
  bool connected = true;
  for (int c = 0; c < channels; ++c) connected = connected && audioIn[c] != nullptr && audioOut[c] != nullptr;
  if (connected) {
    for (std::uint32_t offset = 0; offset < nFrames;) {
      const int n = static_cast<int>(std::min<std::uint32_t>(nFrames - offset, static_cast<std::uint32_t>(maxBlock)));
      ProcessSlice(offset, n);
      offset += static_cast<std::uint32_t>(n);
    }
  }
  if (latency != nullptr) *latency = static_cast<float>(plugin->GetLatency());
}

void Lv2Instance::ProcessSlice(std::uint32_t offset, int nFrames) noexcept {
  for (int c = 0; c < channels; ++c) {
    const float* in = audioIn[c] + offset;
    std::copy(in, in + nFrames, inPtrs[c]);
  }
  profile.ProcessBlock(inPtrs.data(), outPtrs.data(), nFrames);
  for (int c = 0; c < channels; ++c) {
    float* out = audioOut[c] + offset;
    std::transform(outPtrs[c], outPtrs[c] + nFrames, out, ToHostSample);
  }
}

}  // namespace brelvo::lv2
