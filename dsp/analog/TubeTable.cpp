#include "dsp/analog/TubeTable.h"

#include <cmath>

namespace brelvo {

namespace {

constexpr float atMinimum = 338.496826171875f;
constexpr float atZero = 133.59596252441406f;
constexpr float atMaximum = 106.65428924560547f;

TubeTable MakeTriodeTable() noexcept
{
    TubeTable t{};
    t.minimumInput = -5.0f;
    t.maximumInput = 5.0f;
    t.pointsPerUnit = 200.0f;
    t.pointCount = TubeTable::capacity;
    t.cutoffHz = 16264.86328125f;

    // A decaying exponential u(v) = A + B e^(-k v) through the three anchor values:
    // smooth, convex and strictly falling, steep towards cut-off and flat towards
    // saturation like a plate curve.
    const double fall = (double(atMinimum) - atZero) / (double(atZero) - atMaximum); // e^(5k)
    const double k = std::log(fall) / 5.0;
    const double b = (double(atZero) - atMaximum) / (1.0 - 1.0 / fall);
    const double a = double(atZero) - b;
    for (int i = 0; i < t.pointCount; ++i) {
        const double v = t.minimumInput + i / double(t.pointsPerUnit);
        t.points[i] = static_cast<float>(a + b * std::exp(-k * v));
    }
    // Pin the anchors exactly; their neighbours lie many float steps away.
    t.points[0] = atMinimum;
    t.points[(t.pointCount - 1) / 2] = atZero;
    t.points[t.pointCount - 1] = atMaximum;
    return t;
}

} // namespace

const TubeTable& TriodeTable() noexcept
{
    static const TubeTable table = MakeTriodeTable();
    return table;
}

} // namespace brelvo
