#include "projects/cli/StateFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <vector>

#include "framework/StateFraming.h"

namespace brelvo {

namespace {

// Far above any state (a fresh one is about 1 kB); stops a wrong file from being read whole.
constexpr std::size_t kMaxStateFileSize = 16u << 20;

// Read as a stream, so a pipe works too (`state <(...)`).
ByteChunk ReadFile(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error("'" + path + "' is a folder, not a state file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the state file '" + path + "'");
    std::vector<char> bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > kMaxStateFileSize)
            throw std::runtime_error("'" + path + "' is not a valid state: it is far larger than any state");
    }
    if (in.bad())
        throw std::runtime_error("cannot read the state file '" + path + "'");
    ByteChunk chunk;
    chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    return chunk;
}

} // namespace

const char* FramingName(StateFile::Framing framing)
{
    switch (framing) {
    case StateFile::Framing::Chunk: return "state chunk";
    case StateFile::Framing::Vst3: return "VST3 state";
    case StateFile::Framing::Vst2: return "VST2 chunk";
    }
    return "";
}

StateFile LoadStateFile(const std::string& path, const PluginBase& plugin)
{
    StateFile file;
    file.bytes = ReadFile(path);
    const auto invalid = [&path](const std::string& why) {
        return std::runtime_error("'" + path + "' is not a valid state: " + why);
    };

    const std::span<const std::uint8_t> all(file.bytes.Data(), static_cast<std::size_t>(file.bytes.Size()));
    file.start = vst2::ChunkStart(all);
    if (file.start < 0)
        throw invalid("its VST2 header is cut short");
    if (file.start > 0)
        file.framing = StateFile::Framing::Vst2;

    const StateTextSpan span = LocateStateText(file.bytes, file.start);
    const int size = file.bytes.Size();
    if (span.end < 0)
        throw invalid("it is too short to hold the chunk's length");
    std::int32_t length = 0;
    file.bytes.GetInt32(length, file.start);
    if (length <= 0)
        throw invalid("the chunk's length is " + std::to_string(length));
    if (span.end > size)
        throw invalid("the chunk's length (" + std::to_string(length) + " bytes) runs past the end of the file");

    // What follows the chunk tells a VST3 stream from a bare chunk; nothing else may follow.
    const int rest = size - span.end;
    std::int32_t bypass = 0;
    if (rest == 4 && file.framing == StateFile::Framing::Chunk && file.bytes.GetInt32(bypass, span.end) >= 0) {
        file.framing = StateFile::Framing::Vst3;
        file.bypass = bypass != 0;
    } else if (rest != 0) {
        throw invalid(std::to_string(rest) + " unexpected bytes follow the chunk");
    }

    std::string why;
    auto values = ParseStateText(span.text, plugin, &why);
    if (!values)
        throw invalid(why);
    file.values = std::move(*values);
    return file;
}

void CheckStateFilePath(const std::string& path)
{
    namespace fs = std::filesystem;
    const auto failed = [&path](const std::string& reason) {
        return std::runtime_error("cannot write the state file '" + path + "': " + reason);
    };
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw failed("it is a folder");
    const fs::path parent = fs::path(path).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (!fs::is_directory(folder, ec))
        throw failed("the folder '" + folder + "' does not exist");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw failed("the folder '" + folder + "' is not writable");
}

void SaveStateFile(const std::string& path, const ByteChunk& chunk)
{
    const auto failed = [&path](const std::string& reason) {
        return std::runtime_error("cannot write the state file '" + path + "': " + reason);
    };
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Built by appending: the concatenation form trips a false -Wrestrict in GCC 12.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string temporary = (folder / hidden).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        throw failed(std::strerror(errno));
    // mkstemp makes the file private; the state gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const auto* data = chunk.Data();
    std::size_t left = static_cast<std::size_t>(chunk.Size());
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    const int writeError = left > 0 ? errno : 0;
    if (close(fd) != 0 || writeError != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(writeError != 0 ? writeError : errno);
        std::remove(temporary.c_str());
        throw failed(reason);
    }
}

} // namespace brelvo
