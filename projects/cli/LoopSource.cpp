/*
 * Builds the audio held in memory for looping. It is either a synthesised stereo tone whose level
 * climbs across the meters, or a whole file read through libsndfile after its channel count, rate
 * and length are checked. Samples are stored interleaved as floats, with the rate, the channel
 * count and a description for the user beside them.
 */
#include "projects/cli/LoopSource.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "projects/cli/Render.h"
#include "projects/cli/SoundFile.h"
#include "projects/cli/Text.h"

namespace brelvo {

namespace {

// Beyond this the file would not fit in memory comfortably (about 45 minutes of 48 kHz stereo).
constexpr sf_count_t kMaxSamples = sf_count_t{1} << 28;

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

} // namespace

LoopSource MakeTestSignal()
{
    LoopSource source;
    source.sampleRate = 48000;
    source.channels = 2;
    // That is 192000 frames at 48 kHz, two samples each, for 384000 floats.
    const int frames = 4 * source.sampleRate;
    source.samples.resize(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / source.sampleRate;
        // The level rises linearly in dB from -36 at the first frame to just under -3 at the last,
        // so the amplitude 10^(dB/20) runs from about 0.016 to 0.71.
        const double dB = -36.0 + 33.0 * i / frames;
        const auto v = static_cast<float>(std::pow(10.0, dB / 20.0) * std::sin(2.0 * std::numbers::pi * 440.0 * t));
        source.samples[2 * static_cast<std::size_t>(i)] = v;
        source.samples[2 * static_cast<std::size_t>(i) + 1] = v;
    }
    source.description = "the built-in test signal (440 Hz rising from -36 to -3 dBFS every 4 s, stereo, 48000 Hz)";
    return source;
}

LoopSource LoadLoopSource(const std::string& path)
{
    SoundFileReader reader(path);
    const SF_INFO& info = reader.Info();
    if (info.channels < 1 || info.channels > 2)
        throw std::runtime_error(
            Cat("'", path, "' has ", std::to_string(info.channels), " channels; the plug-in takes mono or stereo"));
    if (info.samplerate < kMinRenderRate || info.samplerate > kMaxRenderRate)
        throw std::runtime_error(Cat("'", path, "' runs at ", std::to_string(info.samplerate),
                                     " Hz; the plug-in takes ", std::to_string(kMinRenderRate), " to ",
                                     std::to_string(kMaxRenderRate), " Hz"));
    // Compared in frames by dividing the limit by the channel count, so no product can overflow;
    // stereo allows up to 2^27 frames.
    if (info.frames > kMaxSamples / info.channels)
        throw std::runtime_error(Cat("'", path, "' is too long to loop in memory"));

    LoopSource source;
    source.sampleRate = info.samplerate;
    source.channels = info.channels;
    std::vector<double> chunk(static_cast<std::size_t>(65536 * info.channels));
    // Read returns a frame count and zero at the end; read times channels values are appended,
    // each converted from double to float.
    while (const long read = reader.Read(chunk.data(), 65536))
        source.samples.insert(source.samples.end(), chunk.begin(), chunk.begin() + read * info.channels);
    // A file with no frames is refused here, so every source holds at least one frame.
    if (source.samples.empty())
        throw std::runtime_error(Cat("'", path, "' holds no audio"));
    source.description =
        Cat("'", path, "' (", info.channels == 1 ? "mono" : "stereo", ", ", std::to_string(info.samplerate), " Hz, ",
            Seconds(static_cast<double>(source.Frames()) / info.samplerate), ")");
    return source;
}

} // namespace brelvo
