// Times LV2 plug-ins' run() on a music-like stereo signal, for bench/lv2-compare. Every plug-in in one
// run gets the same signal, the same block size and the same rounds, interleaved, so the ratios between
// them hold within one time window. Pin it to one core (taskset).
//
//   bench_Lv2Timing [--seconds S] [--rounds R] [--block N] ENTRY...
//
// ENTRY is "LABEL|URI|OPTION|...", each OPTION one of
//   symbol=value        a control port's fixed value (else its default)
//   symbol=lo~hi        a new value written every block, sweeping lo..hi and back once a second
//   @block=N            this entry's block size (else --block)
//   @signal=music|silence|silence-after-noise
//   @vs=LABEL           also print this entry's speed and per-frame cost against entry LABEL
//   @fixed=LABEL        also print this entry's fixed cost per run(): what a run() of its block takes
//                       beyond its frames at the per-frame cost of entry LABEL (the same plug-in at a
//                       long block)
// A plug-in with one audio input runs as two instances, one per channel.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

namespace {

// Every instance is created at this rate, and the signals, the sweep's phase, the frame counts and
// the real-time factor are all counted in frames of it.
constexpr double kRate = 48000.0;
// Bytes per atom port buffer, header included; an output port is offered this less the 8-byte atom
// header.
constexpr std::uint32_t kAtomCapacity = 8192;

// ---- the signal ----------------------------------------------------------------------------------

struct Stereo {
    std::vector<float> left, right;
};

// Deterministic white noise in -1..1.
struct Noise {
    std::uint32_t state = 0x12345678u;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        // The state read as a signed 32-bit value and divided by 2^31 lands in -1 up to but not
        // including +1. Each new Noise starts from the same seed, so every signal built with one
        // repeats the same sequence.
        return static_cast<float>(static_cast<std::int32_t>(state)) / 2147483648.0f;
    }
};

// A plucked chord every beat (decaying harmonics, spread across the two channels) over a bass line,
// with noise at about -60 dBFS: peaks at -5 dBFS, RMS about -19 dBFS.
Stereo Music(std::size_t frames)
{
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    const double beat = 0.5; // 120 bpm
    const double chords[4][3] = {
        {261.63, 329.63, 392.00}, {220.00, 261.63, 329.63}, {174.61, 220.00, 261.63}, {196.00, 246.94, 293.66}};
    const double bass[4] = {65.41, 55.00, 43.65, 49.00};
    Noise noise;
    const double pi = 3.14159265358979323846;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Beats are half a second apart; tb is the time since the current beat began, and bar
        // moves to the next of the four chords every four beats, so the pattern repeats every 16
        // beats (8 s). Example: t = 1.3 s gives beatIndex 2, tb 0.3 s, bar 0.
        const auto beatIndex = static_cast<std::size_t>(t / beat);
        const double tb = t - static_cast<double>(beatIndex) * beat;
        const int bar = static_cast<int>((beatIndex / 4) % 4);
        double l = 0.0, r = 0.0;
        for (int n = 0; n < 3; ++n) {
            // Odd beats play the chord an octave up.
            const double f = chords[bar][n] * (beatIndex % 2 == 0 ? 1.0 : 2.0);
            double note = 0.0;
            // Six harmonics at 1/h amplitude, each decaying faster than the one below it (3 + 2.5
            // h per second).
            for (int h = 1; h <= 6; ++h)
                note += std::sin(2.0 * pi * f * h * tb) * std::exp(-tb * (3.0 + 2.5 * h)) / h;
            // Notes pan 0.25, 0.5 and 0.75 towards the right, so the lowest note leans left and
            // the highest right.
            const double pan = 0.25 + 0.25 * n;
            l += note * (1.0 - pan);
            r += note * pan;
        }
        // tbar restarts every two beats (1 s), so the bass and its octave are re-struck once a
        // second while the chord changes every four beats; for t = 1.3 s, tbar is 0.3 s.
        const double tbar = t - static_cast<double>(beatIndex / 2) * 2.0 * beat;
        const double b = 0.5 * std::sin(2.0 * pi * bass[bar] * tbar) * std::exp(-tbar * 1.5) +
                         0.15 * std::sin(2.0 * pi * 2.0 * bass[bar] * tbar) * std::exp(-tbar * 3.0);
        // Left and right take alternate draws from one generator, so their noise differs.
        s.left[i] = static_cast<float>(0.18 * l + 0.5 * b + 0.001 * noise.Next());
        s.right[i] = static_cast<float>(0.18 * r + 0.5 * b + 0.001 * noise.Next());
    }
    return s;
}

