#pragma once
// Audio files through libsndfile: a reader, and a writer that replaces a regular file only when
// everything was written (a temporary file beside it, renamed into place).

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <span>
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
    // Opens the destination; nothing is written at `path` before Commit where that can be avoided:
    // - "-" is standard output;
    // - a symlink is followed to the file it names (made if missing);
    // - an existing path that is neither a regular file nor a folder (a device node, a FIFO) is written
    //   into directly, as other audio tools do; one that cannot seek gets the finished file at Commit;
    // - a regular file or a new name gets a temporary file beside it, renamed over it at Commit.
    SoundFileWriter(const std::string& path, int format, int channels, int sampleRate);
    // Removes the temporary file unless committed.
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Writes interleaved frames; samples beyond full scale clip in integer formats.
    void Write(const double* interleaved, long frames);
    // Finishes the file and puts it in place.
    void Commit();

private:
    void Discard() noexcept;
    [[noreturn]] void Fail(const std::string& reason);

    std::string path;
    std::string tempPath;  // the file renamed over the destination; empty when written directly
    std::string finalPath; // where it goes: the path, or the file a symlink names
    int destination = -1;  // the descriptor written directly, or the one the spool goes to
    bool ownsDestination = false;
    int spool = -1; // an unnamed file holding the output for a destination that cannot seek
    SNDFILE* file = nullptr;
    bool committed = false;
};

// What the command line asks of the output format: `option` if given, else the one OUT's extension
// names (wav, wave, aif, aiff, flac, or any other libsndfile writes), else the input's. `option` names
// a container by the same names, with an optional encoding ("-16", "-24", "-32", "-float", "-double"):
// "flac", "wav-float". Throws CommandLineError for a name libsndfile has not, or a container that
// cannot hold the encoding named.
struct FormatChoice {
    int container = 0;          // 0: the input's
    int encoding = 0;           // 0: the input's
    bool encodingGiven = false; // named by the option: no other is taken in its place
};
FormatChoice ChooseFormat(const std::string& option, const std::string& outPath);

// The format written for this input: a container alone keeps the input's encoding where it can hold
// it, else takes the closest one it holds. Throws FileError when the choice cannot hold the input.
int OutputFormat(const FormatChoice& choice, int inputFormat, int channels, int sampleRate);

// The format of the audio file whose first bytes these are, if libsndfile reads them as one.
std::optional<int> AudioFormatOf(std::span<const std::uint8_t> bytes);

// Whether samples beyond full scale clip when written in `format` (integer encodings).
bool ClipsBeyondFullScale(int format);

// "WAV, 24-bit", for the summary.
std::string DescribeFormat(int format);

// Why OutputFormat chose `format` over the encoding asked for (the input's, or the one OUT's extension
// stands for): "it cannot hold the input's MPEG Layer III"; empty when it did not.
std::string DescribeFallback(const FormatChoice& choice, int inputFormat, int format);

} // namespace brelvo
