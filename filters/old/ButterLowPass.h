#pragma once

#include "filters/old/Butter.h"
#include "filters/old/LowPass.h"
#include "filters/old/PoleFilter.h"

namespace DspOld {

// Butterworth low-pass of order up to N for Channels channels. Set up with a FilterSpec
// holding order, sample rate and cut-off; passes samples through until then.
template <int N, int Channels>
class ButterLowPass : public PoleFilterSpace<Butter, LowPass, N, Channels> {
};

} // namespace DspOld
