#include "projects/lv2/TtlWriter.h"

#include <cctype>
#include <charconv>
#include <set>
#include <stdexcept>

#include "framework/Param.h"
#include "plugin/Identity.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace brelvo::lv2 {

namespace {

constexpr std::string_view kPrefixes =
    "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The maker publishes no licence text; hosts show this resource as the licence.
constexpr std::string_view kLicenseUri = "urn:brelvo:license:proprietary";
constexpr std::string_view kProjectUri = "urn:brelvo:BrelvoZilk";

// Appends every piece in order (plain appends keep GCC's string warnings quiet).
template <typename... Pieces>
void Add(std::string& out, const Pieces&... pieces) {
  (out.append(std::string_view(pieces)), ...);
}

// Shortest text that reads back as the same double; always a valid Turtle number.
std::string Number(double value) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}

std::string Literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string_view UnitFor(const Param& param) {
  if (param.Label() == "dB") return "units:db";
  if (param.Label() == "Hz") return "units:hz";
  if (param.Label() == "%") return "units:pc";
  return {};
}

void AppendControlPort(std::string& out, int index, const Param& param, std::string_view symbol) {
  out += "    [\n";
  out += "        a lv2:InputPort , lv2:ControlPort ;\n";
  Add(out, "        lv2:index ", std::to_string(index), " ;\n");
  Add(out, "        lv2:symbol ", Literal(symbol), " ;\n");
  Add(out, "        lv2:name ", Literal(param.Name()), " ;\n");
  out += "        lv2:default " + Number(param.Default()) + " ;\n";
  out += "        lv2:minimum " + Number(param.Min()) + " ;\n";
  out += "        lv2:maximum " + Number(param.Max()) + " ;\n";
  switch (param.Kind()) {
    case ParamKind::Switch:
      out += "        lv2:portProperty lv2:toggled ;\n";
      break;
    case ParamKind::List: {
      out += "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
      out += "        lv2:scalePoint";
      const auto& texts = param.DisplayTexts();
      for (std::size_t v = 0; v < texts.size(); ++v) {
        out += v == 0 ? " " : " ,\n            ";
        Add(out, "[ rdfs:label ", Literal(texts[v]), " ; rdf:value ", std::to_string(v), " ]");
      }
      out += " ;\n";
      break;
    }
    default:
      break;
  }
  if (param.Shape() == ParamShape::Exponential) out += "        lv2:portProperty pprops:logarithmic ;\n";
  if (const auto unit = UnitFor(param); !unit.empty()) Add(out, "        units:unit ", unit, " ;\n");
  out += "    ]";
}

void AppendPlainPort(std::string& out, std::string_view classes, int index, std::string_view symbol,
                     std::string_view name, std::string_view extra = {}) {
  out += "    [\n";
  Add(out, "        a ", classes, " ;\n");
  Add(out, "        lv2:index ", std::to_string(index), " ;\n");
  Add(out, "        lv2:symbol ", Literal(symbol), " ;\n");
  Add(out, "        lv2:name ", Literal(name), " ;\n");
  out += extra;
  out += "    ]";
}

struct AudioNames {
  std::string_view inSymbol, inName, outSymbol, outName;
};

AudioNames AudioPortNames(int channels, int channel) {
  if (channels == 1) return {"in", "Input", "out", "Output"};
  if (channel == 0) return {"in_l", "Input L", "out_l", "Output L"};
  return {"in_r", "Input R", "out_r", "Output R"};
}

void AppendPlugin(std::string& out, const Variant& variant, const std::array<std::string, kNumParams>& symbols) {
  Add(out, "<", variant.uri, ">\n");
  out += "    a lv2:Plugin , lv2:DistortionPlugin ;\n";
  Add(out, "    doap:name ", Literal(variant.name), " ;\n");
  Add(out, "    doap:license <", kLicenseUri, "> ;\n");
  Add(out, "    lv2:project <", kProjectUri, "> ;\n");
  Add(out, "    lv2:minorVersion ", std::to_string((kVersion >> 8) & 0xFF), " ;\n");
  Add(out, "    lv2:microVersion ", std::to_string(kVersion & 0xFF), " ;\n");
  out += "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n";
  out += "    opts:supportedOption bufsz:maxBlockLength ;\n";
  out += "    lv2:extensionData state:interface ;\n";
  out += "    lv2:port\n";
  for (int i = 0; i < kNumParams; ++i) {
    const Param param(kParamTable[static_cast<std::size_t>(i)]);
    AppendControlPort(out, i, param, symbols[static_cast<std::size_t>(i)]);
    out += " ,\n";
  }
  std::string latencyProps;
  Add(latencyProps, "        lv2:minimum 0 ;\n        lv2:maximum ", std::to_string(kMaxLatency),
      " ;\n        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n",
      "        units:unit units:frame ;\n");
  AppendPlainPort(out, "lv2:OutputPort , lv2:ControlPort", kLatencyPort, "latency", "Latency", latencyProps);
  for (int c = 0; c < variant.channels; ++c) {
    const AudioNames names = AudioPortNames(variant.channels, c);
    out += " ,\n";
    AppendPlainPort(out, "lv2:InputPort , lv2:AudioPort", AudioInPort(c), names.inSymbol, names.inName);
  }
  for (int c = 0; c < variant.channels; ++c) {
    const AudioNames names = AudioPortNames(variant.channels, c);
    out += " ,\n";
    AppendPlainPort(out, "lv2:OutputPort , lv2:AudioPort", AudioOutPort(variant.channels, c), names.outSymbol,
                    names.outName);
  }
  out += " .\n\n";
}

}  // namespace

std::string PortSymbol(std::string_view name) {
  std::string symbol;
  bool gap = false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 && c < 0x80) {
      if (gap && !symbol.empty()) symbol += '_';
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

std::string ManifestTtl() {
  std::string out(kPrefixes);
  for (const Variant& variant : kVariants) {
    Add(out, "<", variant.uri, ">\n");
    out += "    a lv2:Plugin ;\n";
    Add(out, "    lv2:binary <", kBinaryName, "> ;\n");
    Add(out, "    rdfs:seeAlso <", kPluginTtlName, "> .\n\n");
  }
  return out;
}

namespace {

// The product both plug-ins belong to: maker and release live there.
void AppendProject(std::string& out) {
  Add(out, "<", kProjectUri, ">\n");
  out += "    a doap:Project ;\n";
  Add(out, "    doap:name ", Literal(kProductName), " ;\n");
  Add(out, "    doap:license <", kLicenseUri, "> ;\n");
  Add(out, "    doap:maintainer [ a foaf:Organization ; foaf:name ", Literal(kMakerName), " ] ;\n");
  Add(out, "    doap:release [ doap:revision ", Literal(kVersionString), " ] .\n\n");
}

}  // namespace

std::string PluginTtl() {
  std::array<std::string, kNumParams> symbols;
  std::set<std::string> taken = {"latency", "in", "out", "in_l", "in_r", "out_l", "out_r"};
  for (int i = 0; i < kNumParams; ++i) {
    auto& symbol = symbols[static_cast<std::size_t>(i)];
    symbol = PortSymbol(kParamTable[static_cast<std::size_t>(i)].name);
    if (!taken.insert(symbol).second) throw std::logic_error("two ports would share the symbol " + symbol);
  }
  std::string out(kPrefixes);
  AppendProject(out);
  for (const Variant& variant : kVariants) AppendPlugin(out, variant, symbols);
  return out;
}

}  // namespace brelvo::lv2
