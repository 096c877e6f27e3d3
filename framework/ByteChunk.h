#pragma once
// A growable byte buffer: states, preset slots and page payloads travel in it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelvo {

class ByteChunk {
public:
    int Size() const { return static_cast<int>(bytes.size()); }
    void Resize(int size) { bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0); }
    void Clear() { bytes.clear(); }
    std::uint8_t* Data() { return bytes.data(); }
    const std::uint8_t* Data() const { return bytes.data(); }

    // Appends bytes at the end; returns the new size.
    int PutBytes(const void* data, int size);
    // Appends a 32-bit little-endian integer; returns the new size.
    int PutInt32(std::int32_t value);
    // Reads a 32-bit little-endian integer at pos; returns pos + 4, or -1 when it does not fit.
    int GetInt32(std::int32_t& value, int pos) const;

    bool operator==(const ByteChunk&) const = default;

private:
    std::vector<std::uint8_t> bytes;
};

} // namespace brelvo
