#pragma once

#include "filters/old/FilterSpec.h"
#include "filters/old/Prototype.h"

namespace DspOld {

// Butterworth analog low-pass prototype: poles evenly spaced on the left half of the
// unit circle, every zero at infinity.
class Butter : public Prototype {
public:
    // Setup thread. Reads only the order; the layout must hold that many roots.
    void design(const FilterSpec& spec) noexcept;
};

// Not wired into the plug-in: nothing in the program designs a low shelf this way.
// Butterworth analog low shelf: gain 10^(gainDb/20) at DC, 1 toward infinity, with
// poles and zeros on circles of radius 1/g and g around the origin.
class ButterShelf : public Prototype {
public:
    // Setup thread. Reads order and gain.
    void design(const FilterSpec& spec) noexcept;
};

} // namespace DspOld
