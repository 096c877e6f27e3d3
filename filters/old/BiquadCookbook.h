#pragma once

// Not wired into the plug-in: the older generation offers these set-ups; nothing in the program calls them.

// The remaining second-order cookbook set-ups of the older generation, one class per
// response (the shelves are in BiquadShelf.h). Each writes the one stage's current set
// and has an exact form (maths library), a fast form (fastSinCos) and a form taking
// precomputed terms. normFreq is frequency / sample rate. Combine a class with
// BiquadFilter<Channels> to run it, as BiquadLowShelf does.

#include <cmath>

#include "filters/old/Biquad.h"
#include "filters/old/FastMath.h"

namespace DspOld {

// The exact and fast forms of a family differ only in where sine and cosine of
// w0 = 2 pi normFreq come from; Design supplies setupFromTrig(sin w0, cos w0, Q).
template <class Design>
class BiquadTrigForms : public Biquad {
public:
    // Setup thread (between blocks), as are all set-ups in this file.
    void setup(double normFreq, double q) noexcept
    {
        const double w0 = 6.283185307179586 * normFreq;
        static_cast<Design*>(this)->setupFromTrig(std::sin(w0), std::cos(w0), q);
    }

    void setupFast(double normFreq, double q) noexcept
    {
        double sinW0 = 0.0;
        double cosW0 = 0.0;
        fastSinCos(6.283185307179586 * normFreq, &sinW0, &cosW0);
        static_cast<Design*>(this)->setupFromTrig(sinW0, cosW0, q);
    }
};

// Low-pass.
class BiquadLp : public BiquadTrigForms<BiquadLp> {
public:
    void setupFromTrig(double sinW0, double cosW0, double q) noexcept;
};

// High-pass; its numerator has the opposite sign of the cookbook's (inverted polarity).
class BiquadHp : public BiquadTrigForms<BiquadHp> {
public:
    void setupFromTrig(double sinW0, double cosW0, double q) noexcept;
};

// Band-pass with peak gain Q.
class BiquadBp1 : public BiquadTrigForms<BiquadBp1> {
public:
    void setupFromTrig(double sinW0, double cosW0, double q) noexcept;
};

// Band-pass with 0 dB peak gain.
class BiquadBp2 : public BiquadTrigForms<BiquadBp2> {
public:
    void setupFromTrig(double sinW0, double cosW0, double q) noexcept;
};

// Band-stop (notch).
class BiquadBs : public BiquadTrigForms<BiquadBs> {
public:
    void setupFromTrig(double sinW0, double cosW0, double q) noexcept;
};

// All-pass.
class BiquadAp : public BiquadTrigForms<BiquadAp> {
public:
    void setupFromTrig(double sinW0, double cosW0, double q) noexcept;
};

// Peaking equaliser. The numerator is the cookbook's reversed (b0 and b2 swapped): the
// same magnitude response, not minimum-phase.
class BiquadEq : public Biquad {
public:
    // Setup thread (between blocks). Width as bandwidth in octaves.
    void setup(double normFreq, double gainDb, double bandWidth) noexcept;
    void setupFast(double normFreq, double gainDb, double bandWidth) noexcept;
    // Width as Q.
    void setupQ(double normFreq, double gainDb, double q) noexcept;
    void setupFastQ(double normFreq, double gainDb, double q) noexcept;
    // From alpha and A = 10^(gainDb/40); sinW0 is not used.
    void setupFromTrig(double sinW0, double cosW0, double alpha, double A) noexcept;
};

} // namespace DspOld
