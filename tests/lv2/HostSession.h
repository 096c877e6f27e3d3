#pragma once
// What the host tests share: running the test signal through an instance block by block, and reading
// the state chunk the plug-in saves.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <lv2/state/state.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lv2/LilvHost.h"
#include "lv2/TestSignal.h"

namespace brelvo::lv2test {

// Runs `frames` frames of the test signal (or given input) through an instance, output per channel.
class Runner {
public:
    Runner(HostedInstance& instance, std::size_t frames) : inst(instance)
    {
        for (int c = 0; c < inst.Channels(); ++c) {
            in.push_back(TestSignal(c, frames));
            out.emplace_back(frames, 0.0f);
        }
    }

    // One block at `offset`.
    void Block(std::size_t offset, std::uint32_t n)
    {
        std::vector<const float*> ins;
        std::vector<float*> outs;
        for (int c = 0; c < inst.Channels(); ++c) {
            ins.push_back(in[c].data() + offset);
            outs.push_back(out[c].data() + offset);
        }
        inst.Run(ins, outs, n);
    }

    HostedInstance& inst;
    std::vector<std::vector<float>> in, out;
};

// The value of a named parameter in a state chunk (4-byte length, then the JSON text).
inline double ChunkValue(const std::vector<std::uint8_t>& chunk, const std::string& name)
{
    if (chunk.size() < 4) {
        ADD_FAILURE() << "no chunk";
        return 0;
    }
    const auto json = nlohmann::json::parse(chunk.begin() + 4, chunk.end());
    for (const auto& entry : json.at("params"))
        if (entry.at("name") == name)
            return entry.at("value").get<double>();
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// The chunk the plug-in saves now, through its state interface.
inline std::vector<std::uint8_t> SavedChunk(HostedInstance& inst)
{
    std::vector<HostedInstance::StoredProperty> stored;
    EXPECT_EQ(inst.SaveProperties(stored), LV2_STATE_SUCCESS);
    if (stored.size() != 1) {
        ADD_FAILURE() << "one property expected, got " << stored.size();
        return {};
    }
    return stored.front().bytes;
}

// A chunk around a state text: the 32-bit little-endian length, then the text.
inline std::vector<std::uint8_t> ChunkOf(const std::string& text)
{
    const auto n = static_cast<std::uint32_t>(text.size());
    std::vector<std::uint8_t> chunk;
    chunk.reserve(4 + text.size());
    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back(static_cast<std::uint8_t>(n >> shift));
    for (const char ch : text)
        chunk.push_back(static_cast<std::uint8_t>(ch));
    return chunk;
}

} // namespace brelvo::lv2test
