#pragma once

#include "filters/old/Layout.h"

namespace DspOld {

// The bilinear map of the low- and high-pass transforms, with prewarping constant k:
// z = (1 + ks) / (1 - ks) for a low-pass, its negation for a high-pass. Roots at infinity
// land on z = -1 (low-pass) or z = +1 (high-pass). Setup thread.
inline void mapBilinearRoots(double k, bool highPass, RootList& to, const RootList& from) noexcept
{
    to.setCount(from.count());
    for (int i = 0; i < from.count(); ++i) {
        const Complex& s = from[i];
        if (isInfinity(s)) {
            to[i] = {highPass ? 1.0 : -1.0, 0.0};
            continue;
        }
        const Complex ks = k * s;
        const Complex numerator = highPass ? Complex{-(1.0 + ks.re), -ks.im} : Complex{1.0 + ks.re, ks.im};
        to[i] = numerator / Complex{1.0 - ks.re, 0.0 - ks.im};
    }
}

} // namespace DspOld
