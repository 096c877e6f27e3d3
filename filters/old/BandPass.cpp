/*
 * Maps an analog low-pass layout to a digital band-pass. Band edges come from the spec, and every
 * pole and zero becomes two roots through the bilinear map and a quadratic. The normalisation
 * point is chosen from the prototype's own.
 */
#include "filters/old/BandPass.h"

#include <cmath>

#include "filters/old/BandEdges.h"

namespace DspOld {

namespace {

void mapRoots(double a, double k, RootList& to, const RootList& from) noexcept
{
    // f is k^2 (a^2 - 1), the term the radicand uses twice.
    const double f = (a * a - 1.0) * k * k;
    to.setCount(2 * from.count());
    for (int i = 0; i < from.count(); ++i) {
        const Complex& s = from[i];
        // A root at infinity becomes the pair -1 and +1.
        if (isInfinity(s)) {
            to[2 * i] = {-1.0, 0.0};
            to[2 * i + 1] = {1.0, 0.0};
            continue;
        }
        const Complex z = Complex{1.0 + s.re, s.im} / Complex{1.0 - s.re, 0.0 - s.im};
        const Complex z2 = z * z;
        const Complex onePlusZ{1.0 + z.re, z.im};
        const Complex numerator = ((2.0 * a) * k) * onePlusZ;
        const Complex radicand = (4.0 * (f + 1.0)) * z2 + (8.0 * (f - 1.0)) * z + Complex{4.0 * (f + 1.0), 0.0};
        const Complex root = sqrt(radicand);
        const Complex denominator = Complex{2.0 * (k + 1.0), 0.0} + (2.0 * (k - 1.0)) * z;
        to[2 * i] = (numerator - root) / denominator;
        to[2 * i + 1] = (numerator + root) / denominator;
    }
}

} // namespace

void BandPass::transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept
{
    constexpr double pi = 3.141592653589793;
    const BandEdges edges = BandEdges::fromSpec(spec);
    const double a = edges.a();
    const double k = 1.0 / std::tan((edges.wu - edges.wl) / 2.0);
    mapRoots(a, k, digital.poles(), analog.poles());
    mapRoots(a, k, digital.zeros(), analog.zeros());

    double normalW = 0.0;
    // A prototype normalised at 0 is measured at the geometric centre of the edges. Any other is
    // measured at pi or at 0, depending on which side of a quarter of the rate the centre lies.
    if (analog.normalW() == 0.0)
        normalW = 2.0 * std::atan(std::sqrt(std::tan(edges.wl / 2.0) * std::tan(edges.wu / 2.0)));
    else
        normalW = spec.centreFrequency / spec.sampleRate < 0.25 ? pi : 0.0;
    digital.setNormal(normalW, analog.normalGain());
}

} // namespace DspOld
