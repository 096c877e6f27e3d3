/*
 * Scans the host's feature array at instantiation for the URID map and the options list, then maps
 * the buffer-size key and the two atom integer types so it can pick the instance-context
 * maxBlockLength option out of that list. The map decides everything after the scan: without it no
 * option key can be compared, so the options are skipped and the result carries neither.
 */
#include "projects/lv2/HostFeatures.h"

#include <cstdint>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

namespace brelvo::lv2 {

namespace {

// An integer option value as hosts send it (atom:Int, sometimes atom:Long); 0 for anything else.
int IntOption(const LV2_Options_Option& option, LV2_URID atomInt, LV2_URID atomLong)
{
    if (option.value == nullptr)
        return 0;
    if (option.type == atomInt && option.size == sizeof(std::int32_t)) {
        std::int32_t v = 0;
        // memcpy reads the value whatever the alignment of the host's buffer, where a cast to an
        // int pointer would depend on it.
        std::memcpy(&v, option.value, sizeof v);
        return v;
    }
    if (option.type == atomLong && option.size == sizeof(std::int64_t)) {
        std::int64_t v = 0;
        std::memcpy(&v, option.value, sizeof v);
        // A 64-bit value that is zero, negative or above INT32_MAX reads as 0, which the caller
        // treats as no option; for example 2^33 gives 0.
        return v > 0 && v <= INT32_MAX ? static_cast<int>(v) : 0;
    }
    return 0;
}

} // namespace

HostFeatures ReadHostFeatures(const LV2_Feature* const* features)
{
    HostFeatures result;
    const LV2_Options_Option* options = nullptr;
    for (auto f = features; f != nullptr && *f != nullptr; ++f) {
        if ((*f)->URI == nullptr)
            continue;
        if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
            result.map = static_cast<LV2_URID_Map*>((*f)->data);
        if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>((*f)->data);
    }
    if (result.map == nullptr || result.map->map == nullptr) {
        result.map = nullptr;
        return result; // option keys cannot be read without the map
    }
    if (options == nullptr)
        return result;
    LV2_URID_Map& m = *result.map;
    const LV2_URID maxKey = m.map(m.handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID atomInt = m.map(m.handle, LV2_ATOM__Int);
    const LV2_URID atomLong = m.map(m.handle, LV2_ATOM__Long);
    // The options array ends at an entry whose key is 0 and whose value is null.
    for (auto o = options; o->key != 0 || o->value != nullptr; ++o) {
        if (o->context == LV2_OPTIONS_INSTANCE && o->key == maxKey) {
            const int v = IntOption(*o, atomInt, atomLong);
            if (v > 0)
                result.maxBlockLength = v;
        }
    }
    return result;
}

} // namespace brelvo::lv2
