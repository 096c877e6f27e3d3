/*
 * Wraps libsndfile for the render command: reading an input, writing an output without ever
 * leaving a partial file at its name, and choosing an output format from --format or the
 * extension. A regular or new target is written to a hidden temporary beside it and renamed at
 * Commit. Other non-folder files are written directly. An unseekable destination such as a pipe is
 * spooled into an unnamed temporary that Commit copies out. Every failure passes through Fail,
 * which Discards all the writer holds before throwing. Format checks open a real writer on a sink
 * that keeps nothing.
 */
#include "projects/cli/SoundFile.h"

#include "projects/cli/CommandLineError.h"
#include "projects/cli/FilePaths.h"
#include "projects/cli/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace brelvo {

namespace {

namespace fs = std::filesystem;

// A name paired with a libsndfile format code, used both for encoding suffixes and for containers
// listed by extension.
struct Named {
    const char* name;
    int code;
};

// These are the suffixes accepted after the dash in --format: "wav-24" takes SF_FORMAT_PCM_24.
constexpr std::array<Named, 5> kEncodings{{{"16", SF_FORMAT_PCM_16},
                                           {"24", SF_FORMAT_PCM_24},
                                           {"32", SF_FORMAT_PCM_32},
                                           {"float", SF_FORMAT_FLOAT},
                                           {"double", SF_FORMAT_DOUBLE}}};

// Names libsndfile's own list of containers leaves out.
struct Alias {
    const char* name;
    const char* container; // the extension libsndfile gives it
    int encoding;          // the one it stands for, 0: any
};
// "mp3" maps to the container listed as "m1a" and also fixes its encoding. The other aliases leave
// the encoding to the input or the suffix.
constexpr std::array<Alias, 4> kAliases{
    {{"wave", "wav", 0}, {"aif", "aiff", 0}, {"ogg", "oga", 0}, {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III}}};

// Whether libsndfile writes this format: its format check passes some it then refuses to open (MPEG
// Layer III in WAV), so a writer is opened on a sink that keeps nothing.
bool Valid(int format, int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // A format libsndfile refuses outright is rejected here without building a virtual file.
    if (sf_format_check(&info) == 0)
        return false;
    struct Sink {
        sf_count_t at = 0;
        sf_count_t size = 0;
    } sink;
    SF_VIRTUAL_IO io{};
    // The sink tracks a position and the largest size written, so libsndfile can seek back to
    // rewrite its header. Reads return nothing.
    io.get_filelen = [](void* s) { return static_cast<Sink*>(s)->size; };
    io.seek = [](sf_count_t offset, int whence, void* s) {
        auto& sink = *static_cast<Sink*>(s);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? sink.at : sink.size;
        // A seek before the start stops at 0.
        sink.at = std::max<sf_count_t>(base + offset, 0);
        return sink.at;
    };
    io.read = [](void*, sf_count_t, void*) { return sf_count_t{0}; };
    io.write = [](const void*, sf_count_t count, void* s) {
        auto& sink = *static_cast<Sink*>(s);
        sink.at += count;
        sink.size = std::max(sink.size, sink.at);
        return count;
    };
    io.tell = [](void* s) { return static_cast<Sink*>(s)->at; };
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (file == nullptr)
        return false;
    // Opening is the whole test; closing writes the header into the sink, and it is thrown away.
    sf_close(file);
    return true;
}

std::string FormatName(int format, int mask)
{
    SF_FORMAT_INFO info{};
    // The mask keeps either the container part (SF_FORMAT_TYPEMASK) or the encoding part
    // (SF_FORMAT_SUBMASK) of a combined code. Anything libsndfile has no entry for reads
    // "unknown".
    info.format = format & mask;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "unknown";
    return info.name;
}

// libsndfile's containers by extension, the first of each name (WAV before NIST's and WAVEX's "wav").
std::vector<Named> Containers()
{
    std::vector<Named> list;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    // Major formats are queried by index from 0 to count - 1. Entries without an extension are
    // skipped, and a repeated extension keeps its first code.
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || info.extension == nullptr)
            continue;
        if (std::none_of(list.begin(), list.end(),
                         [&](const Named& n) { return std::strcmp(n.name, info.extension) == 0; }))
            list.push_back({info.extension, info.format});
    }
    return list;
}

