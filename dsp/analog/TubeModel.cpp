#include "dsp/analog/TubeModel.h"

namespace brelvo {

TubeModel::TubeModel() noexcept : table(&TriodeTable())
{
    Setup();
}

void TubeModel::Setup() noexcept
{
    lowPass.SetLowPass(OnePolePole(table->cutoffHz, rate));
    dcBlocker.SetHighPass(OnePolePole(10.0, rate));
}

double TubeModel::ProcessSample(double v) noexcept
{
    const double e = lowPass.Process(v);
    const double p = table->pointsPerUnit * (e - bias - table->minimumInput);
    const int last = table->pointCount - 1;
    double u;
    // Truncation towards zero: -1 < p < 0 still interpolates (extrapolates below the first point).
    // The negated test also sends NaN to the first point.
    if (!(p > -1.0))
        u = table->points[0];
    else if (p >= last)
        u = table->points[last];
    else {
        const int i = static_cast<int>(p);
        const double frac = p - i;
        u = (1.0 - frac) * table->points[i] + frac * table->points[i + 1];
    }
    const double r = bias * (plateResistance / cathodeResistance) - supplyOffset + u;
    return dcBlocker.Process(r);
}

} // namespace brelvo
