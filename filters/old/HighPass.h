#pragma once

// Not wired into the plug-in: a transform the older generation offers; nothing in the program calls it.

#include "filters/old/FilterSpec.h"
#include "filters/old/Layout.h"

namespace DspOld {

// Bilinear high-pass transform with prewarping: the analog frequency 1 lands on the
// digital cut-off, roots at infinity become z = +1 and the normal frequency is mirrored
// about Nyquist.
class HighPass {
public:
    // Setup thread. Reads the sample rate and cut-off; `digital` must hold as many roots
    // as `analog`.
    void transform(const FilterSpec& spec, Layout& digital, const Layout& analog) const noexcept;
};

} // namespace DspOld
