#pragma once

// Not wired into the plug-in: only the limiter family uses it.

#include "dsp/limiter/CircularBuffer.h"

#include <vector>

namespace brelvo {

// A delay line sized in milliseconds. It only holds its storage and sizes; nothing passes samples through it.
class SimpleDelay : public CircularBuffer {
public:
    // Set-up thread: may allocate. New samples are 0, the old ones are kept.
    void SetLength(double ms);
    // Set-up thread.
    void SetSampleRate(int rate) noexcept { sampleRate = rate; }
    // Set-up thread: the delay in samples is rounded up.
    void SetDelayTime(double ms) noexcept;

    int GetLength() const noexcept { return length; }
    double GetLengthTime() const noexcept { return lengthTime; }
    int GetWriteIndex() const noexcept { return writeIndex; }
    bool IsReady() const noexcept { return ready; }
    int GetSampleRate() const noexcept { return sampleRate; }
    double GetDelayTime() const noexcept { return delayTime; }
    int GetDelaySamples() const noexcept { return delaySamples; }
    const std::vector<double>& GetBuffer() const noexcept { return buffer; }

private:
    std::vector<double> buffer;
    int length = 0;
    int writeIndex = 0;
    bool ready = false;
    int sampleRate = 44100;
    double delayTime = 10.0;
    double lengthTime = 0.0;
    int delaySamples = 441;
};

} // namespace brelvo
