#include "projects/cli/SoundFile.h"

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

struct Named {
    const char* name;
    int code;
};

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
constexpr std::array<Alias, 4> kAliases{
    {{"wave", "wav", 0}, {"aif", "aiff", 0}, {"ogg", "oga", 0}, {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III}}};

bool Valid(int format, int channels, int sampleRate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

std::string FormatName(int format, int mask)
{
    SF_FORMAT_INFO info{};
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

std::vector<int> Encodings()
{
    std::vector<int> list;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info) == 0)
            list.push_back(info.format);
    }
    return list;
}

// A container (and the encoding an alias stands for) by name; nullopt for a name libsndfile has not.
std::optional<std::pair<int, int>> ContainerNamed(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    int encoding = 0;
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

// Where a symlink leads, through any chain of them; the path itself when it is none.
fs::path FollowLinks(fs::path p)
{
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

// An unnamed file in the temporary folder.
int UnnamedTempFile()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string name = Cat(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "/brelvozilk-XXXXXX");
    const int fd = mkstemp(name.data());
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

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

} // namespace

SoundFileReader::SoundFileReader(const std::string& path_) : path(path_)
{
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw FileError(Cat("cannot read ", path, ": ", sf_strerror(nullptr)));
}

SoundFileReader::~SoundFileReader()
{
    if (file != nullptr)
        sf_close(file);
}

long SoundFileReader::Read(double* interleaved, long frames)
{
    const sf_count_t read = sf_readf_double(file, interleaved, frames);
    if (read < frames && sf_error(file) != SF_ERR_NO_ERROR)
        throw FileError(Cat("cannot read ", path, ": ", sf_strerror(file)));
    return static_cast<long>(read);
}

SoundFileWriter::SoundFileWriter(const std::string& path_, int format, int channels, int sampleRate) : path(path_)
{
    int fd = -1;
    if (path == "-") {
        destination = STDOUT_FILENO;
    } else {
        const fs::path target = FollowLinks(path);
        struct stat st {};
        const bool exists = stat(target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode))
            Fail("it is a folder");
        if (exists && !S_ISREG(st.st_mode)) {
            destination = open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (destination < 0)
                Fail(std::strerror(errno));
            ownsDestination = true;
        } else {
            const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
            tempPath = (folder / Cat(".", target.filename().string(), ".XXXXXX")).string();
            fd = mkstemp(tempPath.data());
            if (fd < 0) {
                tempPath.clear();
                Fail(std::strerror(errno));
            }
            // mkstemp makes the file private; the result gets the usual permissions.
            const mode_t mask = umask(0);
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
                Fail(Cat("no temporary file: ", std::strerror(errno)));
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
        const std::string reason = sf_strerror(nullptr);
        if (fd != destination)
            close(fd);
        spool = -1;
        Fail(reason);
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The float formats' PEAK chunk carries the time of writing: without it, equal renders are equal files.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SoundFileWriter::~SoundFileWriter()
{
    if (!committed)
        Discard();
}

void SoundFileWriter::Write(const double* interleaved, long frames)
{
    if (sf_writef_double(file, interleaved, frames) != frames)
        Fail(sf_strerror(file));
}

void SoundFileWriter::Commit()
{
    sf_write_sync(file);
    const int closed = sf_close(file);
    file = nullptr;
    if (closed != 0)
        Fail(sf_error_number(closed));
    if (spool >= 0) {
        std::vector<char> buffer(1 << 16);
        ssize_t n = 0;
        lseek(spool, 0, SEEK_SET);
        while ((n = read(spool, buffer.data(), buffer.size())) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || !WriteAll(destination, buffer.data(), static_cast<std::size_t>(n)))
                Fail(std::strerror(errno));
        }
    }
    if (!tempPath.empty()) {
        if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0)
            Fail(std::strerror(errno));
        tempPath.clear();
    }
    if (ownsDestination && close(destination) != 0) {
        ownsDestination = false;
        Fail(std::strerror(errno));
    }
    ownsDestination = false;
    Discard();
    committed = true;
}

void SoundFileWriter::Fail(const std::string& reason)
{
    Discard();
    throw FileError(Cat("cannot write ", path, ": ", reason));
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

int OutputFormat(const std::string& option, const std::string& outPath, int inputFormat, int channels, int sampleRate)
{
    int container = inputFormat & SF_FORMAT_TYPEMASK;
    int encoding = inputFormat & SF_FORMAT_SUBMASK;
    bool encodingGiven = false;
    if (!option.empty()) {
        const std::size_t dash = option.find('-');
        const auto named = ContainerNamed(option.substr(0, dash));
        if (!named)
            throw FileError(Cat("unknown format \"", option, "\": use one of ", KnownNames(),
                                ", optionally with -16, -24, -32, -float or -double"));
        container = named->first;
        if (named->second != 0)
            encoding = named->second, encodingGiven = true;
        if (dash != std::string::npos) {
            const std::string encodingName = option.substr(dash + 1);
            const auto e = std::find_if(kEncodings.begin(), kEncodings.end(),
                                        [&](const Named& n) { return encodingName == n.name; });
            if (e == kEncodings.end())
                throw FileError(Cat("unknown sample encoding \"", encodingName, "\": use 16, 24, 32, float or double"));
            encoding = e->code;
            encodingGiven = true;
        }
    } else if (const std::string extension = fs::path(outPath).extension().string(); extension.size() > 1) {
        const auto named = ContainerNamed(extension.substr(1));
        if (!named)
            throw FileError(Cat("cannot tell a format from the extension of ", outPath, ": use one of ", KnownNames(),
                                ", or choose one with --format"));
        container = named->first;
        if (named->second != 0)
            encoding = named->second;
    }
    if (Valid(container | encoding, channels, sampleRate))
        return container | encoding;
    if (encodingGiven)
        throw FileError(Cat(FormatName(container, SF_FORMAT_TYPEMASK), " cannot hold ",
                            FormatName(encoding, SF_FORMAT_SUBMASK), " samples"));
    // A container alone takes the closest encoding it holds, else the first libsndfile lists for it.
    std::vector<int> fallbacks{SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT};
    const std::vector<int> all = Encodings();
    fallbacks.insert(fallbacks.end(), all.begin(), all.end());
    for (int fallback : fallbacks)
        if (Valid(container | fallback, channels, sampleRate))
            return container | fallback;
    throw FileError(Cat("cannot write ", FormatName(container, SF_FORMAT_TYPEMASK), " at ", std::to_string(sampleRate),
                        " Hz with ", std::to_string(channels), " channels"));
}

bool ClipsBeyondFullScale(int format)
{
    const int encoding = format & SF_FORMAT_SUBMASK;
    return encoding != SF_FORMAT_FLOAT && encoding != SF_FORMAT_DOUBLE;
}

std::string DescribeFormat(int format)
{
    return FormatName(format, SF_FORMAT_TYPEMASK) + ", " + FormatName(format, SF_FORMAT_SUBMASK);
}

} // namespace brelvo
