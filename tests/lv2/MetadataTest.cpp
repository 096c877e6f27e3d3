// The generated bundle as the standard LV2 tools see it: valid metadata, both plug-ins listed, every
// port as the parameter table declares it, and one exported symbol.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/Param.h"
#include "lv2/LilvHost.h"
#include "lv2/ToolRunner.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"
#include "projects/lv2/TtlWriter.h"

namespace brelvo::lv2test {
namespace {

// BRELVO_LV2_DIR is the build tree's folder of generated bundles.
const std::string kBundle = std::string(BRELVO_LV2_DIR) + "/BrelvoZilk.lv2";

// Passes only if the exit code is 0, the summary reports no errors, and the word "warning" appears
// nowhere in the output.
TEST(Metadata, Lv2ValidateFindsNoError)
{
    const ToolResult r = RunTool("lv2_validate " + kBundle + "/manifest.ttl " + kBundle + "/BrelvoZilk.ttl");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Found 0 errors"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
}

// Each URI must be followed by a newline, so a URI that is only a prefix of a listed one does not
// count.
TEST(Metadata, Lv2lsListsBothPlugins)
{
    const ToolResult r = RunTool("lv2ls");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(std::string(kMonoUri) + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(std::string(kStereoUri) + "\n"), std::string::npos) << r.output;
}

// `brelvozilk info` names what a user types into jalv, lv2apply and lv2info: every plug-in and every UI
// the bundle holds, as lilv finds them, and nothing else.
TEST(Metadata, InfoNamesEveryPluginAndUiOfTheBundle)
{
    // The printed URIs are gathered from the output lines, then compared with what lilv itself
    // discovers.
    const ToolResult info = RunTool(std::string(BRELVOZILK_PATH) + " info");
    ASSERT_EQ(info.exitCode, 0) << info.output;
    std::set<std::string> printedPlugins, printedUis;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        // Lines that begin with neither heading get nullptr, and the word loop then skips them.
        std::set<std::string>* into = line.starts_with("LV2 plug-ins ") ? &printedPlugins
                                      : line.starts_with("LV2 UIs ")    ? &printedUis
                                                                        : nullptr;
        std::istringstream words(line);
        // Only words that start with "urn:" are taken, so the heading words and any labels are
        // ignored.
        for (std::string word; into != nullptr && words >> word;)
            if (word.starts_with("urn:"))
                into->insert(word);
    }

    // lilv sees every bundle on the system path, so plug-ins are filtered by the folder in their
    // bundle URI.
    LilvHost host;
    std::set<std::string> plugins, uis;
    const LilvPlugins* all = lilv_world_get_all_plugins(host.World());
    LILV_FOREACH (plugins, i, all) {
        const LilvPlugin* plugin = lilv_plugins_get(all, i);
        const std::string bundle = lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin));
        if (bundle.find("/BrelvoZilk.lv2/") == std::string::npos)
            continue;
        plugins.insert(lilv_node_as_uri(lilv_plugin_get_uri(plugin)));
        LilvUIs* pluginUis = lilv_plugin_get_uis(plugin);
        LILV_FOREACH (uis, u, pluginUis)
            uis.insert(lilv_node_as_uri(lilv_ui_get_uri(lilv_uis_get(pluginUis, u))));
        // lilv_plugin_get_uis returns a collection the caller must free; the URI strings were
        // already copied into the set.
        lilv_uis_free(pluginUis);
    }
    // Exactly two plug-ins and two UIs are expected, and the printed sets must equal them entry
    // for entry.
    EXPECT_EQ(plugins.size(), 2u);
    EXPECT_EQ(uis.size(), 2u);
    EXPECT_EQ(printedPlugins, plugins) << info.output;
    EXPECT_EQ(printedUis, uis) << info.output;
}

