#pragma once

namespace DspOld {

// A design request of the older filter generation. Frequencies and the sample rate
// share one unit: the transforms use only their ratio. Each design reads only the
// fields it needs; the others may stay 0.
struct FilterSpec {
    int order = 0;
    double sampleRate = 0.0;
    double cutoffFrequency = 0.0;
    double passbandRippleDb = 0.0;
    double stopBandDb = 0.0;
    double centreFrequency = 0.0;
    double normWidth = 0.0;
    double gainDb = 0.0;
    double rollOff = 0.0;
};

} // namespace DspOld
