#pragma once
// Base64 with the standard alphabet and "=" padding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brelvo {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::string Base64Encode(std::string_view text);

// Decodes a whole text; padding may be left out. A character outside the alphabet, padding
// anywhere but the end, or a length that cannot come from encoding gives nothing.
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

} // namespace brelvo
