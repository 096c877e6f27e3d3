/*
 * Builds digital pole/zero layouts from analog prototypes by the bilinear transform. Each
 * constructor clears the digital layout, derives its prewarped constants from the normalised
 * frequencies, maps every analog root through its own transform, and sets the digital
 * normalisation point and gain. Low- and high-pass map one root to one root through mapOneToOne.
 * Band-pass and band-stop map each root to two, so their layouts end with twice the analog pole
 * count. Only the first root of each analog pair is read.
 */
#include "filters/Transforms.h"

#include <cmath>

namespace Dsp {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
// Band edges stay a hair inside 0 and pi so the tangents below stay finite.
constexpr double minEdge = 1e-8;
constexpr double maxEdge = 3.141592643589793;

struct BandEdges {
    double w1;
    double w2;
};

// The upper edge comes from the unclamped lower one.
BandEdges bandEdges(double normalizedCenter, double normalizedWidth) noexcept
{
    // Example: centre 0.01 and width 0.05 give ww ≈ 0.314 and w1 ≈ -0.094, which is clamped to
    // minEdge, while w2 = w1 + ww ≈ 0.220, so a band near 0 narrows instead of shifting up.
    const double ww = twoPi * normalizedWidth;
    double w1 = twoPi * normalizedCenter - ww / 2;
    double w2 = w1 + ww;
    if (w1 < minEdge)
        w1 = minEdge;
    if (w2 > maxEdge)
        w2 = maxEdge;
    return {w1, w2};
}

// Maps pairs first, then the lone real root of an odd prototype, as one real pole and zero.
template <class Transform>
void mapOneToOne(const Transform& t, Layout& digital, const Layout& analog) noexcept
{
    const int numPoles = analog.getNumPoles();
    // Pairs occupy entries 0 to numPoles/2 - 1, and an odd count keeps its real root in the entry
    // after them; with 5 poles, that is pairs 0 and 1 and the real root in entry 2.
    for (int i = 0; i < numPoles / 2; ++i) {
        const PoleZeroEntry& pair = analog.getPair(i);
        digital.addPoleZeroConjugatePairs(t.transform(pair.poles.first), t.transform(pair.zeros.first));
    }
    if (numPoles % 2 != 0) {
        const PoleZeroEntry& pair = analog.getPair(numPoles / 2);
        digital.add(t.transform(pair.poles.first), t.transform(pair.zeros.first));
    }
}

} // namespace

LowPassTransform::LowPassTransform(double normalizedCutoff, Layout& digital, const Layout& analog) noexcept
{
    digital.clear();
    // Prewarping: a cutoff of 0.25 gives tan(pi/4) = 1, so the analog pole s = -1 maps to z = 0.
    m_k = std::tan(pi * normalizedCutoff);
    mapOneToOne(*this, digital, analog);
    digital.setNormalization(analog.getNormalW(), analog.getNormalGain());
}

complex_t LowPassTransform::transform(complex_t s) const noexcept
{
    // Zeros of an all-pole prototype sit at infinity, where the formula is infinity over infinity;
    // its limit is z = -1.
    if (s == infinity())
        return complex_t(-1, 0);
    return (1.0 + m_k * s) / (1.0 - m_k * s);
}

HighPassTransform::HighPassTransform(double normalizedCutoff, Layout& digital, const Layout& analog) noexcept
{
    digital.clear();
    // The reciprocal tangent mirrors the low-pass constant, and the normalisation point is
    // mirrored the same way, to pi minus the prototype's.
    m_k = 1 / std::tan(pi * normalizedCutoff);
    mapOneToOne(*this, digital, analog);
    digital.setNormalization(pi - analog.getNormalW(), analog.getNormalGain());
}

complex_t HighPassTransform::transform(complex_t s) const noexcept
{
    if (s == infinity())
        return complex_t(1, 0);
    return -(1.0 + m_k * s) / (1.0 - m_k * s);
}