Stereo Silence(std::size_t frames)
{
    // Both vectors are value-initialised, so every frame is 0.
    return {std::vector<float>(frames), std::vector<float>(frames)};
}

// Noise at -6 dBFS, the untimed lead-in of the silence-after-noise signal.
Stereo LoudNoise(std::size_t frames)
{
    Stereo s = Silence(frames);
    Noise noise;
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = 0.5f * noise.Next();
        s.right[i] = 0.5f * noise.Next();
    }
    return s;
}

// ---- the host's features -------------------------------------------------------------------------

struct UridMap {
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names;
    LV2_URID Map(const char* uri)
    {
        const auto it = ids.find(uri);
        if (it != ids.end())
            return it->second;
        names.emplace_back(uri);
        // Ids count from 1 in the order URIs are first seen, so names[id - 1] holds each URI; a
        // URI mapped again returns its first id, and 0 is never handed out.
        return ids[uri] = static_cast<LV2_URID>(names.size());
    }
};

LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridMap*>(handle)->Map(uri);
}

const char* UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto& names = static_cast<UridMap*>(handle)->names;
    // Id 0, or any id above the number mapped so far, gives null.
    return urid >= 1 && urid <= names.size() ? names[urid - 1].c_str() : nullptr;
}

struct Features {
    UridMap uris;
    // These point at members of the same object, so a Features must stay at one address; Entry
    // holds it through a unique_ptr, which keeps it in place when the Entry itself moves.
    LV2_URID_Map map{&uris, MapUri};
    LV2_URID_Unmap unmap{&uris, UnmapUri};
    // Given to the plug-in as its block-length options; Run never hands run() more than maxBlock
    // frames, and its last block may be shorter.
    std::int32_t minBlock = 1, maxBlock = 512;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    std::vector<const LV2_Feature*> list;

    explicit Features(int block) : maxBlock(block)
    {
        const LV2_URID atomInt = uris.Map(LV2_ATOM__Int);
        // The third, all-zero option ends the list.
        options = {
            {LV2_OPTIONS_INSTANCE, 0, uris.Map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), atomInt, &minBlock},
            {LV2_OPTIONS_INSTANCE, 0, uris.Map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), atomInt, &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        optionsFeature.data = options.data();
        // The list ends with a null pointer; boundedBlockLength carries no data.
        list = {&mapFeature, &unmapFeature, &optionsFeature, &bounded, nullptr};
    }
};

// ---- one entry -----------------------------------------------------------------------------------

struct Sweep {
    float* port;
    double lo, hi;
};

struct Entry {
    std::string label, uri, signal = "music", vs, fixed;
    int block = 0;
    std::vector<std::pair<std::string, std::string>> settings;

    std::unique_ptr<Features> features;
    std::vector<LilvInstance*> instances;
    // Copy c's port p lives at c * ports + p. Ports and sweeps point into this vector, so it is
    // sized once before any port is connected and never resized after.
    std::vector<float> controls; // one per port per instance
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::vector<std::uint8_t>> atoms;
    // Parallel to atoms, so Run can re-arm the output buffers alone.
    std::vector<bool> atomIsOutput;
    std::vector<Sweep> sweeps;
    // Starts above any real time so the first round always replaces it; after that the fastest
    // round wins.
    double best = 1e300; // seconds per frame
};

std::vector<std::string> Split(const std::string& s, char by)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(by, start);
        // Empty fields are kept: "a||b" gives "a", "", "b", and a string without the separator
        // comes back alone. On the last field at is npos, and substr takes the rest of the string.
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

