#pragma once
// A plug-in that records every framework call, with the thread it came on.

#include <string>
#include <thread>
#include <vector>

#include "framework/PluginBase.h"

namespace brelvo::test {

struct Call {
    std::string what; // "apply", "editor", "reset", "process", "write", "read", "closed"
    int a = 0;
    int b = 0;
    int c = 0;
    double value = 0.0; // parameter value (apply), sample rate (reset), block size seen (process), marker (read)
    std::thread::id thread = std::this_thread::get_id();
    bool operator==(const Call& o) const { return what == o.what && a == o.a && b == o.b && c == o.c; }
};

inline PluginConfig RecordingConfig(int nParams = 3, int nPresets = 1)
{
    PluginConfig c;
    c.nParams = nParams;
    c.nPresets = nPresets;
    c.channelIO = "1-1 2-2";
    c.latency = 7;
    return c;
}

inline constexpr std::string_view kRecordingListTexts[] = {"a", "b", "c"};

class RecordingPlugin : public PluginBase {
public:
    explicit RecordingPlugin(int nParams = 3, int nPresets = 1, InstanceInfo info = {})
        : PluginBase(RecordingConfig(nParams, nPresets), info)
    {
        for (int i = 0; i < nParams; ++i) {
            switch (i % 3) {
            case 0: DeclareParam({"gain", ParamKind::Gain, -15, 15, 0, 0.1, 0, {}}); break;
            case 1: DeclareParam({"list", ParamKind::List, 0, 0, 1, 1, 0, kRecordingListTexts}); break;
            default: DeclareParam({"freq", ParamKind::Frequency, 1000, 15000, 3500, 1, 0, {}}); break;
            }
        }
    }

    void ApplyParamChange(int index, int source, int offset) override
    {
        calls.push_back({"apply", index, source, offset, GetParam(index).Value()});
    }
    void EditorParamChanged(int index, int source) override { calls.push_back({"editor", index, source}); }
    void ProcessBlock(double**, double**, int nFrames) noexcept override
    {
        calls.push_back({"process", nFrames, 0, 0, double(GetBlockSize())});
    }
    void ResetForSampleRate() override { calls.push_back({"reset", GetBlockSize(), 0, 0, GetSampleRate()}); }
    bool WriteStateChunk(ByteChunk& chunk) override
    {
        calls.push_back({"write", chunk.Size()});
        chunk.PutInt32(writeMarker);
        return chunk.Size() > 0;
    }
    // Reads back the 4-byte marker that WriteStateChunk writes: pos + 4, or -1 when it does not fit.
    int ReadStateChunk(const ByteChunk& chunk, int pos) override
    {
        std::int32_t marker = 0;
        const int end = chunk.GetInt32(marker, pos);
        calls.push_back({"read", pos, chunk.Size(), end, double(marker)});
        return end;
    }
    void EditorClosed() override { calls.push_back({"closed"}); }

    std::vector<Call> calls;
    std::int32_t writeMarker = 0;
};

} // namespace brelvo::test
