#pragma once

#include <cmath>

namespace brelvo {

// Pole radius e^(-2 pi f / rate) in the analog stage's own precision: the frequency and
// the quotient are single precision, the exponential double.
inline double OnePolePole(double hz, int rate) noexcept
{
    const float quotient = static_cast<float>(hz) / static_cast<float>(rate);
    return std::pow(2.718281828459045, static_cast<double>(quotient) * -6.283185307179586);
}

// First-order section y = b0 x + b1 x1 + a1 y1, used as DC blocker and tone low-pass.
class OnePoleFilter {
public:
    // Set-up (not while a block runs): high-pass with its pole at a, state cleared.
    void SetHighPass(double a) noexcept
    {
        b0 = 0.5 * (1.0 + a);
        b1 = -0.5 * (1.0 + a);
        a1 = a;
        Clear();
    }

    // Set-up (not while a block runs): low-pass with its pole at d, state cleared.
    void SetLowPass(double d) noexcept
    {
        b0 = 1.0 - d;
        b1 = 0.0;
        a1 = d;
        Clear();
    }

    void Clear() noexcept { x1 = y1 = 0.0; }

    // Audio thread.
    double Process(double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    // Audio thread.
    void Process(double* x, int n) noexcept
    {
        // A local copy keeps the state in registers: stores to x could otherwise alias
        // the members and force a store and reload in the feedback path every sample.
        OnePoleFilter local = *this;
        for (int i = 0; i < n; ++i)
            x[i] = local.Process(x[i]);
        *this = local;
    }

private:
    // The stereo kernel runs two of these side by side in vector lanes.
    friend class OnePolePair;

    double b0 = 0.0, b1 = 0.0, a1 = 0.0;
    double x1 = 0.0, y1 = 0.0;
};

} // namespace brelvo
