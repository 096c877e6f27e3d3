#pragma once

// Not wired into the plug-in: a transform the older generation offers; nothing in the program calls it.

#include "filters/old/FilterSpec.h"
#include "filters/old/Layout.h"

namespace DspOld {

// Low-pass to band-stop transform: each analog root becomes two digital roots, so the
// destination must hold twice as many roots as the source. Reads sample rate, centre
// frequency and normalised width (width / sample rate).
class BandStop {
public:
    // Setup thread.
    void transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept;

    // Setup thread. Sets the layout's zero count to 2n and fills every zero with the
    // band-stop image of z = -1 for the band edges wl and wu (radians per sample).
    static void designZeros(Layout& layout, double wl, double wu, int n) noexcept;
};

} // namespace DspOld
