/*
 * Frames the plug-in's state chunk for the AAX, VST3 and VST2 wrappers and restores it from what
 * the host hands over. Every restore first turns the host's bytes into a ByteChunk with CopyOf,
 * then calls ReadStateChunk at the start the format implies. Saves append to the caller's
 * ByteChunk. After reading, AAX and VST2 refresh the page, while VST3 does so only when a bypass
 * value follows the chunk.
 */
#include "framework/StateFraming.h"

#include <algorithm>
#include <limits>

namespace brelvo {

namespace {

ByteChunk CopyOf(std::span<const std::uint8_t> data)
{
    ByteChunk chunk;
    // A ByteChunk counts in 32-bit ints; nothing a host hands over comes near that.
    const std::size_t size = std::min<std::size_t>(data.size(), std::numeric_limits<int>::max());
    chunk.PutBytes(data.data(), static_cast<int>(size));
    return chunk;
}

} // namespace

namespace aax {

bool SaveChunk(PluginBase& plugin, std::uint32_t chunkId, ByteChunk& out)
{
    if (chunkId != plugin.Config().pluginCode)
        return false;
    plugin.WriteStateChunk(out);
    return true;
}

bool RestoreChunk(PluginBase& plugin, std::uint32_t chunkId, std::span<const std::uint8_t> data)
{
    if (chunkId != plugin.Config().pluginCode)
        return false;
    plugin.ReadStateChunk(CopyOf(data), 0);
    plugin.TellHostAllParamValues();
    plugin.SendAllParameterValuesToPage();
    return true;
}

} // namespace aax

namespace vst3 {

void SaveState(PluginBase& plugin, bool bypass, ByteChunk& out)
{
    plugin.WriteStateChunk(out);
    // Written after the chunk so that RestoreState finds it at the position ReadStateChunk
    // returns.
    out.PutInt32(bypass ? 1 : 0);
}

std::optional<bool> RestoreState(PluginBase& plugin, std::span<const std::uint8_t> data)
{
    const ByteChunk chunk = CopyOf(data);
    const int end = plugin.ReadStateChunk(chunk, 0);
    std::int32_t bypass = 0;
    // No four bytes where the chunk ends gives nullopt, and then the page is not refreshed.
    if (chunk.GetInt32(bypass, end) < 0)
        return std::nullopt;
    plugin.SendAllParameterValuesToPage();
    return bypass != 0;
}

} // namespace vst3

namespace vst2 {

void SaveChunk(PluginBase& plugin, ByteChunk& out)
{
    out.PutBytes(kChunkMagic, 4);
    out.PutInt32(kFrameworkVersion);
    plugin.WriteStateChunk(out);
}

int ChunkStart(std::span<const std::uint8_t> data)
{
    // A buffer without the four magic bytes is taken as a bare chunk starting at 0.
    if (data.size() < 4 || !std::equal(kChunkMagic, kChunkMagic + 4, data.begin()))
        return 0;
    // For example, the magic followed by only two more bytes is 6 bytes, fewer than kHeaderSize,
    // so the result is -1.
    return data.size() < kHeaderSize ? -1 : kHeaderSize;
}

bool RestoreChunk(PluginBase& plugin, std::span<const std::uint8_t> data)
{
    const int start = ChunkStart(data);
    if (start < 0)
        return false;
    if (plugin.ReadStateChunk(CopyOf(data), start) < 0)
        return false;
    plugin.SendAllParameterValuesToPage();
    return true;
}

} // namespace vst2

} // namespace brelvo
