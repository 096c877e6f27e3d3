/*
 * Reads, checks and writes the command's state files. LoadStateFile reads the file whole as a
 * stream, up to a size cap. It finds a VST2 header with vst2::ChunkStart and locates the chunk's
 * text. It tells a bare chunk from a VST3 stream by what follows the chunk, then parses the values
 * for the plug-in. CheckStateFilePath and CheckStateFileTarget refuse an unusable path, or a file
 * that holds something else, before anything is rendered. SaveStateFile then writes a bare chunk
 * to a hidden temporary beside the path and renames it over the path.
 */
#include "projects/cli/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "framework/StateFraming.h"
#include "projects/cli/CommandLineError.h"
#include "projects/cli/FilePaths.h"
#include "projects/cli/SoundFile.h"
#include "projects/cli/Text.h"

namespace brelvo {

namespace {

// Far above any state (a fresh one is about 1 kB); stops a wrong file from being read whole.
constexpr std::size_t kMaxStateFileSize = 16u << 20;

// Read as a stream, so a pipe works too (`state <(...)`). `cut` tells that reading stopped at the
// largest size a state file may have.
ByteChunk ReadFile(const std::string& path, bool& cut)
{
    std::error_code ec;
    // The error-code form returns false instead of throwing, so an unreadable path falls through
    // to open, which reports its own reason.
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error(Cat(FileName(path), " is a folder, not a state file"));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(Cat("cannot open the state file ", FileName(path), ": ", SystemReason(errno)));
    std::vector<char> bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal arriving mid-read retries the read rather than failing the load.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            throw std::runtime_error(Cat("cannot read the state file ", FileName(path), ": ", SystemReason(error)));
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
        // Checked after appending, so up to one buffer past 16 MiB (16777216 bytes) may be held;
        // that bound also keeps the size within int for PutBytes.
        if (bytes.size() > kMaxStateFileSize) {
            cut = true;
            break;
        }
    }
    close(fd);
    ByteChunk chunk;
    chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    return chunk;
}

// What a file holds instead of a state, when that is plain (audio, or text); empty otherwise. A state
// chunk starts with its length, whose high bytes are zero: never text.
std::string ForeignContent(std::span<const std::uint8_t> bytes)
{
    if (const std::optional<int> format = AudioFormatOf(bytes))
        return Cat("it is an audio file (", DescribeFormat(*format), ")");
    // Only the first 256 bytes are judged, so a cut or huge file costs no more than a small one.
    const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 256));
    // Any byte below 0x20 other than tab, newline or carriage return, such as a zero, marks the
    // content as not text.
    const auto isText = [](std::uint8_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; };
    if (head.empty() || !std::all_of(head.begin(), head.end(), isText))
        return {};
    // The first non-blank character decides between JSON and other text.
    const auto first = std::find_if(head.begin(), head.end(), [](std::uint8_t c) { return c > ' '; });
    if (first != head.end() && (*first == '{' || *first == '['))
        return "it is JSON text without the 4-byte length a state chunk starts with";
    return "it is a text file; a state chunk starts with the 4-byte length of its JSON text";
}

} // namespace