// Every encoding libsndfile lists, in its order; OutputFormat tries these after its preferred
// three.
std::vector<int> Encodings()
{
    std::vector<int> list;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        // An index libsndfile fails on is skipped.
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0)
            list.push_back(info.format);
    }
    return list;
}

// A container (and the encoding an alias stands for) by name; nullopt for a name libsndfile has not.
std::optional<std::pair<int, int>> ContainerNamed(std::string name)
{
    // Names are lowercased first, so "WAV" and "Wav" match "wav".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    int encoding = 0;
    // An alias replaces the name before the container lookup. "wave" becomes "wav" with encoding
    // 0; "mp3" becomes "m1a" with MPEG Layer III.
    for (const Alias& a : kAliases)
        if (name == a.name) {
            name = a.container;
            encoding = a.encoding;
        }
    for (const Named& c : Containers())
        if (name == c.name)
            return std::pair{c.code, encoding};
    return std::nullopt;
}

std::string KnownNames()
{
    // These common names lead the list in the error message. Containers and aliases follow, each
    // added only if not already present.
    std::vector<std::string> names{"wav", "wave", "aif", "aiff", "flac"};
    const auto add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const Named& c : Containers())
        add(c.name);
    for (const Alias& a : kAliases)
        add(a.name);
    std::string text;
    for (const std::string& name : names)
        text += Cat(text.empty() ? "" : ", ", name);
    return text;
}

// An unnamed file in the temporary folder.
int UnnamedTempFile()
{
    // TMPDIR is used when it is set and not empty; otherwise /tmp.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = Cat(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "/brelvozilk-XXXXXX");
    const int fd = mkstemp(name.data());
    // The name is removed at once, so the file lives only as long as its descriptor and leaves
    // nothing behind.
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

// Loops over short writes and retries on EINTR. A write of nothing, or any other error, gives
// false.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// libsndfile's message as part of ours: "System error : No space left on device." becomes "no space
// left on device".
std::string LibraryReason(std::string text)
{
    constexpr std::string_view system = "System error : ";
    if (text.starts_with(system))
        text.erase(0, system.size());
    if (text.ends_with('.'))
        text.pop_back();
    // Only an ASCII capital at the start is lowered; the rest keeps its case.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Why libsndfile could not open `path` for reading, in the command's words: what the file system says
// first, then what libsndfile found in the file.
std::string WhyUnreadable(const std::string& path, int error)
{
    // "-" reads standard input, which has no path to inspect, so only libsndfile's code explains
    // it.
    if (path != "-") {
        struct stat st {};
        // File-system causes (missing, folder, no permission) come before libsndfile's codes, so a
        // missing file is reported as such and not as an unrecognised format.
        if (stat(path.c_str(), &st) != 0)
            return SystemReason(errno);
        if (S_ISDIR(st.st_mode))
            return "it is a folder";
        if (access(path.c_str(), R_OK) != 0)
            return SystemReason(errno);
        // Only an empty regular file gets this message; an empty pipe or device falls through to
        // libsndfile's reason.
        if (S_ISREG(st.st_mode) && st.st_size == 0)
            return "the file is empty";
    }
    switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT: return "not an audio file in a format libsndfile reads";
    case SF_ERR_MALFORMED_FILE: return "the audio file is damaged or cut short";
    case SF_ERR_UNSUPPORTED_ENCODING: return "its sample encoding is not supported";
    default: return LibraryReason(sf_error_number(error));
    }
}

} // namespace

SoundFileReader::SoundFileReader(const std::string& path_) : path(path_)
{
    // On failure, sf_error(nullptr) gives the error of this failed open, which WhyUnreadable turns
    // into words.
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw FileError(Cat("cannot read ", FileName(path), ": ", WhyUnreadable(path, sf_error(nullptr))));
}

