/*
 * Generates the Turtle text of the LV2 bundle. ManifestTtl writes the manifest that points hosts
 * to each variant's binary and UI. PluginTtl writes the full description: the project, the port
 * groups, both plug-in variants and both UIs. Control ports are written at indices equal to their
 * parameter index, followed by the plain ports at the indices the layout functions give, so the
 * text and the shared object agree on port order. PluginTtl derives every parameter symbol with
 * PortSymbol and checks it against all the plain ports' symbols, throwing before any text is
 * written if two collide.
 */
#include "projects/lv2/TtlWriter.h"

#include <cctype>
#include <charconv>
#include <set>
#include <stdexcept>
#include <vector>

#include "framework/Param.h"
#include "plugin/EditorBridge.h"
#include "plugin/Identity.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2 {

namespace {

// Every document starts with these prefixes, so each short name written below resolves.
constexpr std::string_view kPrefixes = "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
                                       "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
                                       "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                       "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
                                       "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                       "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                       "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                       "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                       "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
                                       "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
                                       "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
                                       "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The maker publishes no licence text; hosts show this resource as the licence.
constexpr std::string_view kLicenseUri = "urn:brelvo:license:proprietary";
// Both variants and the project resource name this one URI, which joins them under a single
// doap:Project.
constexpr std::string_view kProjectUri = "urn:brelvo:BrelvoZilk";
// The meter ports, which the UI asks to hear.
constexpr std::string_view kInputLevelSymbol = "input_level";
constexpr std::string_view kOutputLevelSymbol = "output_level";
// A group's URI is this prefix followed by its section symbol; a section with symbol x becomes the
// prefix plus x.
constexpr std::string_view kGroupUriPrefix = "urn:brelvo:BrelvoZilk:group:";

constexpr std::string_view kPluginComment =
    "Colours the sound like a trip through analog stages and a pair of A/D and D/A converters, framed by "
    "pre- and de-emphasis.";

// Appends every piece in order (plain appends keep GCC's string warnings quiet).
template <typename... Pieces>
void Add(std::string& out, const Pieces&... pieces)
{
    (out.append(std::string_view(pieces)), ...);
}

// Shortest text that reads back as the same double; always a valid Turtle number.
std::string Number(double value)
{
    // The shortest form of any finite double needs far fewer than 64 characters, so result.ptr
    // marks the end of a complete number.
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// Wraps text in double quotes, putting a backslash before each quote and backslash; for example
// a"b becomes "a\"b".
std::string Literal(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The label must match exactly. Any other label yields an empty view, and the caller then writes
// no units:unit line.
std::string_view UnitFor(const Param& param)
{
    if (param.Label() == "dB")
        return "units:db";
    if (param.Label() == "Hz")
        return "units:hz";
    if (param.Label() == "%")
        return "units:pc";
    return {};
}

std::string GroupUri(int section)
{
    // The section number must be a valid index into kSections.
    return std::string(kGroupUriPrefix) + std::string(kSections[static_cast<std::size_t>(section)].symbol);
}

// The lines every port carries besides its class, index, symbol and name: its section and what it does.
std::string Description(int section, std::string_view comment)
{
    std::string out;
    Add(out, "        pg:group <", GroupUri(section), "> ;\n");
    Add(out, "        rdfs:comment ", Literal(comment), " ;\n");
    return out;
}

void AppendControlPort(std::string& out, int index, const ParamDecl& decl, std::string_view symbol)
{
    const Param param(decl);
    // The section and artifact lines are built first but appended last, after the range, kind and
    // unit lines.
    std::string extra = Description(decl.section, decl.comment);
    if (decl.interruptsSound)
        extra += "        lv2:portProperty pprops:causesArtifacts ;\n";
    out += "    [\n";
    out += "        a lv2:InputPort , lv2:ControlPort ;\n";
    Add(out, "        lv2:index ", std::to_string(index), " ;\n");
    Add(out, "        lv2:symbol ", Literal(symbol), " ;\n");
    Add(out, "        lv2:name ", Literal(param.Name()), " ;\n");
    // The shortest exact text lets a host read back the very double the parameter holds.
    out += "        lv2:default " + Number(param.Default()) + " ;\n";
    out += "        lv2:minimum " + Number(param.Min()) + " ;\n";
    out += "        lv2:maximum " + Number(param.Max()) + " ;\n";
    switch (param.Kind()) {
    case ParamKind::Switch: out += "        lv2:portProperty lv2:toggled ;\n"; break;
    case ParamKind::List: {
        out += "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
        out += "        lv2:scalePoint";
        const auto& texts = param.DisplayTexts();
        // Each display text becomes a scale point valued by its position in the list; three texts
        // give the points 0, 1 and 2.
        for (std::size_t v = 0; v < texts.size(); ++v) {
            // The first point follows the predicate after a space. Later points are separated by
            // commas on their own indented lines, forming one Turtle object list.
            out += v == 0 ? " " : " ,\n            ";
            Add(out, "[ rdfs:label ", Literal(texts[v]), " ; rdf:value ", std::to_string(v), " ]");
        }
        out += " ;\n";
        break;
    }
    default: break;
    }
    // Exponential parameters ask hosts for a logarithmic control, so equal movements cover equal
    // ratios.
    if (param.Shape() == ParamShape::Exponential)
        out += "        lv2:portProperty pprops:logarithmic ;\n";
    if (const auto unit = UnitFor(param); !unit.empty())
        Add(out, "        units:unit ", unit, " ;\n");
    out += extra;
    // No separator follows the closing bracket: AppendPlugin adds the comma or the final period.
    out += "    ]";
}

// A port that is no parameter. Audio ports belong to no section.
struct PlainPort {
    std::string_view classes;
    int index;
    std::string_view symbol;
    std::string_view name;
    std::string_view comment;
    // A negative section writes a bare rdfs:comment with no pg:group line, which is the case for
    // the audio ports.
    int section = -1;
    // Extra lines written as they stand before the closing bracket, in the same indented
    // "predicate object ;" form as the others.
    std::string properties{};
};

void AppendPlainPort(std::string& out, const PlainPort& port)
{
    out += "    [\n";
    Add(out, "        a ", port.classes, " ;\n");
    Add(out, "        lv2:index ", std::to_string(port.index), " ;\n");
    Add(out, "        lv2:symbol ", Literal(port.symbol), " ;\n");
    Add(out, "        lv2:name ", Literal(port.name), " ;\n");
    if (port.section >= 0) {
        out += Description(port.section, port.comment);
    } else {
        Add(out, "        rdfs:comment ", Literal(port.comment), " ;\n");
    }
    out += port.properties;
    out += "    ]";
}

struct AudioNames {
    std::string_view inSymbol, inName, outSymbol, outName;
};

AudioNames AudioPortNames(int channels, int channel)
{
    // Mono uses unsuffixed names. In stereo, channel 0 is left and any other channel is right.
    if (channels == 1)
        return {"in", "Input", "out", "Output"};
    if (channel == 0)
        return {"in_l", "Input L", "out_l", "Output L"};
    return {"in_r", "Input R", "out_r", "Output R"};
}

// Range lines shared by the input and output level ports, in decibels from the meter floor up to
// kLevelPortMaximum.
std::string LevelPortProperties()
{
    std::string out;
    // The default is what a host shows before the plug-in first runs: silence, not a full meter.
    Add(out, "        lv2:default ", Number(kMeterFloor), " ;\n        lv2:minimum ", Number(kMeterFloor),
        " ;\n        lv2:maximum ", Number(kLevelPortMaximum), " ;\n        units:unit units:db ;\n");
    return out;
}

// The ports that are not parameters, in index order after the controls.
std::vector<PlainPort> PlainPorts(int channels)
{
    // The vector is filled in index order, and AppendPlugin writes it in that order. With N
    // control ports in stereo: latency at N, inputs at N+1 and N+2, outputs at N+3 and N+4, the
    // levels at N+5 and N+6, and enabled at N+7.
    std::vector<PlainPort> ports;
    std::string latency;
    // Hidden from generic control panels, but a host reads it through its designation.
    Add(latency, "        lv2:designation lv2:latency ;\n        lv2:minimum 0 ;\n        lv2:maximum ",
        std::to_string(kMaxLatency), " ;\n",
        "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n",
        "        units:unit units:frame ;\n");
    // The latency output is grouped under the global section, which gives it a pg:group line.
    ports.push_back({"lv2:OutputPort , lv2:ControlPort", kLatencyPort, "latency", "Latency",
                     "Frames the output lags the input: 5 with oversampling, else 0.", kSectionGlobal, latency});
    for (int c = 0; c < channels; ++c) {
        const AudioNames names = AudioPortNames(channels, c);
        ports.push_back({"lv2:InputPort , lv2:AudioPort", AudioInPort(c), names.inSymbol, names.inName,
                         channels == 1 ? "Audio input."
                         : c == 0      ? "Left audio input."
                                       : "Right audio input."});
    }
    for (int c = 0; c < channels; ++c) {
        const AudioNames names = AudioPortNames(channels, c);
        ports.push_back({"lv2:OutputPort , lv2:AudioPort", AudioOutPort(channels, c), names.outSymbol, names.outName,
                         channels == 1 ? "Audio output."
                         : c == 0      ? "Left audio output."
                                       : "Right audio output."});
    }
    // The level ports sit in the input and output stage groups, next to the controls of those
    // stages.
    ports.push_back({"lv2:OutputPort , lv2:ControlPort", InputLevelPort(channels), kInputLevelSymbol, "Input Level",
                     channels == 1 ? "Peak level of the analog input stage in dBFS over the cycle, as the input "
                                     "meter shows it."
                                   : "Peak level of the analog input stages in dBFS over the cycle, the louder "
                                     "channel's, as the input meter shows it.",
                     kSectionInputStage, LevelPortProperties()});
    ports.push_back({"lv2:OutputPort , lv2:ControlPort", OutputLevelPort(channels), kOutputLevelSymbol, "Output Level",
                     channels == 1 ? "Peak level of the analog output stage in dBFS over the cycle, as the output "
                                     "meter shows it."
                                   : "Peak level of the analog output stages in dBFS over the cycle, the louder "
                                     "channel's, as the output meter shows it.",
                     kSectionOutputStage, LevelPortProperties()});
    // The default of 1 starts the plug-in processing until the host moves its bypass switch.
    ports.push_back({"lv2:InputPort , lv2:ControlPort", EnabledPort(channels), "enabled", "Enabled",
                     "Off bypasses the plug-in: the input passes unchanged, delayed by the latency.", kSectionGlobal,
                     "        lv2:designation lv2:enabled ;\n        lv2:default 1 ;\n        lv2:minimum 0 ;\n"
                     "        lv2:maximum 1 ;\n        lv2:portProperty lv2:toggled ;\n"});
    return ports;
}

// lv2:minorVersion 0 marks a plug-in experimental and an odd micro version a development build, so
// a release maps to even numbers that still grow with every release: minor = 2 x (major x 256 +
// minor), micro = 2 x patch; 1.0.3 gives 512 and 6.
int Lv2MinorVersion()
{
    return 2 * (kVersion >> 8);
}
int Lv2MicroVersion()
{
    return 2 * (kVersion & 0xFF);
}

// Writes one pg:Group resource per section, which the ports' pg:group lines refer to through
// GroupUri.
void AppendGroups(std::string& out)
{
    for (int s = 0; s < kNumSections; ++s) {
        const SectionInfo& section = kSections[static_cast<std::size_t>(s)];
        Add(out, "<", GroupUri(s), ">\n");
        out += "    a pg:Group ;\n";
        Add(out, "    lv2:symbol ", Literal(section.symbol), " ;\n");
        // Hosts title a group by either: jalv reads lv2:name, others rdfs:label.
        Add(out, "    lv2:name ", Literal(section.label), " ;\n");
        Add(out, "    rdfs:label ", Literal(section.label), " .\n\n");
    }
}

void AppendPlugin(std::string& out, const Variant& variant, const std::array<std::string, kNumParams>& symbols)
{
    // Writes one variant's description: its identity, features, extensions, UIs and every port.
    Add(out, "<", variant.uri, ">\n");
    out += "    a lv2:Plugin , lv2:DistortionPlugin ;\n";
    Add(out, "    doap:name ", Literal(variant.name), " ;\n");
    Add(out, "    rdfs:comment ", Literal(kPluginComment), " ;\n");
    Add(out, "    doap:license <", kLicenseUri, "> ;\n");
    Add(out, "    lv2:project <", kProjectUri, "> ;\n");
    Add(out, "    lv2:minorVersion ", std::to_string(Lv2MinorVersion()), " ;\n");
    Add(out, "    lv2:microVersion ", std::to_string(Lv2MicroVersion()), " ;\n");
    // All three are optional, so a host without map or options still loads the plug-in.
    // Lv2Instance then prepares kDefaultMaxBlock frames, and state save and restore report a
    // missing feature.
    out += "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n";
    out += "    opts:supportedOption bufsz:maxBlockLength ;\n";
    out += "    lv2:extensionData state:interface ;\n";
    Add(out, "    ui:ui <", kUiUri, "> , <", kX11UiUri, "> ;\n");
    out += "    lv2:port\n";
    for (int i = 0; i < kNumParams; ++i) {
        AppendControlPort(out, i, kParamTable[static_cast<std::size_t>(i)], symbols[static_cast<std::size_t>(i)]);
        // A comma always follows a control port, because the latency port and the other plain
        // ports come after the controls.
        out += " ,\n";
    }
    const std::vector<PlainPort> ports = PlainPorts(variant.channels);
    for (std::size_t p = 0; p < ports.size(); ++p) {
        if (p > 0)
            out += " ,\n";
        AppendPlainPort(out, ports[p]);
    }
    // The last plain port closes the plug-in's statement.
    out += " .\n\n";
}

} // namespace

// Lower-cases ASCII letters and digits and turns each run of anything else between them into one
// underscore, dropping runs at either end. For example, "2nd  Stage" gives "2nd_stage", which the
// digit rule below turns into "_2nd_stage". A name with no letter or digit gives "_".
std::string PortSymbol(std::string_view name)
{
    std::string symbol;
    bool gap = false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // The c < 0x80 test keeps out bytes that a non-C locale might count as letters.
        if (std::isalnum(c) != 0 && c < 0x80) {
            // An underscore goes only between two kept runs, so a gap before the first kept
            // character adds none.
            if (gap && !symbol.empty())
                symbol += '_';
            symbol += static_cast<char>(std::tolower(c));
            gap = false;
        } else {
            gap = true;
        }
    }
    // A symbol may not start with a digit.
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol.front())) != 0) {
        std::string prefixed(1, '_');
        prefixed += symbol;
        return prefixed;
    }
    return symbol;
}

