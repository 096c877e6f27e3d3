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

} // namespace DspOld
