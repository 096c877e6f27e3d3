#pragma once
// A state file as hosts and the command keep it: a bare chunk, a VST3 state stream (the chunk, then
// the bypass state) or a VST2 chunk (an 8-byte header, then the chunk), told apart by their bytes.

#include <initializer_list>
#include <optional>
#include <string>

#include "framework/ByteChunk.h"
#include "framework/PluginBase.h"
#include "plugin/StateChunk.h"

namespace brelvo {

struct StateFile {
    enum class Framing { Chunk, Vst3, Vst2 };
    Framing framing = Framing::Chunk;
    std::optional<bool> bypass; // VST3 only
    ByteChunk bytes;            // the whole file
    int start = 0;              // where the chunk starts in it
    StateValues values;         // per parameter, the value the file gives it, if any
};

// Host thread. Throws std::runtime_error with a plain reason when the file cannot be read or holds no
// valid state (the command then restores nothing).
StateFile LoadStateFile(const std::string& path, const PluginBase& plugin);

// Throws std::runtime_error with a plain reason when a state could not be saved to PATH (it is a
// folder, or its folder is missing or not writable); checked before anything else is written.
void CheckStateFilePath(const std::string& path);

// A file of the command's own that a state must not replace, and what the command calls it.
struct CommandFile {
    const char* role; // "the input", "the output"
    std::string path;
};

// Throws CommandLineError when saving a state to PATH would replace a file that holds no state: one of
// `own` (by SameFile, so an output not yet written counts), or any existing file other than a state
// file or an empty one. Checked before anything is rendered or played.
void CheckStateFileTarget(const std::string& path, const PluginBase& plugin, std::initializer_list<CommandFile> own);

// Writes a bare state chunk to PATH: beside it first, then renamed over it, so a failed save leaves
// PATH as it was. Throws std::runtime_error when it cannot.
void SaveStateFile(const std::string& path, const ByteChunk& chunk);

const char* FramingName(StateFile::Framing framing);

} // namespace brelvo
