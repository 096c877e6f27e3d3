#pragma once

// Base of the analog prototypes: each fills its own layout with a normalised analog
// filter of the requested order (s-plane, cut-off or corner at 1 rad/s).

#include "filters/old/Layout.h"

namespace DspOld {

class Prototype : public virtual Layout {
protected:
    Prototype() = default;
    ~Prototype() = default;
};

} // namespace DspOld
