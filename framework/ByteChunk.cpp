/*
 * Appends and reads little-endian data in a byte vector. Writes grow it and return the new size,
 * while reads check bounds and return the position after the value.
 */
#include "framework/ByteChunk.h"

#include <cstring>

namespace brelvo {

int ByteChunk::PutBytes(const void* data, int size)
{
    // A zero or negative size appends nothing and just returns the current size.
    if (size > 0) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
    return Size();
}

int ByteChunk::PutInt32(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    // The least significant byte goes first, so 0x01020304 is stored as 04 03 02 01.
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    return PutBytes(le, 4);
}

int ByteChunk::GetInt32(std::int32_t& value, int pos) const
{
    // The sum is formed in size_t, so a pos near the int limit cannot overflow before the check.
    if (pos < 0 || static_cast<std::size_t>(pos) + 4 > bytes.size())
        return -1;
    const std::uint8_t* p = bytes.data() + pos;
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    value = static_cast<std::int32_t>(u);
    return pos + 4;
}

} // namespace brelvo