Entry ParseEntry(const std::string& text, int block)
{
    const auto parts = Split(text, '|');
    if (parts.size() < 2)
        throw std::runtime_error("entry needs LABEL|URI: " + text);
    Entry e;
    e.label = parts[0];
    e.uri = parts[1];
    // The --block value seen before this entry on the command line; an @block option overrides it.
    e.block = block;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        if (eq == std::string::npos)
            throw std::runtime_error("option needs a value: " + parts[i]);
        // Keys not among the four @ words are kept as port symbols and checked against the
        // plug-in's ports only in Instantiate.
        const std::string key = parts[i].substr(0, eq), value = parts[i].substr(eq + 1);
        if (key == "@block")
            e.block = std::stoi(value);
        else if (key == "@signal")
            e.signal = value;
        else if (key == "@vs")
            e.vs = value;
        else if (key == "@fixed")
            e.fixed = value;
        else
            e.settings.emplace_back(key, value);
    }
    if (e.signal != "music" && e.signal != "silence" && e.signal != "silence-after-noise")
        throw std::runtime_error("unknown signal: " + e.signal);
    if (e.block < 1)
        throw std::runtime_error("block must be positive");
    return e;
}

void Instantiate(LilvWorld* world, Entry& e)
{
    LilvNode* uri = lilv_new_uri(world, e.uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr)
        throw std::runtime_error("no plug-in " + e.uri + " on LV2_PATH");

    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    LilvNode* optional = lilv_new_uri(world, LV2_CORE__connectionOptional);
    const std::uint32_t nPorts = lilv_plugin_get_num_ports(plugin);
    const std::uint32_t nAudioIn = lilv_plugin_get_num_ports_of_class(plugin, audio, input, nullptr);
    if (nAudioIn < 1 || nAudioIn > 2)
        throw std::runtime_error(e.uri + ": one or two audio inputs expected");
    // One input gives two instances, one per channel; two inputs give one.
    const std::uint32_t copies = 2 / nAudioIn;

    // Built before any instance, because instantiate receives its feature list.
    e.features = std::make_unique<Features>(e.block);
    e.controls.assign(static_cast<std::size_t>(nPorts) * copies, 0.0f);
    // Two input and two output buffers of one block each, shared by all copies; Run copies the
    // signal into them, so no plug-in writes to the source arrays.
    e.audioIn.assign(2, std::vector<float>(static_cast<std::size_t>(e.block)));
    e.audioOut.assign(2, std::vector<float>(static_cast<std::size_t>(e.block)));
    const LV2_URID sequence = e.features->uris.Map(LV2_ATOM__Sequence);
    const LV2_URID chunk = e.features->uris.Map(LV2_ATOM__Chunk);

    std::vector<float> mins(nPorts), maxs(nPorts), defaults(nPorts);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    for (std::uint32_t copy = 0; copy < copies; ++copy) {
        LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, e.features->list.data());
        if (instance == nullptr)
            throw std::runtime_error(e.uri + ": instantiation failed");
        e.instances.push_back(instance);
        // Copy 0 of a one-input plug-in takes buffer 0 (left) and copy 1 buffer 1 (right); a
        // two-input plug-in's single copy takes 0 and 1 in port order.
        std::uint32_t audioInIndex = copy, audioOutIndex = copy;
        for (std::uint32_t p = 0; p < nPorts; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const bool isInput = lilv_port_is_a(plugin, port, input);
            if (lilv_port_is_a(plugin, port, audio)) {
                auto& buffers = isInput ? e.audioIn : e.audioOut;
                std::uint32_t& next = isInput ? audioInIndex : audioOutIndex;
                lilv_instance_connect_port(instance, p, buffers[next++].data());
            } else if (lilv_port_is_a(plugin, port, control)) {
                float& value = e.controls[copy * nPorts + p];
                // A port without a default reads NaN here and starts at 0.
                value = std::isnan(defaults[p]) ? 0.0f : defaults[p];
                const char* symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                // Every setting naming this symbol applies in order, so a later fixed value
                // replaces an earlier one; a lo~hi setting adds a sweep that starts the port at
                // lo.
                for (const auto& [key, text] : e.settings) {
                    if (key != symbol)
                        continue;
                    const std::size_t tilde = text.find('~');
                    if (tilde == std::string::npos) {
                        value = std::stof(text);
                    } else {
                        e.sweeps.push_back(
                            {&value, std::stod(text.substr(0, tilde)), std::stod(text.substr(tilde + 1))});
                        value = static_cast<float>(e.sweeps.back().lo);
                    }
                }
                // Connected to its element of controls, which the sweeps write into between run()
                // calls.
                lilv_instance_connect_port(instance, p, &value);
            } else if (lilv_port_is_a(plugin, port, atom)) {
                // An empty sequence in, room for one out; both re-armed every block.
                e.atoms.emplace_back(kAtomCapacity);
                e.atomIsOutput.push_back(!isInput);
                // The outer atoms vector may grow, but each inner buffer keeps its storage when
                // moved, so this pointer stays valid.
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(e.atoms.back().data());
                // An input holds an empty sequence, its size just the body header; an output is a
                // Chunk whose size tells the plug-in how much room it has.
                seq->atom.size = isInput ? sizeof(LV2_Atom_Sequence_Body) : kAtomCapacity - sizeof(LV2_Atom);
                seq->atom.type = isInput ? sequence : chunk;
                seq->body.unit = 0;
                seq->body.pad = 0;
                lilv_instance_connect_port(instance, p, seq);
            } else if (!lilv_port_has_property(plugin, port, optional)) {
                throw std::runtime_error(e.uri + ": a port of a kind this host does not feed");
            }
        }
        lilv_instance_activate(instance);
    }
    // Checked after the port loop, which skips settings whose symbol matches no port; without this
    // a misspelt symbol would pass silently.
    for (const auto& [key, text] : e.settings) {
        LilvNode* symbol = lilv_new_string(world, key.c_str());
        const bool found = lilv_plugin_get_port_by_symbol(plugin, symbol) != nullptr;
        lilv_node_free(symbol);
        if (!found)
            throw std::runtime_error(e.uri + ": no port " + key);
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(atom);
    lilv_node_free(input);
    lilv_node_free(optional);
}

