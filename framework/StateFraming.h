#pragma once
// How each plug-in format's wrapper frames the plug-in's state chunk for its host, and restores it.
// All of these run on the thread on which the host saves or restores the state.

#include <cstdint>
#include <optional>
#include <span>

#include "framework/ByteChunk.h"
#include "framework/PluginBase.h"

namespace brelvo {

namespace aax {
// The chunk alone, filed under the plug-in code; any other chunk identifier is refused (false).
bool SaveChunk(PluginBase& plugin, std::uint32_t chunkId, ByteChunk& out);
// Reads the chunk (its result is not looked at), then tells the host every normalised value and
// sends every value to the page. False only for a chunk identifier other than the plug-in code.
bool RestoreChunk(PluginBase& plugin, std::uint32_t chunkId, std::span<const std::uint8_t> data);
} // namespace aax

namespace vst3 {
// The chunk, then the bypass state as a 32-bit little-endian 0 or 1.
void SaveState(PluginBase& plugin, bool bypass, ByteChunk& out);
// Reads the chunk at 0, then the bypass value where the chunk ends. When that value is there, sends
// every value to the page and returns the bypass state; otherwise returns nothing.
std::optional<bool> RestoreState(PluginBase& plugin, std::span<const std::uint8_t> data);
} // namespace vst3

namespace vst2 {
// "tffp" (74 66 66 70), the framework version 65536 (32-bit little-endian), then the chunk.
inline constexpr std::uint8_t kChunkMagic[4] = {0x74, 0x66, 0x66, 0x70};
inline constexpr std::int32_t kFrameworkVersion = 65536;
inline constexpr int kHeaderSize = 8;

void SaveChunk(PluginBase& plugin, ByteChunk& out);
// A buffer that starts with the magic is read from 8 (refused when shorter than that), any other from
// 0. False (a failed restore for the host) when refused or when the chunk was missing; otherwise sends
// every value to the page.
bool RestoreChunk(PluginBase& plugin, std::span<const std::uint8_t> data);
// Where a VST2 chunk's plug-in state starts: 8 behind the header, else 0; -1 when too short for it.
int ChunkStart(std::span<const std::uint8_t> data);
} // namespace vst2

} // namespace brelvo
