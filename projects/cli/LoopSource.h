#pragma once
// The audio the edit command plays through the plug-in, over and over: an audio file, or a built-in
// test signal whose level sweeps the meters' range.

#include <string>
#include <vector>

namespace brelvo {

struct LoopSource {
    std::string description; // for the user: what is playing
    int sampleRate = 48000;
    int channels = 2;           // 1 or 2
    std::vector<float> samples; // interleaved frames, at least one

    int Frames() const { return static_cast<int>(samples.size() / static_cast<std::size_t>(channels)); }
};

// Four seconds of a 440 Hz tone in stereo at 48 kHz rising from -36 to -3 dBFS.
LoopSource MakeTestSignal();

// A mono or stereo file libsndfile reads (WAV, AIFF, FLAC, ...; 8 to 384 kHz), whole, in memory.
// Throws std::runtime_error with a plain reason when it cannot.
LoopSource LoadLoopSource(const std::string& path);

} // namespace brelvo