std::string ManifestTtl()
{
    // The manifest only tells hosts which binaries and which description file to load for each
    // URI; the details live in PluginTtl's text.
    std::string out(kPrefixes);
    for (const Variant& variant : kVariants) {
        Add(out, "<", variant.uri, ">\n");
        out += "    a lv2:Plugin ;\n";
        Add(out, "    lv2:binary <", kBinaryName, "> ;\n");
        Add(out, "    rdfs:seeAlso <", kPluginTtlName, "> .\n\n");
    }
    for (const char* ui : {kUiUri, kX11UiUri}) {
        Add(out, "<", ui, ">\n");
        // Compares pointers, not text: the loop walks exactly these two constants, so identity
        // tells the browser UI from the X11 one.
        out += ui == kUiUri ? "    a ui:UI ;\n" : "    a ui:X11UI ;\n";
        Add(out, "    ui:binary <", kUiBinaryName, "> ;\n");
        Add(out, "    rdfs:seeAlso <", kPluginTtlName, "> .\n\n");
    }
    return out;
}

namespace {

// The product both plug-ins belong to: maker and release live there.
void AppendProject(std::string& out)
{
    // Names the product, its licence, its maker and the release string shared by both variants.
    Add(out, "<", kProjectUri, ">\n");
    out += "    a doap:Project ;\n";
    Add(out, "    doap:name ", Literal(kProductName), " ;\n");
    Add(out, "    doap:license <", kLicenseUri, "> ;\n");
    Add(out, "    doap:maintainer [ a foaf:Organization ; foaf:name ", Literal(kMakerName), " ] ;\n");
    Add(out, "    doap:release [ doap:revision ", Literal(kVersionString), " ] .\n\n");
}

// Both UIs hear the meter ports besides the controls.
void AppendPortNotifications(std::string& out)
{
    // Continues the UI statement that AppendUis opened and closes it with a period. It writes one
    // notification per variant and meter symbol, four in all, so a UI loaded for either variant
    // receives both levels.
    out += "    ui:portNotification";
    bool first = true;
    for (const Variant& variant : kVariants) {
        for (const std::string_view symbol : {kInputLevelSymbol, kOutputLevelSymbol}) {
            out += first ? " " : " ,\n        ";
            first = false;
            Add(out, "[ ui:plugin <", variant.uri, "> ; lv2:symbol ", Literal(symbol),
                " ; ui:protocol ui:floatProtocol ]");
        }
    }
    out += " .\n\n";
}

// The editor UIs. The browser's has no toolkit window of its own, so any host that can drive the show
// and idle interfaces opens it; the X11 one lives in the host's plug-in window, for hosts that embed.
void AppendUis(std::string& out)
{
    // Each UI's statement is left open with a trailing semicolon for AppendPortNotifications to
    // finish.
    Add(out, "<", kUiUri, ">\n");
    out += "    a ui:UI ;\n";
    out += "    rdfs:comment \"Opens the editor page in the web browser, wired to the plug-in's ports.\" ;\n";
    out += "    lv2:extensionData ui:showInterface , ui:idleInterface ;\n";
    // The browser UI has no window of its own, so only the idle callback can drive it; hosts that
    // cannot call it are not offered this UI.
    out += "    lv2:requiredFeature ui:idleInterface ;\n";
    out += "    lv2:optionalFeature ui:touch ;\n";
    AppendPortNotifications(out);

    Add(out, "<", kX11UiUri, ">\n");
    out += "    a ui:X11UI ;\n";
    out += "    rdfs:comment \"Shows the editor page inside the host's plug-in window, wired to the plug-in's ports.\" "
           ";\n";
    out += "    lv2:extensionData ui:idleInterface ;\n";
    // The X11 UI needs the host's parent window to embed into.
    out += "    lv2:requiredFeature ui:parent , ui:idleInterface ;\n";
    out += "    lv2:optionalFeature ui:resize , ui:touch ;\n";
    AppendPortNotifications(out);
}

} // namespace

std::string PluginTtl()
{
    std::array<std::string, kNumParams> symbols;
    // Plain symbols repeat between mono and stereo (latency, enabled, the levels), and the set
    // absorbs those repeats. Only parameter symbols must be new, against these and against each
    // other.
    std::set<std::string> taken;
    for (const Variant& variant : kVariants)
        for (const PlainPort& port : PlainPorts(variant.channels))
            taken.emplace(port.symbol);
    for (int i = 0; i < kNumParams; ++i) {
        auto& symbol = symbols[static_cast<std::size_t>(i)];
        symbol = PortSymbol(kParamTable[static_cast<std::size_t>(i)].name);
        // A collision throws before any text is written, so no description with two equal symbols
        // can come out.
        if (!taken.insert(symbol).second)
            throw std::logic_error("two ports would share the symbol " + symbol);
    }
    // Order of the resources: prefixes, project, groups, the two plug-ins, then the UIs.
    std::string out(kPrefixes);
    AppendProject(out);
    AppendGroups(out);
    for (const Variant& variant : kVariants)
        AppendPlugin(out, variant, symbols);
    AppendUis(out);
    return out;
}

} // namespace brelvo::lv2