// Runs `signal` through the entry from frame `from` to `to` in its blocks; returns the seconds taken.
double Run(Entry& e, const Stereo& signal, std::size_t from, std::size_t to, std::size_t& sweepFrame)
{
    const auto block = static_cast<std::size_t>(e.block);
    const LV2_URID chunk = e.features->uris.Map(LV2_ATOM__Chunk);
    // The clock covers the copies and sweep updates as well as run(), and every copy of a
    // one-input plug-in, so the time is for the stereo pair.
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = from; at < to; at += block) {
        // The last block is cut to what remains: 48000 frames in blocks of 512 give 93 full blocks
        // and one of 384.
        const std::size_t n = std::min(block, to - at);
        std::copy_n(signal.left.data() + at, n, e.audioIn[0].data());
        std::copy_n(signal.right.data() + at, n, e.audioIn[1].data());
        for (const Sweep& s : e.sweeps) {
            // A triangle in log frequency, once up and down per second.
            const double phase = std::fmod(static_cast<double>(sweepFrame) / kRate, 1.0);
            // tri rises from 0 to 1 over the first half second and falls back; with positive lo
            // and hi the value moves geometrically, e.g. lo 100, hi 10000 at phase 0.25 gives tri
            // 0.5 and a value of 1000.
            const double tri = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
            *s.port = static_cast<float>(s.lo * std::pow(s.hi / s.lo, tri));
        }
        sweepFrame += n;
        for (std::size_t a = 0; a < e.atoms.size(); ++a) {
            if (!e.atomIsOutput[a])
                continue;
            // The plug-in wrote into it last block: hand it back empty with its capacity.
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(e.atoms[a].data());
            // Only output atom ports are re-armed here; inputs keep the empty sequence Instantiate
            // wrote.
            seq->atom.type = chunk;
            seq->atom.size = kAtomCapacity - sizeof(LV2_Atom);
        }
        // Each copy runs the same n frames in turn, reading and writing its own channel's buffers.
        for (LilvInstance* instance : e.instances)
            lilv_instance_run(instance, static_cast<std::uint32_t>(n));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void Usage(const char* why)
{
    std::fprintf(stderr,
                 "bench_Lv2Timing: %s\nusage: bench_Lv2Timing [--seconds S] [--rounds R] [--block N] "
                 "'LABEL|URI[|symbol=value|symbol=lo~hi|@block=N|@signal=...|@vs=LABEL]'...\n",
                 why);
    // Usage errors exit with 2, apart from the 1 that main returns when instantiation fails.
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 4.0;
    int rounds = 15, block = 512;
    std::vector<Entry> entries;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // A flag needs a value after it; a flag given last falls through to the unknown-option
            // branch.
            if ((arg == "--seconds" || arg == "--rounds" || arg == "--block") && i + 1 < argc) {
                const std::string v = argv[++i];
                if (arg == "--seconds")
                    seconds = std::stod(v);
                else if (arg == "--rounds")
                    rounds = std::stoi(v);
                else
                    block = std::stoi(v);
            } else if (arg.rfind("--", 0) == 0) {
                Usage(("unknown option " + arg).c_str());
            } else {
                // Entries are parsed as they come, so a --block affects only the entries after it.
                entries.push_back(ParseEntry(arg, block));
            }
        }
    } catch (const std::exception& ex) {
        // Parse errors, including stoi or stod rejecting a number, end in the usage text.
        Usage(ex.what());
    }
    // Written as !(seconds > 0.0) so that a NaN is rejected too.
    if (entries.empty() || !(seconds > 0.0) || rounds < 1)
        Usage("nothing to time");

    // Example: 4 s gives 192000 timed frames, each round preceded by a 48000-frame lead-in.
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    const std::size_t leadIn = static_cast<std::size_t>(kRate); // untimed, every round
    const Stereo music = Music(leadIn + frames);
    // Loud noise fills the lead-in only; the timed part is silence straight after it.
    Stereo afterNoise = LoudNoise(leadIn + frames);
    std::fill(afterNoise.left.begin() + static_cast<std::ptrdiff_t>(leadIn), afterNoise.left.end(), 0.0f);
    std::fill(afterNoise.right.begin() + static_cast<std::ptrdiff_t>(leadIn), afterNoise.right.end(), 0.0f);
    const Stereo silence = Silence(leadIn + frames);

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    try {
        for (Entry& e : entries)
            Instantiate(world, e);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "bench_Lv2Timing: %s\n", ex.what());
        return 1;
    }

    // Rounds interleave the entries, so slow changes in the machine's speed touch each one alike;
    // no instance is reset between rounds, so each lead-in starts from the state the last round
    // left.
    for (int r = 0; r < rounds; ++r) {
        for (Entry& e : entries) {
            const Stereo& s = e.signal == "music" ? music : e.signal == "silence" ? silence : afterNoise;
            std::size_t sweepFrame = 0;
            Run(e, s, 0, leadIn, sweepFrame);
            e.best = std::min(e.best, Run(e, s, leadIn, leadIn + frames, sweepFrame) / static_cast<double>(frames));
        }
    }

    std::printf("%g s at %g Hz per round, best of %d rounds, stereo\n", seconds, kRate, rounds);
    std::printf("%-56s %6s %-20s %10s %12s  %s\n", "plug-in", "block", "signal", "ns/frame", "x real time", "against");
    for (const Entry& e : entries) {
        // The real-time factor is 1 / (seconds per frame x 48000): 100 ns per frame gives about
        // 208.
        std::printf("%-56s %6d %-20s %10.1f %12.1f", e.label.c_str(), e.block, e.signal.c_str(), e.best * 1e9,
                    1.0 / (e.best * kRate));
        // Returns the first entry with the label, so duplicate labels resolve to the earliest.
        const auto find = [&](const std::string& label) {
            return std::find_if(entries.begin(), entries.end(), [&](const Entry& o) { return o.label == label; });
        };
        // Speed is the other entry's cost over this one's: 0.5 us against 1 us per frame prints
        // 0.50x, and the cost 2.000x.
        if (const auto other = find(e.vs); !e.vs.empty() && other != entries.end())
            std::printf("  %.2fx the speed of %s (cost %.3fx)", other->best / e.best, e.vs.c_str(),
                        e.best / other->best);
        // Fixed cost is this entry's excess per frame over the long-block entry, times this block:
        // 200 against 150 ns per frame at block 16 gives 800 ns of a 3200 ns run().
        if (const auto other = find(e.fixed); !e.fixed.empty() && other != entries.end())
            std::printf("  fixed cost %.0f ns per run() of %.0f ns", (e.best - other->best) * e.block * 1e9,
                        e.best * e.block * 1e9);
        std::printf("\n");
    }
    for (Entry& e : entries)
        for (LilvInstance* instance : e.instances) {
            // Each instance is deactivated before it is freed, and the world only after all
            // instances, since they came from its plug-ins.
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    lilv_world_free(world);
    return 0;
}
