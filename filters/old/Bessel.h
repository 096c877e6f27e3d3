#pragma once

// Not wired into the plug-in: a prototype the older generation offers; nothing in the program calls it.

#include "filters/old/FilterSpec.h"
#include "filters/old/Prototype.h"

namespace DspOld {

// n! by recursion on doubles; x must be a whole number of 0 or more.
double factorial(double x) noexcept;

// Bessel analog low-pass prototype: the roots of the reverse Bessel polynomial, scaled
// so the bilinear transform puts the approximate -3 dB point at the cut-off.
class Bessel : public Prototype {
public:
    // Setup thread. Reads only the order (at most 100, and at most the layout's capacity).
    void design(const FilterSpec& spec) noexcept;
};

} // namespace DspOld
