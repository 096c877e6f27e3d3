#pragma once

// Not wired into the plug-in: prototypes the older generation offers; nothing in the program calls them.

// Chebyshev analog prototypes: type I (ripple in the pass band), type II (ripple in the
// stop band, edge at 1 rad/s) and their low shelves.

#include "filters/old/FilterSpec.h"
#include "filters/old/Prototype.h"

namespace DspOld {

// Setup thread for every design below; the layout must hold `order` roots.

// Type I low-pass: reads order and pass-band ripple. Even orders are normalised to the
// bottom of the ripple at DC.
class ChebyshevI : public Prototype {
public:
    void design(const FilterSpec& spec) noexcept;
};

// Type II low-pass: reads order and stop-band attenuation.
class ChebyshevII : public Prototype {
public:
    void design(const FilterSpec& spec) noexcept;
};

// Type I low shelf: reads order, ripple and gain.
class ChebyshevIShelf : public Prototype {
public:
    void design(const FilterSpec& spec) noexcept;
};

// Type II low shelf: reads order, the ripple field and gain. Its poles are kept in the
// left half-plane.
class ChebyshevIIShelf : public Prototype {
public:
    void design(const FilterSpec& spec) noexcept;
};

} // namespace DspOld
