/*
 * Runs one input file through a new plug-in instance set up as a VST3 host would, then prints what
 * it did. Every command-line value and every output target is checked before any audio is read.
 * The host is configured, the state file and settings are applied, and blocks are read, processed
 * in place, shifted back by the plug-in's latency and written. Only after the writer commits is
 * the new state saved, and the summary ends with meter peaks taken once over the whole file.
 */
#include "projects/cli/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <optional>

#include "framework/HostProfile.h"
#include "plugin/BrelvoZilk.h"
#include "projects/cli/FilePaths.h"
#include "projects/cli/ParamSetting.h"
#include "projects/cli/ProgressBar.h"
#include "projects/cli/SoundFile.h"
#include "projects/cli/StateFile.h"
#include "projects/cli/Text.h"

namespace brelvo {

namespace {

// This is the upper limit of --block; it also bounds the per-block buffers allocated below.
constexpr int kMaxBlock = 65536;
// Files at or below this length render without a bar. At 48000 Hz that is 240000 frames.
constexpr double kProgressAfterSeconds = 5.0;

// Two decimals, e.g. 3.14159 gives "3.14 s".
std::string Seconds(double s)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

std::string Decibels(double dB)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f dB", dB);
    return buf;
}

} // namespace

void Render(const RenderOptions& options, std::ostream& out, const std::atomic<bool>& stop)
{
    // The command line first, whole, before any file is opened.
    if (options.blockSize < 1 || options.blockSize > kMaxBlock)
        throw CommandLineError(
            Cat("--block takes 1 to ", std::to_string(kMaxBlock), " frames, not ", std::to_string(options.blockSize)));
    // The instance is made first because parsing the settings and loading a state both check
    // against its parameters.
    const std::unique_ptr<BrelvoZilk> plugin = CreatePluginInstance({"brelvozilk"});
    std::vector<ParamSetting> settings;
    for (const std::string& text : options.settings)
        settings.push_back(ParseParamSetting(*plugin, text));
    const FormatChoice formatChoice = ChooseFormat(options.format, options.output);
    // Checked whole before any audio is read: a file that is not a valid state stops the render.
    const std::optional<StateFile> state =
        options.state.empty() ? std::nullopt : std::optional<StateFile>(LoadStateFile(options.state, *plugin));
    // No output may land on the recording it is made from, nor a state on audio.
    if (options.output != "-" && SameFile(options.input, options.output))
        throw CommandLineError(Cat("OUT ", FileName(options.output), " is the input file ", FileName(options.input),
                                   ": the render would replace it; write to another file"));
    if (!options.saveState.empty())
        CheckStateFileTarget(options.saveState, *plugin,
                             {{"the input", options.input}, {"the output", options.output}});

    SoundFileReader reader(options.input);
    const SF_INFO& in = reader.Info();
    if (in.channels > BrelvoZilk::kMaxChannels)
        throw RenderError(Cat(FileName(options.input), " has ", std::to_string(in.channels),
                              " channels; BrelvoZilk takes mono or stereo files only"));
    if (in.samplerate < kMinRenderRate || in.samplerate > kMaxRenderRate)
        throw RenderError(Cat(FileName(options.input), " runs at ", std::to_string(in.samplerate),
                              " Hz; BrelvoZilk takes ", std::to_string(kMinRenderRate), " to ",
                              std::to_string(kMaxRenderRate), " Hz"));
    const int channels = in.channels;
    // The format may fall back to another encoding than the one asked for or the input's;
    // DescribeFallback reports this in the summary.
    const int format = OutputFormat(formatChoice, in.format, channels, in.samplerate);
    // Every output is checked before the render: a state that could not be saved stops it here.
    if (!options.saveState.empty())
        CheckStateFilePath(options.saveState);

    // Order matters: rate and channels are set up before the state and settings, and the settings
    // come after the state so they override it.
    HostProfile host(*plugin, HostFormat::Vst3);
    host.InitialiseAtRate(in.samplerate); // "Auto" chosen for the file's rate
    host.SetChannelConnections(channels, channels);
    host.SetSampleRateAndBlockSize(in.samplerate, options.blockSize);
    if (state)
        plugin->ReadStateChunk(state->bytes, state->start);
    for (const ParamSetting& s : settings)
        host.SetParamValueFromHost(s.index, s.value);
    // The state is captured after the settings and before any block is processed, but it is
    // written to disk only after the audio is committed.
    ByteChunk savedState;
    if (!options.saveState.empty())
        plugin->WriteStateChunk(savedState);
    host.SetProcessing(true);
    // Hosts delay everything else by the reported latency; a file has nothing else, so the output is
    // moved back by it instead and keeps the input's length.
    const long latency = plugin->GetLatency();

    SoundFileWriter writer(options.output, format, channels, in.samplerate);
    const auto block = static_cast<std::size_t>(options.blockSize);
    std::vector<double> interleaved(block * static_cast<std::size_t>(channels));
    std::vector<std::vector<double>> buffers(static_cast<std::size_t>(channels), std::vector<double>(block));
    // The array is sized for the most channels, and entries past `channels` stay null. The same
    // pointers go in as input and output, so each block is processed in place.
    double* pointers[BrelvoZilk::kMaxChannels] = {};
    for (int c = 0; c < channels; ++c)
        pointers[c] = buffers[static_cast<std::size_t>(c)].data();

    // The bar's total is the input's frame count; it advances by frames read and stays at 100%
    // during the latency tail.
    ProgressBar progress(stderr, static_cast<long>(in.frames), in.frames > kProgressAfterSeconds * in.samplerate);
    const bool clips = ClipsBeyondFullScale(format);
    std::vector<long> clipped(static_cast<std::size_t>(channels), 0);
    long read = 0;
    long processed = 0;
    long written = 0;
    bool atEnd = false;
    for (;;) {
        if (stop.load())
            throw RenderInterrupted();
        long fresh = atEnd ? 0 : reader.Read(interleaved.data(), options.blockSize);
        atEnd = atEnd || fresh == 0;
        read += fresh;
        // Once the input is exhausted, blocks of silence continue until processed reaches read +
        // latency, so the delayed tail comes out. Example: block 512, latency 100, 1000 input
        // frames; the third pass has fresh 0 and processes 100 frames.
        const long frames = atEnd ? std::min<long>(options.blockSize, read + latency - processed) : fresh;
        if (frames <= 0)
            break;

        for (std::size_t c = 0; c < buffers.size(); ++c)
            for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i)
                buffers[c][i] = static_cast<long>(i) < fresh ? interleaved[i * buffers.size() + c] : 0.0;
        host.ProcessBlock(pointers, pointers, static_cast<int>(frames));

        // The first `latency` processed frames are dropped, and the count never writes more than
        // was read. Continuing the example: the first block skips 100 and writes 412, the second
        // writes 488, and the third writes 100, giving exactly 1000.
        const long skip = std::clamp(latency - processed, 0L, frames);
        const long count = std::min(frames - skip, read - written);
        for (std::size_t c = 0; c < buffers.size(); ++c)
            for (long i = 0; i < count; ++i) {
                const double v = buffers[c][static_cast<std::size_t>(skip + i)];
                interleaved[static_cast<std::size_t>(i) * buffers.size() + c] = v;
                // Only integer encodings are counted; their writer clips anything beyond ±1.0.
                if (clips && (v > 1.0 || v < -1.0))
                    ++clipped[c];
            }
        if (count > 0)
            writer.Write(interleaved.data(), count);
        processed += frames;
        written += std::max(count, 0L);
        progress.Update(read);
    }
    // Processing ends before the writer commits. The state is saved only after the commit, so a
    // failed write throws first and leaves the state file untouched.
    host.SetProcessing(false);
    writer.Commit();
    progress.Finish();
    if (!options.saveState.empty())
        SaveStateFile(options.saveState, savedState);

    out << "rendered " << options.input << " -> " << (options.output == "-" ? "standard output" : options.output)
        << '\n';
    out << "  " << in.samplerate << " Hz, " << (channels == 1 ? "mono" : "stereo") << ", "
        << Seconds(static_cast<double>(written) / in.samplerate) << ", written as " << DescribeFormat(format);
    if (const std::string fallback = DescribeFallback(formatChoice, in.format, format); !fallback.empty())
        out << " (" << fallback << ")";
    out << '\n';
    // Every value that differs from its default, links included.
    std::string changed;
    for (int i = 0; i < plugin->NParams(); ++i) {
        const Param& p = plugin->GetParam(i);
        // Exact equality: any value moved from its default by the state or a setting is listed.
        if (p.Value() == p.Default())
            continue;
        // Leading spaces are dropped from the parameter name before it is printed.
        changed += (changed.empty() ? "" : ", ") + p.Name().substr(p.Name().find_first_not_of(' ')) + " = " +
                   DescribeValue(p, p.Value());
    }
    if (state)
        out << "  state from " << options.state << " (" << FramingName(state->framing) << ")\n";
    out << "  settings: " << (changed.empty() ? "the defaults" : "the defaults except " + changed) << '\n';
    out << "  oversampling " << plugin->OversamplingFactor() << "x";
    if (latency > 0)
        out << " (its latency of " << latency << " samples compensated)";
    out << '\n';
    if (!options.saveState.empty())
        out << "  state saved to " << options.saveState << '\n';
    if (std::any_of(clipped.begin(), clipped.end(), [](long n) { return n > 0; })) {
        out << "  clipped at full scale:";
        // Counts are per channel, labelled left and right only for stereo.
        for (std::size_t c = 0; c < clipped.size(); ++c)
            out << (c == 0 ? " " : ", ") << clipped[c] << " samples"
                << (channels == 1 ? ""
                    : c == 0      ? " (left)"
                                  : " (right)");
        out << "; a float format (--format wav-float) keeps them\n";
    }
    // The meters over the whole file: nothing else read them during the render.
    const BrelvoZilk::MeterLevels levels = plugin->TakeMeterLevels(BrelvoZilk::MeterReader::Host);
    out << "  peak level in " << Decibels(levels.input) << ", out " << Decibels(levels.output)
        << " (as the meters show them)\n";
}

} // namespace brelvo
