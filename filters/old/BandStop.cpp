/*
 * Maps an analog low-pass layout to a digital band-stop. Each root goes through the bilinear map,
 * with infinity taken as z = -1, and images splits the result into two roots by a quadratic in z.
 * designZeros applies the same images to z = -1 alone to fill a zero list from given edges.
 */
#include "filters/old/BandStop.h"

#include <cmath>

#include "filters/old/BandEdges.h"

namespace DspOld {

namespace {

// The two band-stop images of the bilinear point z; plus for the first, minus for the second.
void images(double a, double k, const Complex& z, Complex& first, Complex& second) noexcept
{
    const Complex z2 = z * z;
    const Complex centre = a * Complex{1.0 - z.re, 0.0 - z.im};
    const Complex radicand =
        (4.0 * ((k * k + a * a) - 1.0)) * Complex{z2.re + 1.0, z2.im} + (8.0 * ((k * k - a * a) + 1.0)) * z;
    // The root is halved here, so first and second come out as centre ± half the square root, over
    // the denominator.
    const Complex root = 0.5 * sqrt(radicand);
    const Complex denominator = Complex{k + 1.0, 0.0} + (k - 1.0) * z;
    first = (centre + root) / denominator;
    second = (centre - root) / denominator;
}

void mapRoots(double a, double k, RootList& to, const RootList& from) noexcept
{
    to.setCount(2 * from.count());
    for (int i = 0; i < from.count(); ++i) {
        const Complex& s = from[i];
        const Complex z =
            isInfinity(s) ? Complex{-1.0, 0.0} : Complex{1.0 + s.re, s.im} / Complex{1.0 - s.re, 0.0 - s.im};
        images(a, k, z, to[2 * i], to[2 * i + 1]);
    }
}

} // namespace

void BandStop::transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept
{
    constexpr double pi = 3.141592653589793;
    const BandEdges edges = BandEdges::fromSpec(spec);
    const double a = edges.a();
    const double k = std::tan((edges.wu - edges.wl) / 2.0);
    mapRoots(a, k, digital.poles(), analog.poles());
    mapRoots(a, k, digital.zeros(), analog.zeros());
    // Normalised at pi when the band centre is under a quarter of the rate, else at 0.
    digital.setNormal(spec.centreFrequency / spec.sampleRate < 0.25 ? pi : 0.0, analog.normalGain());
}

void BandStop::designZeros(Layout& layout, double wl, double wu, int n) noexcept
{
    const BandEdges edges{wl, wu};
    const double a = edges.a();
    const double k = std::tan((wu - wl) / 2.0);
    RootList& zeros = layout.zeros();
    // Every pair is the same: n copies of the two images of z = -1.
    zeros.setCount(2 * n);
    for (int i = 0; i < n; ++i)
        images(a, k, {-1.0, 0.0}, zeros[2 * i], zeros[2 * i + 1]);
}

} // namespace DspOld
