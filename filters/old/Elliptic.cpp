/*
 * Designs an elliptic low-pass prototype numerically. Elliptic integrals and the nome give the
 * stop-band zero frequencies, from which two polynomials are built; these are combined into a
 * monic characteristic polynomial and split into quadratics by Bairstow's iteration. Each
 * quadratic gives a conjugate pole pair, and an odd order's leftover linear factor gives one real
 * pole. The member arrays are work arrays filled afresh by each design call, and m_converged
 * records whether every factor converged.
 */
#include "filters/old/Elliptic.h"

#include <cmath>

namespace DspOld {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kInvTwoPi = 0.15915494309189535;
constexpr double kInvFourPiSquared = 0.025330295910584447;
constexpr double kFarAway = 1e30;

// y = 1 divides by zero, which IEEE arithmetic turns into atan(inf) = pi/2.
double asinByAtan(double y) noexcept
{
    return std::atan(y / std::sqrt(1.0 - y * y));
}

} // namespace

double Elliptic::integral(double x, double* angles) noexcept
{
    double alpha = asinByAtan(x);
    double phi = kPi / 2.0;
    int count = 0;
    // One angle is stored per pass, so angles needs kMaxOrder slots; the loop ends early once
    // alpha is within a relative 1e-7 of pi/2.
    while (count < kMaxOrder) {
        const double g = 2.0 / (1.0 + std::sin(alpha)) - 1.0;
        const double next = std::atan(std::sqrt(1.0 - g * g) / g);
        angles[count++] = next;
        phi = (phi + asinByAtan(std::sin(phi) * std::sin(alpha))) / 2.0;
        alpha = next;
        if (1.0 - 2.0 * alpha / kPi < 1e-7)
            break;
    }
    double product = 1.0;
    for (int i = 0; i < count; ++i)
        product *= 1.0 + std::cos(angles[i]);
    return std::log(std::tan(phi / 2.0 + kPi / 4.0)) * product;
}

double Elliptic::nomeSeries(double u, double q) noexcept
{
    double sum = 0.0;
    // Sums sin((2n+1)u) q^(n+1/2) / (1 - q^(2n+1)) until q^(n+1/2) drops below 1e-7, which needs q
    // < 1.
    for (int n = 0;; ++n) {
        const double v = std::pow(q, n + 0.5);
        sum += std::sin((2 * n + 1) * u) * v / (1.0 - v * v);
        if (v < 1e-7)
            return sum;
    }
}

void Elliptic::multiplyByRoot(double* p, int& degree, double r) noexcept
{
    // Multiplies p (ascending coefficients, p[degree] leading) by (x + r) in place, so p needs
    // degree + 2 slots: p = 1 with r = 2 gives x + 2.
    p[degree + 1] = p[degree];
    for (int k = degree; k >= 1; --k)
        p[k] = p[k - 1] + r * p[k];
    p[0] = r * p[0];
    ++degree;
}

double Elliptic::squaredCoefficient(const double* e, int count, int m) noexcept
{
    double sum = 0.0;
    // Coefficient m of e squared, skipping indices past count.
    for (int j = 0; j <= m; ++j)
        if (j < count && m - j < count)
            sum += e[j] * e[m - j];
    return sum;
}

// Splits the monic polynomial into quadratic factors x^2 + b x + c by Bairstow's
// iteration; returns the number of factors. A remaining linear factor stays in poly.
int Elliptic::findQuadraticFactors(double* poly, int degree) noexcept
{
    int factors = 0;
    double* b = m_quotient;
    double* c = m_derivative;
    while (degree > 2) {
        // Divide by x^2 - r x - s, i.e. r = -b, s = -c of the factor.
        double r = 0.0;
        double s = 0.0;
        // b gets the quotient by x^2 - r x - s, with the remainder in b[1] and b[0]; c divides b
        // again for the partial derivatives of the Newton step.
        auto divide = [&] {
            b[degree] = poly[degree];
            b[degree - 1] = poly[degree - 1] + r * b[degree];
            for (int k = degree - 2; k >= 0; --k)
                b[k] = poly[k] + r * b[k + 1] + s * b[k + 2];
            c[degree] = b[degree];
            c[degree - 1] = b[degree - 1] + r * c[degree];
            for (int k = degree - 2; k >= 1; --k)
                c[k] = b[k] + r * c[k + 1] + s * c[k + 2];
        };
        bool done = false;
        for (int iteration = 0; iteration < kMaxFactorIterations && !done; ++iteration) {
            divide();
            double det = c[2] * c[2] - c[3] * c[1];
            // A singular system is given 0.001 so the step stays finite; convergence tests the sum
            // of both corrections.
            if (det == 0.0)
                det = 0.001;
            const double dr = (-b[1] * c[2] + b[0] * c[3]) / det;
            const double ds = (-b[0] * c[2] + b[1] * c[1]) / det;
            r += dr;
            s += ds;
            done = std::fabs(dr + ds) < 1e-6;
        }
        if (!done)
            m_converged = false; // keep the factor as it stands rather than hang
        // A final division with the settled r and s leaves the quotient in b for deflation.
        divide();
        m_factorB[factors] = -r;
        m_factorC[factors] = -s;
        ++factors;
        for (int k = 0; k <= degree - 2; ++k)
            poly[k] = b[k + 2];
        degree -= 2;
    }
    // A quadratic remainder is normalised by its leading term; a linear one stays in poly[0] and
    // poly[1].
    if (degree == 2) {
        m_factorB[factors] = poly[1] / poly[2];
        m_factorC[factors] = poly[0] / poly[2];
        ++factors;
    }
    return factors;
}