SoundFileReader::~SoundFileReader()
{
    if (file != nullptr)
        sf_close(file);
}

long SoundFileReader::Read(double* interleaved, long frames)
{
    const sf_count_t read = sf_readf_double(file, interleaved, frames);
    // A short read throws only when libsndfile records an error. Otherwise it is the end of the
    // input, and 0 is returned once nothing is left, which is how Render's loop detects the end.
    if (read < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw FileError(Cat("cannot read ", FileName(path), ": ", LibraryReason(sf_strerror(file))));
    return static_cast<long>(read);
}

SoundFileWriter::SoundFileWriter(const std::string& path_, int format, int channels, int sampleRate) : path(path_)
{
    int fd = -1;
    if (path == "-") {
        destination = STDOUT_FILENO;
        const int flags = fcntl(destination, F_GETFL);
        // Standard output must be open for writing; a closed or read-only descriptor is refused
        // before anything is written.
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
            Fail("it is not open");
    } else {
        const fs::path target = FollowLinks(path);
        struct stat st {};
        const bool exists = stat(target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode))
            Fail("it is a folder");
        // An existing non-folder that is not a regular file, such as a device or FIFO, cannot be
        // replaced by a rename, so it is opened and written in place.
        if (exists && !S_ISREG(st.st_mode)) {
            destination = open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (destination < 0)
                Fail(SystemReason(errno));
            ownsDestination = true;
        } else {
            const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
            // The temporary sits in the target's own folder so the final rename stays within one
            // file system. "out.wav" gets ".out.wav." followed by six characters mkstemp chooses.
            tempPath = (folder / Cat(".", target.filename().string(), ".XXXXXX")).string();
            fd = mkstemp(tempPath.data());
            if (fd < 0) {
                const int error = errno;
                // tempPath is cleared so that Discard never removes a path that mkstemp did not
                // create.
                tempPath.clear();
                Fail(error == ENOENT ? Cat("the folder ", FileName(folder.string()), " does not exist")
                                     : SystemReason(error));
            }
            // mkstemp makes the file private; the result gets the usual permissions.
            const mode_t mask = umask(0);
            // The umask can only be read by setting it, so it is put back at once. A umask of 022
            // gives 0644.
            umask(mask);
            fchmod(fd, 0666 & ~mask);
            finalPath = target.string();
        }
    }
    if (destination >= 0) {
        // libsndfile goes back to the header at the end: a pipe gets the finished file instead.
        if (lseek(destination, 0, SEEK_CUR) >= 0) {
            fd = destination;
        } else {
            spool = UnnamedTempFile();
            if (spool < 0)
                Fail(Cat("no temporary file: ", SystemReason(errno)));
            fd = spool;
        }
    }

    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // libsndfile closes the temporary file; the spool is read back at Commit.
    file = sf_open_fd(fd, SFM_WRITE, &info, tempPath.empty() ? SF_FALSE : SF_TRUE);
    if (file == nullptr) {
        const std::string reason = LibraryReason(sf_strerror(nullptr));
        // After a failed open, the descriptor is closed here unless it is the destination. `spool`
        // is reset because its descriptor may be the one just closed.
        if (fd != destination)
            close(fd);
        spool = -1;
        Fail(reason);
    }
    // With clipping on, samples beyond full scale are clipped rather than wrapped when written to
    // integer encodings.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The float formats' PEAK chunk carries the time of writing: without it, equal renders are equal files.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SoundFileWriter::~SoundFileWriter()
{
    // A writer never committed, on an exception or an interrupted render, removes its temporary,
    // so the target keeps its previous contents.
    if (!committed)
        Discard();
}

void SoundFileWriter::Write(const double* interleaved, long frames)
{
    // Writing fewer frames than given counts as a failure.
    if (sf_writef_double(file, interleaved, frames) != frames)
        Fail(LibraryReason(sf_strerror(file)));
}

void SoundFileWriter::Commit()
{
    sf_write_sync(file);
    const int closed = sf_close(file);
    // `file` is cleared before any Fail so that Discard does not close it a second time.
    file = nullptr;
    if (closed != 0)
        Fail(LibraryReason(sf_error_number(closed)));
    if (spool >= 0) {
        // The finished spool is copied from its start to the destination in 64 KiB pieces until
        // read returns 0.
        std::vector<char> buffer(1 << 16);
        ssize_t n = 0;
        lseek(spool, 0, SEEK_SET);
        while ((n = read(spool, buffer.data(), buffer.size())) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || !WriteAll(destination, buffer.data(), static_cast<std::size_t>(n)))
                Fail(SystemReason(errno));
        }
    }
    if (!tempPath.empty()) {
        // The rename replaces the target in one step; before it, the old file stays intact.
        if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0)
            Fail(SystemReason(errno));
        tempPath.clear();
    }
    if (ownsDestination && close(destination) != 0) {
        // Ownership is dropped before Fail so Discard does not close the descriptor again.
        ownsDestination = false;
        Fail(SystemReason(errno));
    }
    ownsDestination = false;
    // Discard now closes only the spool. `committed` keeps the destructor from acting.
    Discard();
    committed = true;
}

