#pragma once

// Scalar reference for the half-band stages, written straight from the section
// formula with the coefficient table typed in independently of the library. The
// paired stages must match it bit for bit.

#include "dsp/oversampling/HalfBandPaths.h"

#include <array>
#include <cstddef>
#include <random>
#include <vector>

namespace halfband_reference {

inline const std::vector<double> kCoefficients2x{0.036681502163648017, 0.13654762463195794, 0.27463175937945444,
                                                 0.4231386174365671,   0.5610986978791953,  0.6775400499741618,
                                                 0.769741833863227,    0.8398896248496389,  0.892260818003879,
                                                 0.9315419599631839,   0.9620945483780842,  0.9878163707328959};
inline const std::vector<double> kCoefficients4x{0.04189399199765617, 0.168903482439952, 0.39056077292116603,
                                                 0.7438957482684793};
inline const std::vector<double> kCoefficients8x{0.05574868081130205, 0.24305119574153072, 0.646699131192682};
inline const std::vector<double> kCoefficients16x{0.10717745346023573, 0.5309143535450456};

// Coefficients of the stage between rate 2^slot and 2^(slot+1).
inline const std::vector<double>& CoefficientsOfSlot(int slot)
{
    static const std::vector<double>* table[] = {&kCoefficients2x, &kCoefficients4x, &kCoefficients8x,
                                                 &kCoefficients16x};
    return *table[slot];
}

class ScalarHalfBand {
public:
    explicit ScalarHalfBand(const std::vector<double>& coefficients)
        : a(coefficients), x(a.size(), 0.0), y(a.size(), 0.0)
    {
    }

    std::vector<double> Up(const std::vector<double>& in)
    {
        std::vector<double> out;
        for (double s : in) {
            out.push_back(Path(0, s));
            out.push_back(Path(1, s));
        }
        return out;
    }

    std::vector<double> Down(const std::vector<double>& in)
    {
        std::vector<double> out;
        for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
            const double even = Path(0, in[i + 1]);
            const double odd = Path(1, in[i]);
            out.push_back(0.5 * (even + odd));
        }
        return out;
    }

private:
    double Path(std::size_t first, double s)
    {
        for (std::size_t k = first; k < a.size(); k += 2) {
            const double out = a[k] * (s - y[k]) + x[k];
            x[k] = s;
            y[k] = out;
            s = out;
        }
        return s;
    }

    std::vector<double> a, x, y;
};

// The stages of one channel for factor 2^factorIndex, in both directions, keeping
// their memories across calls like the chain does.
class ScalarCascade {
public:
    explicit ScalarCascade(int factorIndex)
    {
        for (int slot = 0; slot < factorIndex; ++slot) {
            up.emplace_back(CoefficientsOfSlot(slot));
            down.emplace_back(CoefficientsOfSlot(slot));
        }
    }

    std::vector<double> Up(std::vector<double> signal)
    {
        for (ScalarHalfBand& stage : up)
            signal = stage.Up(signal);
        return signal;
    }

    std::vector<double> Down(std::vector<double> signal)
    {
        for (std::size_t i = down.size(); i-- > 0;)
            signal = down[i].Down(signal);
        return signal;
    }

private:
    std::vector<ScalarHalfBand> up, down;
};

// The first N coefficients of a table, as a stage takes them.
template <int N>
std::array<double, N> ToArray(const std::vector<double>& coefficients)
{
    std::array<double, N> a{};
    for (int k = 0; k < N; ++k)
        a[k] = coefficients.at(k);
    return a;
}

// Uniform noise in [-1, 1), the same for the same seed.
inline std::vector<double> Noise(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& s : v)
        s = uniform(generator);
    return v;
}

// One row per stage of the chain: its coefficient count and the table it uses.
template <int N>
struct Stage {
    static constexpr int kN = N;
    static const std::vector<double>& Coefficients()
    {
        switch (N) {
        case 12: return kCoefficients2x;
        case 4: return kCoefficients4x;
        case 3: return kCoefficients8x;
        default: return kCoefficients16x;
        }
    }
};

// The forms a stage can run two channels in on this processor, each to be checked
// against the reference.
inline std::vector<brelvo::HalfBandForm> StereoForms()
{
    if (brelvo::HalfBandAvxAvailable())
        return {brelvo::HalfBandForm::kPairs, brelvo::HalfBandForm::kAvx};
    return {brelvo::HalfBandForm::kPairs};
}

// Chunk sizes for the memories to carry over from one call to the next; the stereo tests
// run the even-numbered chunks through both channels together and the others one
// channel at a time, so the memories also pass between the forms.
inline const std::vector<int> kStereoChunks{1, 7, 2, 300, 3, 687};
// 1000 samples in chunks shorter than, as long as and longer than the lag by which a second stage
// follows the first in one loop.
inline const std::vector<int> kTwoStageChunks{1, 7, 8, 9, 300, 3, 672};

} // namespace halfband_reference