const char* FramingName(StateFile::Framing framing)
{
    switch (framing) {
    case StateFile::Framing::Chunk: return "state chunk";
    case StateFile::Framing::Vst3: return "VST3 state";
    case StateFile::Framing::Vst2: return "VST2 chunk";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

StateFile LoadStateFile(const std::string& path, const PluginBase& plugin)
{
    StateFile file;
    bool cut = false;
    file.bytes = ReadFile(path, cut);
    const std::span<const std::uint8_t> all(file.bytes.Data(), static_cast<std::size_t>(file.bytes.Size()));
    // These lambdas build the exceptions; each call site throws them.
    const auto invalid = [&path](const std::string& why) {
        return std::runtime_error(Cat(FileName(path), " is not a valid state: ", why));
    };
    // A file of another kind is named as such, rather than by the chunk length its first bytes seem to give.
    const auto misshapen = [&](const std::string& why) {
        const std::string foreign = ForeignContent(all);
        return invalid(foreign.empty() ? why : foreign);
    };
    // A cut file is still named by its head, for example as an audio file, when ForeignContent
    // recognises it.
    if (cut)
        throw misshapen("it is far larger than any state");

    // A negative start means a truncated VST2 header, zero means none, and a positive value is
    // where the chunk begins after the header.
    file.start = vst2::ChunkStart(all);
    if (file.start < 0)
        throw invalid("its VST2 header is cut short");
    if (file.start > 0)
        file.framing = StateFile::Framing::Vst2;

    const StateTextSpan span = LocateStateText(file.bytes, file.start);
    const int size = file.bytes.Size();
    // A negative end means there are too few bytes at start for the length, so the length is read
    // only after this check.
    if (span.end < 0)
        throw invalid("it is too short to hold the chunk's length");
    std::int32_t length = 0;
    file.bytes.GetInt32(length, file.start);
    if (length <= 0)
        throw misshapen("the chunk's length is " + std::to_string(length));
    if (span.end > size)
        throw misshapen("the chunk's length (" + std::to_string(length) + " bytes) runs past the end of the file");

    // What follows the chunk tells a VST3 stream from a bare chunk; nothing else may follow.
    const int rest = size - span.end;
    std::int32_t bypass = 0;
    // Only an unframed chunk may carry the bypass word; a VST2 chunk with four extra bytes is
    // rejected.
    if (rest == 4 && file.framing == StateFile::Framing::Chunk && file.bytes.GetInt32(bypass, span.end) >= 0) {
        file.framing = StateFile::Framing::Vst3;
        file.bypass = bypass != 0;
    } else if (rest != 0) {
        throw misshapen(std::to_string(rest) + " unexpected bytes follow the chunk");
    }

    std::string why;
    // On failure ParseStateText leaves its reason in why, which becomes the message.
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
        return std::runtime_error(Cat("cannot write the state file ", FileName(path), ": ", reason));
    };
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw failed("it is a folder");
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name is checked against the current folder.
    const std::string folder = parent.empty() ? "." : parent.string();
    if (!fs::is_directory(folder, ec))
        throw failed("the folder '" + folder + "' does not exist");
    // Creating the temporary and renaming it need both write and search permission on the folder.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw failed("the folder '" + folder + "' is not writable");
}

void CheckStateFileTarget(const std::string& path, const PluginBase& plugin, std::initializer_list<CommandFile> own)
{
    constexpr const char* kOnlyStates = "a state is saved only to a new file or over a state file";
    // An empty path or "-" names no file on disk, so it cannot collide with the state path.
    for (const CommandFile& file : own)
        if (!file.path.empty() && file.path != "-" && SameFile(path, file.path))
            throw CommandLineError(Cat("--save-state ", FileName(path), " names ", file.role, " ", FileName(file.path),
                                       ": ", kOnlyStates));
    struct stat st {};
    // A path that cannot be stat'ed is treated as new.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return; // new, or a folder, which CheckStateFilePath names
    if (!S_ISREG(st.st_mode))
        throw CommandLineError(Cat("--save-state ", FileName(path), " is not a regular file: ", kOnlyStates));
    if (st.st_size == 0)
        return; // nothing in it to lose
    try {
        // A full load is the test for holding a state; its result is discarded, and any failure
        // becomes a usage error.
        LoadStateFile(path, plugin);
    } catch (const std::exception& e) {
        throw CommandLineError(Cat("--save-state: ", e.what(), "; ", kOnlyStates));
    }
}

void SaveStateFile(const std::string& path, const ByteChunk& chunk)
{
    const auto failed = [&path](const std::string& reason) {
        return std::runtime_error(Cat("cannot write the state file ", FileName(path), ": ", reason));
    };
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Built by appending: the concatenation form trips a false -Wrestrict in GCC 12.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string temporary = (folder / hidden).string();
    // mkstemp fills in the XXXXXX in place, so temporary then holds the real name. Being in the
    // same folder keeps the rename on one file system.
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        throw failed(SystemReason(errno));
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
    // The operations short-circuit: the rename happens only after a full write and a successful
    // close. On any failure the temporary is removed and path is left as it was.
    if (close(fd) != 0 || writeError != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // A write error is reported in preference to the errno left by close or rename.
        const std::string reason = SystemReason(writeError != 0 ? writeError : errno);
        std::remove(temporary.c_str());
        throw failed(reason);
    }
}

} // namespace brelvo