void Elliptic::design(const FilterSpec& spec) noexcept
{
    const int n = spec.order;
    const int half = n / 2;
    const bool odd = (n & 1) != 0;
    m_converged = true;

    // Elliptic integrals and nome of the modulus 1 / (1 + roll-off).
    const double k = 1.0 / (1.0 + spec.rollOff);
    // A rollOff of 0.1 gives k = 0.909; K' uses sqrt(1 - k^2), so q = exp(-pi K'/K) is below 1
    // when both integrals are positive.
    const double bigK = integral(k, m_angles);
    const double bigKPrime = integral(std::sqrt(1.0 - k * k), m_angles);
    const double q = std::exp(-kPi * bigKPrime / bigK);

    // Stop-band zero frequencies.
    for (int i = 1; i <= half; ++i) {
        // Odd orders sample at 2i and even orders at 2i - 1: n = 4 uses pi/8 and 3pi/8. Slots
        // 1..half hold the zero frequencies, and slot half + 1 holds kFarAway for the odd order's
        // extra zero.
        const double u = ((odd ? 2 * i : 2 * i - 1) / static_cast<double>(n)) * (kPi / 2.0);
        const double s = nomeSeries(u, q);
        m_zeroFreq[i] = 1.0 / (s * kTwoPi / bigK);
    }
    m_zeroFreq[half + 1] = kFarAway;

    const double eps = std::sqrt(std::pow(10.0, spec.passbandRippleDb / 10.0) - 1.0);
    for (int i = 0; i < half; ++i) {
        const double z = m_zeroFreq[half - i];
        m_w[i] = std::sqrt(1.0 - 1.0 / (z * z));
    }

    // P(x) = prod (x + w)^2 (x + 1 for odd orders); Q(x) = prod (x - 10 w^2)^2 (x - 10).
    int pDegree = 0;
    int qDegree = 0;
    m_p[0] = 1.0;
    m_q[0] = 1.0;
    for (int i = 0; i < half; ++i) {
        multiplyByRoot(m_p, pDegree, m_w[i]);
        multiplyByRoot(m_p, pDegree, m_w[i]);
        multiplyByRoot(m_q, qDegree, -10.0 * m_w[i] * m_w[i]);
        multiplyByRoot(m_q, qDegree, -10.0 * m_w[i] * m_w[i]);
    }
    if (odd) {
        multiplyByRoot(m_p, pDegree, 1.0);
        // Odd orders add the root at 10 to Q, then negate Q as a whole.
        multiplyByRoot(m_q, qDegree, -10.0);
        for (int i = 0; i <= qDegree; ++i)
            m_q[i] = -m_q[i];
    }

    // Characteristic polynomial: eps^2 (even part of P)^2, scaled, plus Q.
    const int evenCount = pDegree / 2 + 1;
    // P has degree n, so it has n/2 + 1 even-index coefficients, each scaled by eps (0.509 for a 1
    // dB ripple).
    for (int j = 0; j < evenCount; ++j)
        m_even[j] = m_p[2 * j] * eps;
    for (int m = 0; m <= n; ++m)
        m_poly[m] = squaredCoefficient(m_even, evenCount, m) * std::pow(10.0, n - m) + m_q[m];
    // The polynomial is made monic, as findQuadraticFactors expects.
    const double lead = m_poly[n];
    for (int m = 0; m <= n; ++m)
        m_poly[m] /= lead;

    const int factors = findQuadraticFactors(m_poly, n);

    // Each quadratic factor gives a conjugate pole pair; upper members first.
    int count = 0;
    for (int i = 0; i < factors; ++i) {
        const double o = m_factorB[i] / 10.0;
        const double t = m_factorC[i] / 100.0;
        const double f0 = kInvTwoPi / std::pow(1.0 + o + t, 0.25);
        const double p = (o / 2.0 + 1.0) * kInvFourPiSquared / (1.0 + o + t);
        const double qf = 1.0 / std::sqrt(std::fabs(2.0 * (1.0 - p / (f0 * f0))));
        const double w0 = kTwoPi * f0;
        // re is negative for positive w0 and qf, which keeps the poles in the left half-plane.
        const double re = -w0 / (2.0 * qf);
        const double im = std::sqrt(std::fabs(w0 * w0 / (qf * qf) - 4.0 * w0 * w0)) / 2.0;
        poles()[i] = {re, im};
        poles()[factors + i] = {re, -im};
    }
    count = 2 * factors;
    if (odd) {
        const double m = -m_poly[0] / m_poly[1]; // the real root of the linear factor left
        // A zero root is skipped, so the pole count can fall one short of the order.
        if (m != 0.0)
            poles()[count++] = {-kTwoPi * std::sqrt(kInvFourPiSquared / (m / 10.0 - 1.0)), 0.0};
    }
    poles().setCount(count);

    int zeroCount = 0;
    for (int i = 1; i <= half; ++i) {
        zeros()[zeroCount++] = {0.0, m_zeroFreq[i]};
        zeros()[zeroCount++] = {0.0, -m_zeroFreq[i]};
    }
    // This zero lies far out on the imaginary axis and is finite rather than infinity().
    if (odd)
        zeros()[zeroCount++] = {0.0, m_zeroFreq[half + 1]};
    zeros().setCount(zeroCount);

    setNormal(0.0, odd ? 1.0 : std::pow(10.0, -spec.passbandRippleDb / 20.0));
}

} // namespace DspOld
