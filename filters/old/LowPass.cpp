/*
 * Maps an analog layout into the z-plane as a low-pass using the bilinear transform, keeping the
 * normal point and gain unchanged.
 */
#include "filters/old/LowPass.h"

#include "filters/old/BilinearRoots.h"

#include <cmath>

namespace DspOld {

void LowPass::transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept
{
    constexpr double twoPi = 6.283185307179586;
    // The prewarp constant is tan(pi fc/fs), so fc = fs/4 gives k = 1.
    const double k = std::tan(((spec.cutoffFrequency * twoPi) / spec.sampleRate) * 0.5);
    mapBilinearRoots(k, false, digital.poles(), analog.poles());
    mapBilinearRoots(k, false, digital.zeros(), analog.zeros());
    digital.setNormal(analog.normalW(), analog.normalGain());
}

} // namespace DspOld
