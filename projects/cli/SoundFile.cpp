#include "projects/cli/SoundFile.h"

#include "projects/cli/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace brelvo {

namespace {

struct Named {
  const char* name;
  int code;
};

constexpr std::array<Named, 3> kContainers{{{"wav", SF_FORMAT_WAV}, {"aiff", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC}}};
constexpr std::array<Named, 5> kEncodings{
    {{"16", SF_FORMAT_PCM_16}, {"24", SF_FORMAT_PCM_24}, {"32", SF_FORMAT_PCM_32}, {"float", SF_FORMAT_FLOAT},
     {"double", SF_FORMAT_DOUBLE}}};

bool Valid(int format, int channels, int sampleRate) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  return sf_format_check(&info) != 0;
}

std::string FormatName(int format, int mask) {
  SF_FORMAT_INFO info{};
  info.format = format & mask;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) return "unknown";
  return info.name;
}

}  // namespace

SoundFileReader::SoundFileReader(const std::string& path_) : path(path_) {
  file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) throw FileError(Cat("cannot read ", path, ": ", sf_strerror(nullptr)));
}

SoundFileReader::~SoundFileReader() {
  if (file != nullptr) sf_close(file);
}

long SoundFileReader::Read(double* interleaved, long frames) {
  const sf_count_t read = sf_readf_double(file, interleaved, frames);
  if (read < frames && sf_error(file) != SF_ERR_NO_ERROR)
    throw FileError(Cat("cannot read ", path, ": ", sf_strerror(file)));
  return static_cast<long>(read);
}

SoundFileWriter::SoundFileWriter(const std::string& path_, int format, int channels, int sampleRate) : path(path_) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string pattern = (folder / Cat(".", target.filename().string(), ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw FileError(Cat("cannot write ", path, ": ", std::strerror(errno)));
  tempPath = name.data();
  // mkstemp makes the file private; the result gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file == nullptr) {
    const std::string reason = sf_strerror(nullptr);
    close(fd);
    std::remove(tempPath.c_str());
    throw FileError(Cat("cannot write ", path, ": ", reason));
  }
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // The float formats' PEAK chunk carries the time of writing: without it, equal renders are equal files.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SoundFileWriter::~SoundFileWriter() {
  if (!committed) Discard();
}

void SoundFileWriter::Write(const double* interleaved, long frames) {
  if (sf_writef_double(file, interleaved, frames) != frames)
    throw FileError(Cat("cannot write ", path, ": ", sf_strerror(file)));
}

void SoundFileWriter::Commit() {
  sf_write_sync(file);
  const int closed = sf_close(file);
  file = nullptr;
  if (closed != 0) {
    Discard();
    throw FileError(Cat("cannot write ", path, ": ", sf_error_number(closed)));
  }
  if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    Discard();
    throw FileError(Cat("cannot write ", path, ": ", reason));
  }
  committed = true;
}

void SoundFileWriter::Discard() noexcept {
  if (file != nullptr) sf_close(file);
  file = nullptr;
  std::remove(tempPath.c_str());
}

int OutputFormat(const std::string& option, int inputFormat, int channels, int sampleRate) {
  int container = inputFormat & SF_FORMAT_TYPEMASK;
  int encoding = inputFormat & SF_FORMAT_SUBMASK;
  bool encodingGiven = false;
  if (!option.empty()) {
    const std::size_t dash = option.find('-');
    const std::string containerName = option.substr(0, dash);
    const auto c = std::find_if(kContainers.begin(), kContainers.end(),
                                [&](const Named& n) { return containerName == n.name; });
    if (c == kContainers.end())
      throw FileError(Cat("unknown format \"", option, "\": use wav, aiff or flac, optionally with -16, -24, -32 or -float"));
    container = c->code;
    if (dash != std::string::npos) {
      const std::string encodingName = option.substr(dash + 1);
      const auto e = std::find_if(kEncodings.begin(), kEncodings.end(),
                                  [&](const Named& n) { return encodingName == n.name; });
      if (e == kEncodings.end())
        throw FileError(Cat("unknown sample encoding \"", encodingName, "\": use 16, 24, 32 or float"));
      encoding = e->code;
      encodingGiven = true;
    }
  }
  if (Valid(container | encoding, channels, sampleRate)) return container | encoding;
  if (encodingGiven)
    throw FileError(Cat(FormatName(container, SF_FORMAT_TYPEMASK), " cannot hold ", FormatName(encoding, SF_FORMAT_SUBMASK), " samples"));
  // A container alone takes the closest encoding it holds.
  for (int fallback : {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16})
    if (Valid(container | fallback, channels, sampleRate)) return container | fallback;
  throw FileError(Cat("cannot write ", FormatName(container, SF_FORMAT_TYPEMASK), " at ", std::to_string(sampleRate), " Hz with ", std::to_string(channels), " channels"));
}

std::string DescribeFormat(int format) {
  return FormatName(format, SF_FORMAT_TYPEMASK) + ", " + FormatName(format, SF_FORMAT_SUBMASK);
}

}  // namespace brelvo
