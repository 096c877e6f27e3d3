#include "filters/old/Butter.h"

#include <cmath>

namespace DspOld {

void Butter::design(const FilterSpec& spec) noexcept
{
    constexpr double pi = 3.141592653589793;
    // The largest double below 1 keeps the poles just inside the unit circle.
    constexpr double radius = 0.9999999999999999;

    const int n = spec.order;
    poles().setCount(n);
    zeros().setCount(n);
    for (int k = 0; k < n; ++k) {
        // Counter-clockwise from the top: upper poles first, their conjugates later.
        const double t = (2 * k + 1) * pi / (2 * n) + pi / 2;
        poles()[k] = {std::cos(t) * radius, std::sin(t) * radius};
        zeros()[k] = infinity();
    }
    setNormal(0.0, 1.0);
}

void ButterShelf::design(const FilterSpec& spec) noexcept
{
    constexpr double pi = 3.141592653589793;
    const int n = spec.order;
    const double g = std::pow(std::pow(10.0, spec.gainDb / 20.0), 1.0 / (2 * n));

    poles().setCount(n);
    zeros().setCount(n);
    for (int k = 0; k < n; ++k) {
        const double t = (0.5 - (2 * k + 1) / (2.0 * n)) * pi;
        const double c = std::cos(t);
        const double s = std::sin(t);
        poles()[k] = {-c / g, -s / g};
        zeros()[k] = {-c * g, -s * g};
    }
    setNormal(pi, 1.0);
}

} // namespace DspOld