// The build tree's own install: an absolute folder staged with DESTDIR, a relative one below --prefix.
TEST(Metadata, InstallPutsAWorkingBundleInTheChosenFolder)
{
    const std::string stage = std::string(BUILD_DIR) + "/lv2-install-test";
    std::string dir = LV2_INSTALL_DIR;
    ASSERT_FALSE(dir.empty());
    // A folder that does not start with '/' counts as relative.
    const bool relative = dir.front() != '/';
    // For an absolute folder such as /usr/lib/lv2, DESTDIR stages it at stage/usr/lib/lv2. For a
    // relative one such as lib/lv2, --prefix stage puts it at stage/lib/lv2.
    const ToolResult install = RunTool("rm -rf '" + stage + "' && " + (relative ? "" : "DESTDIR='" + stage + "' ") +
                                       "'" CMAKE_COMMAND_PATH "' --install '" BUILD_DIR "' --component lv2" +
                                       (relative ? " --prefix '" + stage + "'" : ""));
    ASSERT_EQ(install.exitCode, 0) << install.output;
    // An absolute dir already begins with '/', so a slash is added only before a relative one.
    dir = stage + (relative ? "/" : "") + dir;
    const ToolResult listed = RunTool("LV2_PATH='" + dir + "' lv2ls");
    // LV2_PATH limits lv2ls to the installed folder, so its whole output must be exactly the two
    // URIs, mono first.
    EXPECT_EQ(listed.output, std::string(kMonoUri) + "\n" + kStereoUri + "\n") << "installed into " << dir;
    // ls prints in sorted order, so the comparison is exact. The editor view program is expected
    // only when the build defines BRELVO_EDITOR_VIEW.
    const ToolResult files = RunTool("ls '" + dir + "/BrelvoZilk.lv2'");
#ifdef BRELVO_EDITOR_VIEW
    EXPECT_EQ(files.output, "BrelvoZilk.so\nBrelvoZilk.ttl\nBrelvoZilk_ui.so\nbrelvozilk-editor-view\nmanifest.ttl\n");
#else
    EXPECT_EQ(files.output, "BrelvoZilk.so\nBrelvoZilk.ttl\nBrelvoZilk_ui.so\nmanifest.ttl\n");
#endif
    // The result is ignored; cleanup does not affect the outcome.
    RunTool("rm -rf '" + stage + "'");
}

// The install folder option in a project of its own (tests/lv2/install-dir), configured from another
// folder as a user would: a relative folder lands below the prefix given to `cmake --install`, an
// absolute one and the default (~/.lv2) where they say, whatever the prefix.
TEST(Metadata, InstallFolderIsBelowThePrefixWhenRelative)
{
    // The source tree comes from the environment because the small project is configured from its
    // sources.
    const char* source = std::getenv("BRELVO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string work = std::string(BUILD_DIR) + "/lv2-install-dir-test";
    const struct {
        std::string option; // -D value, empty: the default
        std::string bundle; // where the bundle folder must appear, below `work`
    } cases[] = {
        {"lib/lv2", "/usr/local/lib/lv2/BrelvoZilk.lv2"},
        {work + "/absolute/lv2", "/absolute/lv2/BrelvoZilk.lv2"},
        {"", "/home/.lv2/BrelvoZilk.lv2"},
    };
    for (const auto& c : cases) {
        // An empty option passes no -D at all, so the project's default applies.
        const std::string option = c.option.empty() ? "" : " '-DBRELVO_LV2_INSTALL_DIR=" + c.option + "'";
        // HOME points into the work folder so the default ~/.lv2 lands there. Configuring from
        // work/elsewhere shows that a relative option is not resolved against the current folder.
        const ToolResult r = RunTool("rm -rf '" + work + "' && mkdir -p '" + work + "/elsewhere' && cd '" + work +
                                     "/elsewhere' && HOME='" + work + "/home' '" CMAKE_COMMAND_PATH "' -G Ninja -S '" +
                                     source + "/tests/lv2/install-dir' -B '" + work + "/build'" + option +
                                     " && '" CMAKE_COMMAND_PATH "' --install '" + work +
                                     "/build' --component lv2 --prefix '" + work + "/usr/local'");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // Exactly one match is expected, at the case's folder, so a copy installed anywhere else
        // under work also fails the test.
        const ToolResult found = RunTool("cd '" + work + "' && find . -name CMakeLists.txt -path '*BrelvoZilk.lv2*'");
        EXPECT_EQ(found.output, "." + c.bundle + "/CMakeLists.txt\n") << "-DBRELVO_LV2_INSTALL_DIR=" << c.option;
    }
    RunTool("rm -rf '" + work + "'");
}

// nm -D --defined-only lists the dynamic symbols each object defines. Each object must define
// exactly one, its text-section descriptor.
TEST(Metadata, SharedObjectsExportOnlyTheirDescriptor)
{
    const std::pair<const char*, const char*> objects[] = {
        {"BrelvoZilk.so", "T lv2_descriptor"},
        {"BrelvoZilk_ui.so", "T lv2ui_descriptor"},
    };
    for (const auto& [file, descriptor] : objects) {
        const ToolResult r = RunTool("nm -D --defined-only " + kBundle + "/" + file);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::istringstream lines(r.output);
        std::vector<std::string> symbols;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string address, type, name;
            fields >> address >> type >> name;
            // Lines with fewer than three fields leave name empty and are skipped.
            if (!name.empty())
                symbols.push_back(type + " " + name);
        }
        EXPECT_EQ(symbols, std::vector<std::string>{descriptor}) << file << ":\n" << r.output;
    }
}

