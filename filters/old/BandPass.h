#pragma once

// Not wired into the plug-in: a transform the older generation offers; nothing in the program calls it.

#include "filters/old/FilterSpec.h"
#include "filters/old/Layout.h"

namespace DspOld {

// Low-pass to band-pass transform: each analog root becomes two digital roots, so the
// destination must hold twice as many roots as the source. Reads sample rate, centre
// frequency and normalised width (width / sample rate).
class BandPass {
public:
    // Setup thread.
    void transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept;
};

} // namespace DspOld
