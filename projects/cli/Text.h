#pragma once
// Message building by appending: GCC 12 reports false -Wrestrict overlaps for chains of string +.

#include <string>
#include <string_view>

namespace brelvo {

template <typename... Parts>
std::string Cat(const Parts&... parts)
{
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

inline std::string Quoted(std::string_view text)
{
    return Cat("\"", text, "\"");
}

} // namespace brelvo