// One "Port N:" block of lv2info's output.
struct PortInfo {
    // The block runs from its "\n\tPort " line up to the next port block or the end of the output.
    std::string text;
    // The label is padded to 12 columns after the colon. For "Symbol" that is six blanks, so the
    // value starts right after them. A missing key returns a marker text that fails the comparison
    // and names the key. On the block's last line, find returns npos, and substr takes the rest.
    std::string Field(const std::string& key) const
    {
        // lv2info pads every key to one width; the value starts right after it (names may begin with a blank).
        const std::string label = "\t\t" + key + ":" + std::string(12 - key.size(), ' ');
        const std::size_t at = text.find(label);
        if (at == std::string::npos)
            return "<missing " + key + ">";
        const std::size_t from = at + label.size();
        return text.substr(from, text.find('\n', from) - from);
    }
    bool Has(const std::string& uri) const { return text.find(uri) != std::string::npos; }
    // Counts lines indented by three tabs that contain ` = "` before the next newline. On the last
    // line, that newline search returns npos, so any match counts.
    int ScalePoints() const
    {
        int n = 0;
        for (std::size_t p = text.find("\n\t\t\t"); p != std::string::npos; p = text.find("\n\t\t\t", p + 1))
            if (text.find(" = \"", p) < text.find('\n', p + 1))
                ++n;
        return n;
    }
};

// Splits the output at each "\n\tPort ". The output's size is pushed as a final boundary so the
// last block ends there. Text before the first port is dropped.
std::vector<PortInfo> Ports(const std::string& output)
{
    std::vector<PortInfo> ports;
    std::vector<std::size_t> starts;
    for (std::size_t p = output.find("\n\tPort "); p != std::string::npos; p = output.find("\n\tPort ", p + 1))
        starts.push_back(p);
    starts.push_back(output.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        ports.push_back({output.substr(starts[i], starts[i + 1] - starts[i])});
    return ports;
}

// %f gives six decimals, so -120 becomes "-120.000000", which is the form the Field values are
// compared in.
std::string Fixed6(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

const std::string kCore = "http://lv2plug.in/ns/lv2core#";

} // namespace
} // namespace brelvo::lv2test

namespace brelvo::lv2 {
// Declared in Variant's own namespace so gtest finds it by argument-dependent lookup and names
// each instance by its URI.
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.uri;
}
} // namespace brelvo::lv2

