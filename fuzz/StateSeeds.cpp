// Writes the seed corpus of the state chunk fuzz target into a folder: states from the real writer in
// every framing, and the chunks and texts whose handling matters most.
// Each seed is one byte choosing the way in (4 x (start + 8): the bare reader at that start; 1: AAX;
// 2: VST3; 3: VST2), then the bytes a host would hand over.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/StateFraming.h"
#include "plugin/BrelvoZilk.h"

namespace {

using namespace brelvo;
using Bytes = std::vector<std::uint8_t>;

// Copies a ByteChunk's bytes into a plain vector for a seed.
Bytes Of(const ByteChunk& c)
{
    return {c.Data(), c.Data() + c.Size()};
}

// A 32-bit length followed by the text. The length may differ from the text's size, so seeds can
// claim more (n-past-end: 3 for 2 bytes), less or a negative count.
Bytes Chunk(std::string_view text, std::int32_t length)
{
    ByteChunk c;
    c.PutInt32(length);
    c.PutBytes(text.data(), static_cast<int>(text.size()));
    return Of(c);
}
// The consistent case, with the length equal to the text's size.
Bytes Chunk(std::string_view text)
{
    return Chunk(text, static_cast<std::int32_t>(text.size()));
}

// The mode byte goes first because the fuzz target takes data[0] as the way in and the rest as the
// host's bytes.
Bytes Seed(std::uint8_t mode, const Bytes& data)
{
    Bytes seed{mode};
    seed.insert(seed.end(), data.begin(), data.end());
    return seed;
}
// The target reads mode % 4 == 0 as bare and starts at (mode >> 2) - 8. For example, start 8 gives
// 64, and 64 >> 2 is 16, minus 8 is 8. Start -1 gives 28, which reads back as -1.
std::uint8_t Bare(int start)
{
    return static_cast<std::uint8_t>(4 * (start + 8));
}
// These are mode % 4 values 1 to 3, so each picks its wrapper in the target's switch.
constexpr std::uint8_t kAax = 1, kVst3 = 2, kVst2 = 3;

// Wraps parameter entries in the params array and version member that the text seeds share.
std::string Entries(const std::string& inner)
{
    return R"({"params":[)" + inner + R"(],"version":"1.0.3"})";
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder, is required.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];

    BrelvoZilk plugin({});
    ByteChunk fresh, vst3Fresh, vst2Fresh;
    // The default states are written before any parameter is changed. vst3Fresh carries bypass
    // off.
    plugin.WriteStateChunk(fresh);
    vst3::SaveState(plugin, false, vst3Fresh);
    vst2::SaveChunk(plugin, vst2Fresh);
    // Values changed from the defaults, so that changed and vst3Changed (bypass on) differ from
    // the fresh states.
    plugin.GetParam(kInputGain).Set(6.5);
    plugin.GetParam(kLinkIoGain).Set(0);
    ByteChunk changed, vst3Changed;
    plugin.WriteStateChunk(changed);
    vst3::SaveState(plugin, true, vst3Changed);
    // Eight zero bytes and then the fresh chunk, so that the bare reader at start 8 finds it.
    Bytes afterEight(8, 0);
    afterEight.insert(afterEight.end(), fresh.Data(), fresh.Data() + fresh.Size());

    // Each name becomes a file name. The three-bytes seed is too short to hold a length.
    // vst3-no-bypass has no bypass value after the chunk. vst2-bare lacks the magic, so it is read
    // from 0. vst2-short-header has the magic but only 6 bytes.
    const std::pair<const char*, Bytes> seeds[] = {
        {"bare-fresh", Seed(Bare(0), Of(fresh))},
        {"bare-after-8", Seed(Bare(8), afterEight)},
        {"bare-beyond-end", Seed(Bare(40), Chunk("{}"))},
        {"bare-negative-start", Seed(Bare(-1), Of(fresh))},
        {"aax-fresh", Seed(kAax, Of(fresh))},
        {"aax-changed", Seed(kAax, Of(changed))},
        {"vst3-fresh", Seed(kVst3, Of(vst3Fresh))},
        {"vst3-bypass", Seed(kVst3, Of(vst3Changed))},
        {"vst3-no-bypass", Seed(kVst3, Of(fresh))},
        {"vst2-fresh", Seed(kVst2, Of(vst2Fresh))},
        {"vst2-bare", Seed(kVst2, Of(changed))},
        {"vst2-short-header", Seed(kVst2, {0x74, 0x66, 0x66, 0x70, 0, 0})},
        {"three-bytes", Seed(Bare(0), {'a', 'b', 'c'})},
        {"n-zero", Seed(Bare(0), Chunk("", 0))},
        {"n-past-end", Seed(Bare(0), Chunk("{}", 3))},
        {"n-2-31", Seed(Bare(0), Chunk("{}", 0x7FFFFFFF))},
        {"n-negative", Seed(Bare(0), Chunk("{}", -2))},
        {"text-empty-params", Seed(Bare(0), Chunk(Entries("")))},
        {"text-empty-object", Seed(Bare(0), Chunk("{}"))},
        {"text-null", Seed(Bare(0), Chunk("null"))},
        {"text-clamp", Seed(Bare(0), Chunk(Entries(R"({"name":"Input Gain","value":40})")))},
        {"text-list-half", Seed(Bare(0), Chunk(Entries(R"({"name":"ADC Bit Depth","value":2.5})")))},
        {"text-small-gain", Seed(Bare(0), Chunk(Entries(R"({"name":"Input Gain","value":0.05})")))},
        {"text-value-true", Seed(Bare(0), Chunk(Entries(R"({"name":"Input Gain","value":true})")))},
        {"text-value-string", Seed(Bare(0), Chunk(Entries(R"({"name":"Input Gain","value":"3"})")))},
        {"text-nameless", Seed(Bare(0), Chunk(Entries(R"({"value":3})")))},
        {"text-number-entry", Seed(Bare(0), Chunk(Entries("7")))},
        {"text-params-object", Seed(Bare(0), Chunk(R"({"params":{"a":{"name":"Input Gain","value":1}}})"))},
        {"text-unknown", Seed(Bare(0), Chunk(Entries(R"({"name":"Unknown","value":"x"})")))},
        {"text-case", Seed(Bare(0), Chunk(Entries(R"({"name":"input gain","value":3})")))},
        {"text-no-blank", Seed(Bare(0), Chunk(Entries(R"({"name":"ADC Bit Reduction Enabled","value":0})")))},
        {"text-comment", Seed(Bare(0), Chunk("/*x*/" + Entries("")))},
        {"text-second-value", Seed(Bare(0), Chunk(Entries("") + "{}"))},
        {"text-zero-byte",
         Seed(Bare(0), Chunk(Entries(R"({"name":"Input Drive","value":9})") + std::string(1, '\0') + "x"))},
        {"text-version", Seed(Bare(0), Chunk(R"({"params":[],"version":"9.9.9"})"))},
        {"text-emphasis", Seed(Bare(0), Chunk(Entries(R"({"name":"De Emphasis Gain","value":-4},)"
                                                      R"({"name":"Pre Emphasis Gain","value":4})")))},
        {"text-links",
         Seed(Bare(0), Chunk(Entries(R"({"name":"Input Gain","value":6},{"name":"Output Gain","value":3})")))},
    };
    for (const auto& [name, bytes] : seeds) {
        // Binary mode keeps the bytes as they are. An existing file of the same name is replaced.
        std::ofstream out(folder + "/" + name, std::ios::binary);
        // The first write that fails stops the run with status 1, and seeds already written stay
        // in the folder.
        if (!out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}
