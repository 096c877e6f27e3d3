// libFuzzer target: any bytes through the state chunk reader, bare and in each wrapper's framing.
// The first byte picks the way in; the rest is what the host hands over. Besides the sanitizers'
// verdict it checks what a restore promises: values stay in range, a failed restore changes nothing,
// and a restored state written out and read back is the same state.

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

#include "framework/StateFraming.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/StateChunk.h"

namespace {

using namespace brelvo;

void Require(bool ok)
{
    if (!ok)
        std::abort();
}

// One instance for the whole run; every input starts from the defaults.
BrelvoZilk& Plugin()
{
    static const auto plugin = CreatePluginInstance({});
    return *plugin;
}

std::vector<double> Values(const BrelvoZilk& plugin)
{
    std::vector<double> v;
    for (int i = 0; i < plugin.NParams(); ++i)
        v.push_back(plugin.GetParam(i).Value());
    return v;
}

ByteChunk Copy(std::span<const std::uint8_t> bytes)
{
    ByteChunk chunk;
    chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    return chunk;
}

// The bare reader at a start position between -8 and 55; its result follows from the length alone.
StateTextSpan ReadBare(BrelvoZilk& plugin, const ByteChunk& chunk, int pos)
{
    const StateTextSpan expected = LocateStateText(chunk, pos);
    const int end = plugin.ReadStateChunk(chunk, pos);
    Require(end == expected.end);
    if (pos < 0 || pos + 4 > chunk.Size()) {
        Require(end == -1);
    } else {
        std::int32_t length = 0;
        chunk.GetInt32(length, pos);
        const std::int64_t full = std::int64_t{pos} + 4 + length;
        Require(end == (full > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : full));
    }
    return expected;
}

// Restores through the chosen way in and says where it found the chunk's text in `chunk` (a copy of
// `bytes`), so the harness can judge the restore on its own.
StateTextSpan Restore(BrelvoZilk& plugin, std::uint8_t mode, std::span<const std::uint8_t> bytes,
                      const ByteChunk& chunk)
{
    switch (mode % 4) {
    case 0: return ReadBare(plugin, chunk, (mode >> 2) - 8);
    case 1: Require(aax::RestoreChunk(plugin, plugin.Config().pluginCode, bytes)); return LocateStateText(chunk, 0);
    case 2: vst3::RestoreState(plugin, bytes); return LocateStateText(chunk, 0);
    default: {
        const int start = vst2::ChunkStart(bytes);
        const bool restored = vst2::RestoreChunk(plugin, bytes);
        if (start < 0) {
            Require(!restored);
            return {};
        }
        Require(restored == (LocateStateText(chunk, start).end >= 0));
        return LocateStateText(chunk, start);
    }
    }
}

// Parameters that a link may overwrite after a restore.
bool LinkTarget(int index)
{
    return index == kOutputGain || index == kDeEmphasisFreq || index == kDeEmphasisGain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    BrelvoZilk& plugin = Plugin();
    for (int i = 0; i < plugin.NParams(); ++i)
        plugin.GetParam(i).Set(plugin.GetParam(i).Default());
    const std::vector<double> before = Values(plugin);

    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const ByteChunk chunk = Copy(bytes);
    const StateTextSpan span = Restore(plugin, data[0], bytes, chunk);
    const std::vector<double> after = Values(plugin);
    for (int i = 0; i < plugin.NParams(); ++i) {
        const Param& p = plugin.GetParam(i);
        Require(after[i] >= p.Min() && after[i] <= p.Max() && p.Constrain(after[i]) == after[i]);
    }

    // The reader's verdict on the same text decides what the restore may have changed.
    const auto parsed = ParseStateText(span.text, plugin);
    if (!parsed) {
        Require(after == before);
        return 0;
    }
    for (int i = 0; i < plugin.NParams(); ++i) {
        if (LinkTarget(i))
            continue;
        Require(after[i] == (*parsed)[i].value_or(before[i]));
    }

    // A restored state survives a save and a restore unchanged.
    ByteChunk saved;
    plugin.WriteStateChunk(saved);
    Require(plugin.ReadStateChunk(saved, 0) == saved.Size());
    ByteChunk again;
    plugin.WriteStateChunk(again);
    Require(again == saved);
    return 0;
}
