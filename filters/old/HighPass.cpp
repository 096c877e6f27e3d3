#include "filters/old/HighPass.h"

#include <cmath>

namespace DspOld {

namespace {

void mapRoots(double k, RootList& to, const RootList& from) noexcept
{
    to.setCount(from.count());
    for (int i = 0; i < from.count(); ++i) {
        const Complex& s = from[i];
        if (isInfinity(s)) {
            to[i] = {1.0, 0.0};
            continue;
        }
        const Complex ks = k * s;
        to[i] = Complex{-(1.0 + ks.re), -ks.im} / Complex{1.0 - ks.re, 0.0 - ks.im};
    }
}

} // namespace

void HighPass::transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;
    const double k = 1.0 / std::tan(((spec.cutoffFrequency * twoPi) / spec.sampleRate) * 0.5);
    mapRoots(k, digital.poles(), analog.poles());
    mapRoots(k, digital.zeros(), analog.zeros());
    digital.setNormal(pi - analog.normalW(), analog.normalGain());
}

} // namespace DspOld
