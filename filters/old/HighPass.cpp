/*
 * Maps an analog layout into the z-plane as a high-pass, using the bilinear transform with an
 * inverted prewarp constant.
 */
#include "filters/old/HighPass.h"

#include "filters/old/BilinearRoots.h"

#include <cmath>

namespace DspOld {

void HighPass::transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    // The constant is 1/tan(pi fc/fs). With fc a quarter of the sample rate, tan(pi/4) = 1, so k =
    // 1.
    const double k = 1.0 / std::tan(((spec.cutoffFrequency * twoPi) / spec.sampleRate) * 0.5);
    mapBilinearRoots(k, true, digital.poles(), analog.poles());
    mapBilinearRoots(k, true, digital.zeros(), analog.zeros());
    digital.setNormal(pi - analog.normalW(), analog.normalGain());
}

} // namespace DspOld