BandPassTransform::BandPassTransform(double normalizedCenter, double normalizedWidth, Layout& digital,
                                     const Layout& analog) noexcept
{
    digital.clear();
    const BandEdges edges = bandEdges(normalizedCenter, normalizedWidth);
    // Example: edges 0.471 and 0.785 give a centre of 0.628 and a half width of 0.157, so m ≈
    // 0.809 / 0.988 ≈ 0.819.
    m_m = std::cos((edges.w2 + edges.w1) / 2) / std::cos((edges.w2 - edges.w1) / 2);
    m_t = 1 / std::tan((edges.w2 - edges.w1) / 2);
    m_e = m_t * m_t * (m_m * m_m - 1);

    const int numPoles = analog.getNumPoles();
    for (int i = 0; i < numPoles / 2; ++i) {
        const PoleZeroEntry& pair = analog.getPair(i);
        const ComplexPair p = transform(pair.poles.first);
        const ComplexPair q = transform(pair.zeros.first);
        // Both images of one analog root go in as separate conjugate pairs, so each analog pair
        // yields two second-order sections.
        digital.addPoleZeroConjugatePairs(p.first, q.first);
        digital.addPoleZeroConjugatePairs(p.second, q.second);
    }
    if (numPoles % 2 != 0) {
        const PoleZeroEntry& pair = analog.getPair(numPoles / 2);
        digital.add(transform(pair.poles.first), transform(pair.zeros.first));
    }

    const double wa = analog.getNormalW();
    const double w = 2 * std::atan(std::sqrt(std::tan((wa + edges.w1) / 2) * std::tan((wa + edges.w2) / 2)));
    digital.setNormalization(w, analog.getNormalGain());
}

ComplexPair BandPassTransform::transform(complex_t s) const noexcept
{
    // A root at infinity becomes zeros at both z = -1 and z = +1, the two ends of a band-pass.
    if (s == infinity())
        return ComplexPair(complex_t(-1, 0), complex_t(1, 0));
    // c is the plain bilinear image of s with no prewarping constant; the quadratic below splits
    // it into the two roots (centre ± v) / d.
    const complex_t c = (1.0 + s) / (1.0 - s);
    const complex_t v = std::sqrt((4 * (m_e + 1) * c + 8 * (m_e - 1)) * c + 4 * (m_e + 1));
    const complex_t d = 2 * (m_t - 1) * c + 2 * (1 + m_t);
    const complex_t centre = 2 * m_m * m_t * (c + 1.0);
    return ComplexPair((centre - v) / d, (centre + v) / d);
}

BandStopTransform::BandStopTransform(double normalizedCenter, double normalizedWidth, Layout& digital,
                                     const Layout& analog) noexcept
{
    digital.clear();
    const BandEdges edges = bandEdges(normalizedCenter, normalizedWidth);
    m_m = std::cos((edges.w2 + edges.w1) / 2) / std::cos((edges.w2 - edges.w1) / 2);
    m_t = std::tan((edges.w2 - edges.w1) / 2);

    const int numPoles = analog.getNumPoles();
    for (int i = 0; i < numPoles / 2; ++i) {
        const PoleZeroEntry& pair = analog.getPair(i);
        const ComplexPair p = transform(pair.poles.first);
        ComplexPair q = transform(pair.zeros.first);
        // Zeros on the unit circle come out equal; split them into a conjugate pair.
        if (q.second == q.first)
            q.second = std::conj(q.first);
        digital.addPoleZeroConjugatePairs(p.first, q.first);
        digital.addPoleZeroConjugatePairs(p.second, q.second);
    }
    if (numPoles % 2 != 0) {
        const PoleZeroEntry& pair = analog.getPair(numPoles / 2);
        digital.add(transform(pair.poles.first), transform(pair.zeros.first));
    }

    // Gain is normalised where the band-stop passes: at pi when the band centre lies below a
    // quarter of the rate, else at 0.
    digital.setNormalization(normalizedCenter < 0.25 ? pi : 0.0, analog.getNormalGain());
}

ComplexPair BandStopTransform::transform(complex_t s) const noexcept
{
    // Here infinity is mapped to c = -1 and then sent through the same quadratic as every other
    // root, instead of being special-cased.
    const complex_t c = (s == infinity()) ? complex_t(-1, 0) : (1.0 + s) / (1.0 - s);
    const double m2 = m_m * m_m;
    const double t2 = m_t * m_t;
    const complex_t u = std::sqrt((4 * (m2 + t2 - 1) * c + 8 * (t2 - m2 + 1)) * c + 4 * (m2 + t2 - 1));
    const complex_t d = (m_t - 1) * c + (m_t + 1);
    return ComplexPair((u / 2.0 + m_m - m_m * c) / d, (-u / 2.0 + m_m - m_m * c) / d);
}

} // namespace Dsp
