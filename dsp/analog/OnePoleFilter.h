#pragma once

#include "dsp/StereoLanes.h"

#include <cmath>
#include <concepts>

namespace brelvo {

// Pole radius e^(-2 pi f / rate) in the analog stage's own precision: the frequency and
// the quotient are single precision, the exponential double.
inline double OnePolePole(double hz, int rate) noexcept
{
    const float quotient = static_cast<float>(hz) / static_cast<float>(rate);
    return std::pow(2.718281828459045, static_cast<double>(quotient) * -6.283185307179586);
}

// First-order section y = b0 x + b1 x1 + a1 y1, used as DC blocker and tone low-pass, over a
// lane type: OnePoleFilter is one channel's; OnePole<StereoLanes> runs two channels' filters
// side by side, gathered from them and handing their states back.
template <typename Lane>
class OnePole {
public:
    // Set-up (not while a block runs): high-pass with its pole at a, state cleared.
    void SetHighPass(double a) noexcept requires std::same_as<Lane, double>
    {
        b0 = 0.5 * (1.0 + a);
        b1 = -0.5 * (1.0 + a);
        a1 = a;
        Clear();
    }

    // Set-up (not while a block runs): low-pass with its pole at d, state cleared.
    void SetLowPass(double d) noexcept requires std::same_as<Lane, double>
    {
        b0 = 1.0 - d;
        b1 = 0.0;
        a1 = d;
        Clear();
    }

    void Clear() noexcept { x1 = y1 = Lane{}; }

    // Audio thread.
    Lane Process(Lane x) noexcept
    {
        const Lane y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    // Audio thread.
    void Process(double* x, int n) noexcept requires std::same_as<Lane, double>
    {
        // A local copy keeps the state in registers: stores to x could otherwise alias
        // the members and force a store and reload in the feedback path every sample.
        OnePole local = *this;
        for (int i = 0; i < n; ++i)
            x[i] = local.Process(x[i]);
        *this = local;
    }

    // Audio thread: channel c's filter, filter(c), in lane c.
    template <typename Filter>
    static OnePole Gather(Filter filter) noexcept
    {
        OnePole f;
        f.b0 = GatherLanes<Lane>([&](int c) { return filter(c).b0; });
        f.b1 = GatherLanes<Lane>([&](int c) { return filter(c).b1; });
        f.a1 = GatherLanes<Lane>([&](int c) { return filter(c).a1; });
        f.x1 = GatherLanes<Lane>([&](int c) { return filter(c).x1; });
        f.y1 = GatherLanes<Lane>([&](int c) { return filter(c).y1; });
        return f;
    }

    // Audio thread: hands each lane's state back to its channel's filter(c).
    template <typename Filter>
    void Scatter(Filter filter) const noexcept
    {
        ScatterLanes(x1, [&](int c, double v) { filter(c).x1 = v; });
        ScatterLanes(y1, [&](int c, double v) { filter(c).y1 = v; });
    }

private:
    template <typename>
    friend class OnePole;

    Lane b0{}, b1{}, a1{};
    Lane x1{}, y1{};
};

using OnePoleFilter = OnePole<double>;

} // namespace brelvo
