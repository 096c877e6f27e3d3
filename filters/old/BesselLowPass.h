#pragma once

// Not wired into the plug-in: the older generation offers it; nothing in the program creates one.

#include "filters/old/Bessel.h"
#include "filters/old/LowPass.h"
#include "filters/old/PoleFilter.h"

namespace DspOld {

// Bessel low-pass of order up to N for Channels channels. Set up with a FilterSpec
// holding order, sample rate and cut-off; passes samples through until then.
template <int N, int Channels>
class BesselLowPass : public PoleFilterSpace<Bessel, LowPass, N, Channels> {
};

} // namespace DspOld
