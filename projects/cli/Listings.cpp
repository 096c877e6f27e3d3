/*
 * Writes the parameter table, the plug-in's identity and a state file's values as fixed-width text
 * columns. Small helpers print numbers in shortest round-trip form, pad cells, quote names, and
 * show 32-bit codes as hex and as four characters. Each listing walks the parameters by index and
 * reads their range, default, display texts and label.
 */
#include "projects/cli/Listings.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "plugin/BrelvoZilk.h"
#include "projects/cli/StateFile.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo {

namespace {

// Shortest text that reads back as the same number ("0.1", "3500", "-90").
std::string Number(double v)
{
    char buf[32];
    // to_chars without a precision gives the shortest text that reads back exactly; 32 bytes hold
    // any double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string Pad(std::string text, std::size_t width)
{
    // Longer text is kept whole, not cut, so an overlong cell pushes the rest of its row to the
    // right.
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string Hex32(std::uint32_t v)
{
    char buf[16];
    // Eight upper-case hex digits, zero-padded, so 0x1F gives 0000001F.
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(v));
    return buf;
}

// Built by appending: the concatenation form trips a false -Wrestrict in GCC 12.
std::string Quoted(std::string_view text)
{
    std::string q;
    q.reserve(text.size() + 2);
    q += '"';
    q += text;
    q += '"';
    return q;
}

std::string FourCC(std::uint32_t v)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
}

std::string Texts(const Param& p)
{
    std::string joined;
    for (const auto& t : p.DisplayTexts()) {
        // A parameter with no texts gives empty text, which PrintParams uses to choose how to end
        // the row.
        if (!joined.empty())
            joined += ", ";
        joined += t;
    }
    return joined;
}

} // namespace

void PrintParams(std::ostream& out, const BrelvoZilk& plugin)
{
    // Names are quoted: one of them starts with a blank.
    out << Pad("#", 4) << Pad("name", 32) << Pad("kind", 12) << Pad("range", 16) << Pad("default", 14) << Pad("unit", 6)
        << "texts\n";
    for (int i = 0; i < plugin.NParams(); ++i) {
        const Param& p = plugin.GetParam(i);
        std::string def = Number(p.Default());
        // A default that has a display text shows both, with the number first.
        if (const auto text = p.DisplayText(p.Default()); !text.empty())
            def += " (" + std::string(text) + ")";
        out << Pad(std::to_string(i), 4) << Pad(Quoted(p.Name()), 32) << Pad(std::string(KindName(p.Kind())), 12)
            << Pad(Number(p.Min()) + " .. " + Number(p.Max()), 16) << Pad(def, 14);
        // Without texts the label ends the row unpadded, leaving no trailing blanks; with texts it
        // is padded so the texts line up.
        if (const std::string texts = Texts(p); texts.empty()) {
            out << p.Label() << '\n';
        } else {
            out << Pad(p.Label(), 6) << texts << '\n';
        }
    }
}

void PrintInfo(std::ostream& out, const BrelvoZilk& plugin)
{
    const PluginConfig& c = plugin.Config();
    const auto row = [&out](const char* key, const std::string& value) { out << Pad(key, 17) << value << '\n'; };
    row("name", c.pluginName);
    row("product", c.productName);
    row("maker", c.makerName);
    row("version", std::string(kVersionString) + " (" + std::to_string(c.version) + ")");
    row("plug-in code", Quoted(FourCC(c.pluginCode)) + " = 0x" + Hex32(c.pluginCode));
    row("maker code", Quoted(FourCC(c.makerCode)) + " = 0x" + Hex32(c.makerCode));
    row("type", "effect");
    row("channels", c.channelIO);
    row("parameters", std::to_string(plugin.NParams()));
    row("presets", std::to_string(plugin.NPresets()));
    row("editor", std::to_string(c.editorWidth) + " x " + std::to_string(c.editorHeight) + " (width " +
                      std::to_string(c.minWidth) + " to " + std::to_string(c.maxWidth) + ", height " +
                      std::to_string(c.minHeight) + " to " + std::to_string(c.maxHeight) + ")");
    // The four 32-bit words of the VST3 class id, each as eight hex digits, separated by blanks.
    row("VST3 class id", Hex32(kVst3ClassId[0]) + " " + Hex32(kVst3ClassId[1]) + " " + Hex32(kVst3ClassId[2]) + " " +
                             Hex32(kVst3ClassId[3]));
    row("VST3 category", std::string(kVst3Category) + ", " + std::string(kVst3SubCategory));
    row("VST3 SDK", std::string(kVst3SdkVersion));
    row("AAX effect id", std::string(kAaxEffectId) + ", category " + std::to_string(kAaxCategory));
    row("AAX type codes", FourCC(kAaxTypeNativeMono) + " native mono, " + FourCC(kAaxTypeNativeStereo) +
                              " native stereo, " + FourCC(kAaxTypeAudioSuiteMono) + " AudioSuite mono, " +
                              FourCC(kAaxTypeAudioSuiteStereo) + " AudioSuite stereo");
    row("macOS bundle id", std::string(kMacBundleId));
    // What jalv, lv2apply and lv2info take.
    std::string plugins;
    // Each LV2 variant is shown as its URI followed by its quoted name, with a comma before every
    // entry after the first.
    for (const lv2::Variant& v : lv2::kVariants)
        plugins += std::string(plugins.empty() ? "" : ", ") + v.uri + " (" + Quoted(v.name) + ")";
    row("LV2 plug-ins", plugins);
    row("LV2 UIs", std::string(lv2::kX11UiUri) + " (in the host's window), " + lv2::kUiUri + " (in the browser)");
}

void PrintState(std::ostream& out, const BrelvoZilk& plugin, const StateFile& file)
{
    out << FramingName(file.framing) << ", " << file.bytes.Size() << " bytes";
    // The bypass part appears only when the file carries a bypass value.
    if (file.bypass)
        out << ", bypass " << (*file.bypass ? "on" : "off");
    out << '\n' << Pad("#", 4) << Pad("name", 32) << "value\n";
    for (int i = 0; i < plugin.NParams(); ++i) {
        const Param& p = plugin.GetParam(i);
        std::string value = "(not in the file)";
        // values is indexed by parameter number, so it must hold an entry for every parameter; an
        // empty entry means the file does not name that parameter.
        if (const auto& v = file.values[static_cast<std::size_t>(i)]) {
            value = Number(*v);
            // A display text takes the place of the label, so a list value shows its text and a
            // plain number shows its unit.
            if (const auto text = p.DisplayText(*v); !text.empty()) {
                value += " (" + std::string(text) + ")";
            } else if (!p.Label().empty()) {
                value += " " + p.Label();
            }
        }
        out << Pad(std::to_string(i), 4) << Pad(Quoted(p.Name()), 32) << value << '\n';
    }
}

} // namespace brelvo