namespace brelvo::lv2test {
namespace {

class Lv2infoTest : public testing::TestWithParam<lv2::Variant> {};

TEST_P(Lv2infoTest, ShowsEveryPortWithItsRange)
{
    const lv2::Variant& variant = GetParam();
    const ToolResult r = RunTool(std::string("lv2info ") + variant.uri);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Name:              " + std::string(variant.name) + "\n"), std::string::npos);
    // The same port number is required for both the mono and the stereo plug-in.
    EXPECT_NE(r.output.find("Has latency:       yes, reported by port 26\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(kCore + "hardRTCapable"), std::string::npos) << "declared hard real-time capable";
    EXPECT_NE(r.output.find("http://lv2plug.in/ns/ext/state#interface"), std::string::npos);

    const std::vector<PortInfo> ports = Ports(r.output);
    // The port count must match the layout for the variant's channel count.
    ASSERT_EQ(ports.size(), static_cast<std::size_t>(lv2::NumPorts(variant.channels)));
    for (int i = 0; i < kNumParams; ++i) {
        const Param param(kParamTable[static_cast<std::size_t>(i)]);
        // Parameters take ports 0 to kNumParams − 1 in table order, so a parameter's index is its
        // port index.
        const PortInfo& port = ports[static_cast<std::size_t>(i)];
        SCOPED_TRACE("port " + std::to_string(i) + " '" + param.Name() + "'");
        EXPECT_TRUE(port.Has(kCore + "ControlPort") && port.Has(kCore + "InputPort"));
        EXPECT_EQ(port.Field("Symbol"), lv2::PortSymbol(param.Name()));
        EXPECT_EQ(port.Field("Name"), param.Name());
        // Ranges are compared as six-decimal text, the precision lv2info shows.
        EXPECT_EQ(port.Field("Minimum"), Fixed6(param.Min()));
        EXPECT_EQ(port.Field("Maximum"), Fixed6(param.Max()));
        EXPECT_EQ(port.Field("Default"), Fixed6(param.Default()));
        const bool list = param.Kind() == ParamKind::List;
        EXPECT_EQ(port.Has(kCore + "toggled"), param.Kind() == ParamKind::Switch) << "switches are toggles";
        EXPECT_EQ(port.Has(kCore + "integer"), list) << "lists are whole numbers";
        EXPECT_EQ(port.Has(kCore + "enumeration"), list);
        // A list needs one scale point per display text; every other kind must have none.
        EXPECT_EQ(port.ScalePoints(), list ? static_cast<int>(param.DisplayTexts().size()) : 0);
        EXPECT_EQ(port.Has("port-props#logarithmic"), param.Kind() == ParamKind::Frequency);
    }
    const PortInfo& latency = ports[lv2::kLatencyPort];
    EXPECT_EQ(latency.Field("Symbol"), "latency");
    EXPECT_TRUE(latency.Has(kCore + "OutputPort") && latency.Has(kCore + "reportsLatency"));
    // Input ports are indexed by channel alone, while output ports also depend on the channel
    // count.
    for (int c = 0; c < variant.channels; ++c) {
        EXPECT_TRUE(ports[lv2::AudioInPort(c)].Has(kCore + "AudioPort") &&
                    ports[lv2::AudioInPort(c)].Has(kCore + "InputPort"));
        const PortInfo& out = ports[static_cast<std::size_t>(lv2::AudioOutPort(variant.channels, c))];
        EXPECT_TRUE(out.Has(kCore + "AudioPort") && out.Has(kCore + "OutputPort"));
    }
}

// Instances are named Mono or Stereo from the channel count, so the two variants get distinct test
// names.
INSTANTIATE_TEST_SUITE_P(Variants, Lv2infoTest, testing::ValuesIn(lv2::kVariants),
                         [](const auto& info) { return std::string(info.param.channels == 1 ? "Mono" : "Stereo"); });

// Read back through lilv, the library most Linux hosts use, so it is what they see.
class LilvMetadata : public testing::TestWithParam<lv2::Variant> {
protected:
    // plugin is null when the URI is unknown; each test asserts it before use.
    LilvMetadata() : plugin(host.Plugin(GetParam().uri))
    {
        if (plugin != nullptr)
            lilv_plugin_get_num_ports(plugin); // lilv reads the plug-in's file on first use
    }
    // The destructor body runs before the members are destroyed, so the nodes are freed while
    // host's world still exists.
    ~LilvMetadata() override
    {
        for (LilvNode* node : nodes)
            lilv_node_free(node);
    }

    // Every call makes a new node, even for the same URI. Keeping it in nodes means the destructor
    // frees it.
    LilvNode* Uri(const std::string& uri) { return nodes.emplace_back(lilv_new_uri(host.World(), uri.c_str())); }
    // Every value of a property of a port, as text.
    std::vector<std::string> Values(const LilvPort* port, const std::string& predicate)
    {
        std::vector<std::string> values;
        // The returned collection belongs to the caller; its strings are copied before it is
        // freed.
        LilvNodes* found = lilv_port_get_value(plugin, port, Uri(predicate));
        LILV_FOREACH(nodes, i, found) values.emplace_back(lilv_node_as_string(lilv_nodes_get(found, i)));
        lilv_nodes_free(found);
        return values;
    }
    // The one value of a resource's property, as text ("" when it has none).
    std::string Value(const LilvNode* subject, const std::string& predicate)
    {
        // lilv_world_get yields one matching value or null. The text is copied before the node is
        // freed.
        LilvNode* value = lilv_world_get(host.World(), subject, Uri(predicate), nullptr);
        std::string text = value != nullptr ? lilv_node_as_string(value) : "";
        lilv_node_free(value);
        return text;
    }
    // Yields null when the index is past the plug-in's last port.
    const LilvPort* Port(int index) { return lilv_plugin_get_port_by_index(plugin, static_cast<std::uint32_t>(index)); }
    bool Has(const LilvPort* port, const std::string& property)
    {
        return lilv_port_has_property(plugin, port, Uri(property));
    }

    // host is declared before plugin, and members are initialised in declaration order, so host
    // exists when the constructor calls host.Plugin.
    LilvHost host;
    const LilvPlugin* plugin;
    std::vector<LilvNode*> nodes;
};

const std::string kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
const std::string kPortGroups = "http://lv2plug.in/ns/ext/port-groups#";
const std::string kPortProps = "http://lv2plug.in/ns/ext/port-props#";

TEST_P(LilvMetadata, ReleaseVersionIsNeitherExperimentalNorDevelopment)
{
    ASSERT_NE(plugin, nullptr);
    const LilvNode* uri = lilv_plugin_get_uri(plugin);
    // 1.0.3 as minor 2 x (1 x 256 + 0), micro 2 x 3: even, and the minor not 0.
    EXPECT_EQ(Value(uri, kCore + "minorVersion"), "512");
    EXPECT_EQ(Value(uri, kCore + "microVersion"), "6");
}

TEST_P(LilvMetadata, LatencyEnabledAndMeterPortsAreWhereHostsLookForThem)
{
    ASSERT_NE(plugin, nullptr);
    const int channels = GetParam().channels;
    // Finds the port by its lv2:latency designation, not by its symbol, as hosts do.
    const LilvPort* latency =
        lilv_plugin_get_port_by_designation(plugin, Uri(kCore + "OutputPort"), Uri(kCore + "latency"));
    ASSERT_NE(latency, nullptr) << "designated lv2:latency";
    EXPECT_EQ(lilv_port_get_index(plugin, latency), static_cast<std::uint32_t>(lv2::kLatencyPort));
    EXPECT_TRUE(Has(latency, kCore + "reportsLatency")) << "for hosts that look for the older property";
    EXPECT_TRUE(Has(latency, kPortProps + "notOnGUI")) << "not a control for generic panels";

    const LilvPort* enabled =
        lilv_plugin_get_port_by_designation(plugin, Uri(kCore + "InputPort"), Uri(kCore + "enabled"));
    ASSERT_NE(enabled, nullptr) << "designated lv2:enabled";
    EXPECT_EQ(lilv_port_get_index(plugin, enabled), static_cast<std::uint32_t>(lv2::EnabledPort(channels)));
    EXPECT_TRUE(Has(enabled, kCore + "toggled"));

    const struct {
        int index;
        const char* symbol;
        const char* name;
    } meters[] = {{lv2::InputLevelPort(channels), "input_level", "Input Level"},
                  {lv2::OutputLevelPort(channels), "output_level", "Output Level"}};
    for (const auto& m : meters) {
        const LilvPort* port = Port(m.index);
        ASSERT_NE(port, nullptr) << m.name;
        EXPECT_TRUE(lilv_port_is_a(plugin, port, Uri(kCore + "OutputPort")) &&
                    lilv_port_is_a(plugin, port, Uri(kCore + "ControlPort")))
            << m.name;
        EXPECT_EQ(std::string(lilv_node_as_string(lilv_port_get_symbol(plugin, port))), m.symbol);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(std::string(lilv_node_as_string(name)), m.name);
        lilv_node_free(name);
        // Exactly one unit is allowed, and it must be dB.
        EXPECT_EQ(Values(port, "http://lv2plug.in/ns/extensions/units#unit"),
                  std::vector<std::string>{"http://lv2plug.in/ns/extensions/units#db"});
        // Hosts draw the port's default until the plug-in first runs.
        LilvNode* initial = nullptr;
        LilvNode* lowest = nullptr;
        // Only the default and the minimum are requested; the maximum is not read.
        lilv_port_get_range(plugin, port, &initial, &lowest, nullptr);
        ASSERT_NE(initial, nullptr) << m.name << " declares no default";
        // Both the default and the minimum must be -120.
        EXPECT_EQ(lilv_node_as_float(initial), -120.0f) << m.name;
        EXPECT_EQ(lilv_node_as_float(lowest), -120.0f) << m.name;
        lilv_node_free(initial);
        lilv_node_free(lowest);
    }
}

TEST_P(LilvMetadata, EveryPortHasOneLineOfCommentAndControlsTheirSection)
{
    ASSERT_NE(plugin, nullptr);
    const LilvNode* uri = lilv_plugin_get_uri(plugin);
    // The plug-in's own comment must be present and fit on one line.
    const std::string pluginComment = Value(uri, kRdfs + "comment");
    EXPECT_FALSE(pluginComment.empty());
    EXPECT_EQ(pluginComment.find('\n'), std::string::npos);

    const int channels = GetParam().channels;
    // Sections of the ports that are no parameters; audio ports have none.
    std::vector<int> sections(static_cast<std::size_t>(lv2::NumPorts(channels)), -1);
    for (int i = 0; i < kNumParams; ++i)
        sections[static_cast<std::size_t>(i)] = kParamTable[static_cast<std::size_t>(i)].section;
    // Latency and the bypass switch belong to the global section; the meters belong to their
    // stages.
    sections[lv2::kLatencyPort] = kSectionGlobal;
    sections[static_cast<std::size_t>(lv2::InputLevelPort(channels))] = kSectionInputStage;
    sections[static_cast<std::size_t>(lv2::OutputLevelPort(channels))] = kSectionOutputStage;
    sections[static_cast<std::size_t>(lv2::EnabledPort(channels))] = kSectionGlobal;

    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<std::uint32_t>(lv2::NumPorts(channels)));
    for (int p = 0; p < lv2::NumPorts(channels); ++p) {
        const LilvPort* port = Port(p);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        SCOPED_TRACE("port " + std::to_string(p) + " " + symbol);
        const std::vector<std::string> comments = Values(port, kRdfs + "comment");
        ASSERT_EQ(comments.size(), 1u);
        EXPECT_FALSE(comments[0].empty());
        EXPECT_EQ(comments[0].find('\n'), std::string::npos) << "one line";
        // Parameter ports must carry the table's comment word for word; other ports need only a
        // non-empty line.
        if (p < kNumParams) {
            EXPECT_EQ(comments[0], kParamTable[static_cast<std::size_t>(p)].comment);
        }

        const std::vector<std::string> groups = Values(port, kPortGroups + "group");
        const int section = sections[static_cast<std::size_t>(p)];
        // Ports without a section, the audio ports, must carry no group at all.
        if (section < 0) {
            EXPECT_TRUE(groups.empty());
            continue;
        }
        ASSERT_EQ(groups.size(), 1u);
        const SectionInfo& expected = kSections[static_cast<std::size_t>(section)];
        // The group URI is turned into a node so the group's own properties can be read.
        LilvNode* group = Uri(groups[0]);
        EXPECT_EQ(Value(group, kCore + "symbol"), expected.symbol);
        EXPECT_EQ(Value(group, kRdfs + "label"), expected.label);
        EXPECT_EQ(Value(group, kCore + "name"), expected.label) << "jalv titles a group by its name";
        EXPECT_EQ(Value(group, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"), kPortGroups + "Group");

        // kOversampling is both a parameter index and its port index, because parameters come
        // first.
        EXPECT_EQ(Has(port, kPortProps + "causesArtifacts"), p == kOversampling)
            << "only the oversampling switch restarts the chain";
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, LilvMetadata, testing::ValuesIn(lv2::kVariants),
                         [](const auto& info) { return std::string(info.param.channels == 1 ? "Mono" : "Stereo"); });

TEST(Metadata, ScalePointsCarryTheListTexts)
{
    const ToolResult r = RunTool(std::string("lv2info ") + kStereoUri);
    ASSERT_EQ(r.exitCode, 0);
    // Indexing the port blocks by parameter works because parameter ports come first.
    const PortInfo port = Ports(r.output)[kOversampling];
    for (const char* point : {"0 = \"None\"", "1 = \"2X\"", "2 = \"4X\"", "3 = \"Auto\""})
        EXPECT_TRUE(port.Has(point)) << point << "\n" << port.text;
    // The "&" must survive into lv2info's text.
    EXPECT_TRUE(Ports(r.output)[kAdcResampleInterpolation].Has("1 = \"Sample & hold\""));
}

TEST(Metadata, UnitsFollowTheParameterLabels)
{
    const std::string ttl = lv2::PluginTtl();
    const struct {
        int param;
        const char* unit;
    } cases[] = {{kDacDitherLevel, "units:db"},  {kInputGain, "units:db"},      {kInputDrive, "units:pc"},
                 {kPreEmphasisFreq, "units:hz"}, {kDeEmphasisFreq, "units:hz"}, {kAdcBitDepth, nullptr}};
    for (const auto& c : cases) {
        // A port's block runs from its index line to the first line that holds four blanks and
        // "]".
        const std::size_t start = ttl.find("lv2:index " + std::to_string(c.param) + " ;");
        ASSERT_NE(start, std::string::npos);
        const std::string port = ttl.substr(start, ttl.find("    ]", start) - start);
        SCOPED_TRACE(port);
        if (c.unit != nullptr) {
            EXPECT_NE(port.find(std::string("units:unit ") + c.unit), std::string::npos);
        } else {
            // Parameters with no unit must not declare units:unit at all.
            EXPECT_EQ(port.find("units:unit"), std::string::npos);
        }
    }
}

TEST(PortSymbol, DerivedFromTheName)
{
    const struct {
        const char* name;
        const char* symbol;
    } cases[] = {
        {" ADC Bit Reduction Enabled", "adc_bit_reduction_enabled"}, // leading blank dropped
        {"Link I/O gain", "link_i_o_gain"},                          // punctuation becomes one "_"
        {"ADC Resample freq", "adc_resample_freq"},
        {"Sample & hold", "sample_hold"}, // runs collapse
        {"24", "_24"},                    // no leading digit
        {"", "_"},
    };
    // The name is printed in quotes so a leading blank or an empty name is visible.
    for (const auto& c : cases)
        EXPECT_EQ(lv2::PortSymbol(c.name), c.symbol) << '"' << c.name << '"';
}

} // namespace
} // namespace brelvo::lv2test
