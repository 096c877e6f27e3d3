#include "projects/cli/LoopSource.h"

#include <sndfile.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace brelvo {

namespace {

// Beyond this the file would not fit in memory comfortably (about 40 minutes of 48 kHz stereo).
constexpr sf_count_t kMaxSamples = sf_count_t{1} << 28;

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

}  // namespace

LoopSource MakeTestSignal() {
  LoopSource source;
  source.sampleRate = 48000;
  source.channels = 2;
  const int frames = 4 * source.sampleRate;
  source.samples.resize(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / source.sampleRate;
    const double dB = -36.0 + 33.0 * i / frames;
    const auto v = static_cast<float>(std::pow(10.0, dB / 20.0) * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    source.samples[2 * static_cast<std::size_t>(i)] = v;
    source.samples[2 * static_cast<std::size_t>(i) + 1] = v;
  }
  source.description = "the built-in test signal (440 Hz rising from -36 to -3 dBFS every 4 s, stereo, 48000 Hz)";
  return source;
}

LoopSource LoadLoopSource(const std::string& path) {
  SF_INFO info{};
  const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
  if (!file) throw std::runtime_error("cannot read '" + path + "': " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2)
    throw std::runtime_error("'" + path + "' has " + std::to_string(info.channels) +
                             " channels; the plug-in takes mono or stereo");
  if (info.samplerate <= 0) throw std::runtime_error("'" + path + "' has no valid sample rate");
  if (info.frames <= 0) throw std::runtime_error("'" + path + "' holds no audio");
  if (info.frames > kMaxSamples / info.channels) throw std::runtime_error("'" + path + "' is too long to loop in memory");

  LoopSource source;
  source.sampleRate = info.samplerate;
  source.channels = info.channels;
  source.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t read = sf_readf_float(file.get(), source.samples.data(), info.frames);
  if (read <= 0) throw std::runtime_error("cannot read the audio of '" + path + "': " + sf_strerror(file.get()));
  source.samples.resize(static_cast<std::size_t>(read * info.channels));
  source.description = "'" + path + "' (" + (info.channels == 1 ? "mono" : "stereo") + ", " +
                       std::to_string(info.samplerate) + " Hz, " +
                       Seconds(static_cast<double>(read) / info.samplerate) + ")";
  return source;
}

}  // namespace brelvo