void SoundFileWriter::Fail(const std::string& reason)
{
    Discard();
    // Discard runs before the throw, so a failed writer holds nothing and leaves no temporary
    // behind.
    throw FileError(Cat("cannot write ", OutputName(path), ": ", reason));
}

void SoundFileWriter::Discard() noexcept
{
    if (file != nullptr)
        sf_close(file);
    file = nullptr;
    if (!tempPath.empty())
        std::remove(tempPath.c_str());
    tempPath.clear();
    if (spool >= 0)
        close(spool);
    spool = -1;
    if (ownsDestination)
        close(destination);
    ownsDestination = false;
}

FormatChoice ChooseFormat(const std::string& option, const std::string& outPath)
{
    FormatChoice choice;
    if (!option.empty()) {
        // Splits at the first dash: "wav-24" gives container "wav" and encoding "24"; with no
        // dash, the whole text is the container.
        const std::size_t dash = option.find('-');
        const auto named = ContainerNamed(option.substr(0, dash));
        if (!named)
            throw CommandLineError(Cat("unknown format \"", option, "\": use one of ", KnownNames(),
                                       ", optionally with -16, -24, -32, -float or -double"));
        choice.container = named->first;
        choice.encoding = named->second;
        // Only an alias with a fixed encoding, as "mp3", counts as giving one here.
        choice.encodingGiven = named->second != 0;
        if (dash != std::string::npos) {
            const std::string encodingName = option.substr(dash + 1);
            const auto e = std::find_if(kEncodings.begin(), kEncodings.end(),
                                        [&](const Named& n) { return encodingName == n.name; });
            if (e == kEncodings.end())
                throw CommandLineError(
                    Cat("unknown sample encoding \"", encodingName, "\": use 16, 24, 32, float or double"));
            choice.encoding = e->code;
            choice.encodingGiven = true;
        }
        // Refused here when no rate or channel count would do; otherwise once the input is known.
        const int format = choice.container | choice.encoding;
        // The combination is tried at mono 44100, stereo 44100 and stereo 48000, and refused only
        // if all three fail.
        if (choice.encodingGiven && !Valid(format, 1, 44100) && !Valid(format, 2, 44100) && !Valid(format, 2, 48000))
            throw CommandLineError(Cat(FormatName(choice.container, SF_FORMAT_TYPEMASK), " cannot hold ",
                                       FormatName(choice.encoding, SF_FORMAT_SUBMASK), " samples"));
    } else if (const std::string extension = fs::path(outPath).extension().string(); extension.size() > 1) {
        const auto named = ContainerNamed(extension.substr(1));
        if (!named)
            throw CommandLineError(Cat("cannot tell a format from the extension of ", FileName(outPath),
                                       ": use one of ", KnownNames(), ", or choose one with --format"));
        choice.container = named->first;
        choice.encoding = named->second;
    }
    return choice;
}

