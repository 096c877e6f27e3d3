#pragma once
// What an LV2 host hands a new instance: the URI map and the block length it promises.

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

namespace brelvo::lv2 {

struct HostFeatures {
    LV2_URID_Map* map = nullptr; // null when the host offers none
    int maxBlockLength = 0;      // 0 when the host gives no bufsz:maxBlockLength option
};

// Host thread (instantiate). Unknown features and options are ignored.
HostFeatures ReadHostFeatures(const LV2_Feature* const* features);

} // namespace brelvo::lv2
