#pragma once
// Audio files through libsndfile: a reader, and a writer that works on a temporary file next to its
// destination and renames it into place only when everything was written.

#include <sndfile.h>

#include <stdexcept>
#include <string>

namespace brelvo {

// A file the command cannot read or write; the message names the file and the reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SoundFileReader {
 public:
  explicit SoundFileReader(const std::string& path);
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  const SF_INFO& Info() const { return info; }
  // Reads up to `frames` interleaved frames; returns how many were read (0 at the end).
  long Read(double* interleaved, long frames);

 private:
  std::string path;
  SF_INFO info{};
  SNDFILE* file = nullptr;
};

class SoundFileWriter {
 public:
  // Creates the temporary file beside `path`; nothing appears at `path` before Commit.
  SoundFileWriter(const std::string& path, int format, int channels, int sampleRate);
  // Removes the temporary file unless committed.
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // Writes interleaved frames; samples beyond full scale clip in integer formats.
  void Write(const double* interleaved, long frames);
  // Finishes the file and renames it to its destination.
  void Commit();

 private:
  void Discard() noexcept;

  std::string path;
  std::string tempPath;
  SNDFILE* file = nullptr;
  bool committed = false;
};

// The output format: the input's unless `option` names another. `option` is a container ("wav",
// "aiff", "flac") with an optional encoding ("-16", "-24", "-32", "-float"): "flac", "wav-float".
// A container alone keeps the input's encoding where the container can hold it.
int OutputFormat(const std::string& option, int inputFormat, int channels, int sampleRate);

// "WAV, 24-bit", for the summary.
std::string DescribeFormat(int format);

}  // namespace brelvo