int OutputFormat(const FormatChoice& choice, int inputFormat, int channels, int sampleRate)
{
    // A zero part is taken from the input's format, so an empty choice copies the input's
    // container and encoding.
    const int container = choice.container != 0 ? choice.container : inputFormat & SF_FORMAT_TYPEMASK;
    const int encoding = choice.encoding != 0 ? choice.encoding : inputFormat & SF_FORMAT_SUBMASK;
    if (Valid(container | encoding, channels, sampleRate))
        return container | encoding;
    // A container alone takes the closest encoding it holds, else the first libsndfile lists for it.
    std::vector<int> fallbacks;
    // A named encoding gets no fallback and throws when it cannot be written. Otherwise 24-bit,
    // 16-bit and float are tried before libsndfile's own list.
    if (!choice.encodingGiven) {
        fallbacks = {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT};
        const std::vector<int> all = Encodings();
        fallbacks.insert(fallbacks.end(), all.begin(), all.end());
    }
    for (int fallback : fallbacks)
        if (Valid(container | fallback, channels, sampleRate))
            return container | fallback;
    throw FileError(Cat("cannot write ", FormatName(container, SF_FORMAT_TYPEMASK),
                        choice.encodingGiven ? Cat(" (", FormatName(encoding, SF_FORMAT_SUBMASK), ")") : "", " at ",
                        std::to_string(sampleRate), " Hz with ", std::to_string(channels), " channels"));
}

// Reads only as far as libsndfile needs to recognise the bytes in memory. Seeks clamp to the data,
// reads stop at its end, and writes are refused. Bytes libsndfile cannot open give nullopt.
std::optional<int> AudioFormatOf(std::span<const std::uint8_t> bytes)
{
    struct Memory {
        std::span<const std::uint8_t> bytes;
        sf_count_t at = 0;
    } memory{bytes};
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* m) { return static_cast<sf_count_t>(static_cast<Memory*>(m)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* m) {
        auto& mem = *static_cast<Memory*>(m);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? mem.at : sf_count_t(mem.bytes.size());
        mem.at = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(mem.bytes.size()));
        return mem.at;
    };
    io.read = [](void* to, sf_count_t count, void* m) {
        auto& mem = *static_cast<Memory*>(m);
        const sf_count_t n = std::clamp<sf_count_t>(count, 0, sf_count_t(mem.bytes.size()) - mem.at);
        if (n > 0)
            std::memcpy(to, mem.bytes.data() + mem.at, static_cast<std::size_t>(n));
        mem.at += n;
        return n;
    };
    io.write = [](const void*, sf_count_t, void*) { return sf_count_t{0}; };
    io.tell = [](void* m) { return static_cast<Memory*>(m)->at; };
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr)
        return std::nullopt;
    sf_close(file);
    return info.format;
}

bool ClipsBeyondFullScale(int format)
{
    const int encoding = format & SF_FORMAT_SUBMASK;
    // Every encoding other than float and double is treated as limited to full scale.
    return encoding != SF_FORMAT_FLOAT && encoding != SF_FORMAT_DOUBLE;
}

std::string DescribeFormat(int format)
{
    return FormatName(format, SF_FORMAT_TYPEMASK) + ", " + FormatName(format, SF_FORMAT_SUBMASK);
}

std::string DescribeFallback(const FormatChoice& choice, int inputFormat, int format)
{
    const int wanted = choice.encoding != 0 ? choice.encoding : inputFormat & SF_FORMAT_SUBMASK;
    // Empty when the written encoding is the one asked for, or the input's when none was asked
    // for.
    if ((format & SF_FORMAT_SUBMASK) == wanted)
        return {};
    // "the input's" is added only when the wanted encoding came from the input rather than the
    // option.
    return Cat("it cannot hold ", choice.encoding != 0 ? "" : "the input's ", FormatName(wanted, SF_FORMAT_SUBMASK));
}

} // namespace brelvo
