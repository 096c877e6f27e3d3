#pragma once
// The state chunk: a 32-bit little-endian length, then compact JSON text naming every parameter and its
// value. Hosts keep it in projects and presets, so its bytes are fixed and earlier chunks must still read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ByteChunk.h"
#include "framework/PluginBase.h"

namespace brelvo {

// The current values as state text, in the JSON library's compact form with members sorted by key.
std::string MakeStateText(const PluginBase& plugin);

// Where a chunk's text lies in a buffer.
struct StateTextSpan {
    int end = -1;          // position after the chunk, or -1 when the buffer has no room for the length
    std::string_view text; // empty for a length of 0 or less or one that runs past the end; cut at a zero byte
};
StateTextSpan LocateStateText(const ByteChunk& buffer, int pos);

// Per parameter, the value a state text gives it (rounded and clamped as the parameter stores it), or
// nothing when the text does not name it.
using StateValues = std::vector<std::optional<double>>;

// The whole text checked before anything is used: nothing when it does not parse as one strict JSON
// value or lacks the expected shape, with the reason in `error` when given. Names match exactly; an
// unknown name is skipped unread.
std::optional<StateValues> ParseStateText(std::string_view text, const PluginBase& plugin,
                                          std::string* error = nullptr);

} // namespace brelvo
