/*
 * Tests ParamDescriptionJson and ControlMsgScript. ParamDescriptionJson turns a Param and its
 * index into the JSON text the page reads. ControlMsgScript wraps bytes in an SCMFD call. The
 * cases fix key order, six-decimal numbers, the type and label for each kind, displayType, and
 * escaping, and nlohmann::json::accept confirms that each text parses.
 */
#include "framework/ParamDescription.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "framework/Base64.h"

namespace brelvo {
namespace {

// Display texts for the list case, whose declared range is 0 to 3.
constexpr std::string_view kTexts[] = {"24", "20", "18", "16"};

TEST(ParamDescription, EveryKindInThePagesMemberOrderWithSixDecimals)
{
    struct Case {
        ParamDecl decl;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {{"Input Gain", ParamKind::Gain, -15, 15, 0, 0.1, 16, {}},
         11,
         R"({"id":11,"name":"Input Gain","type":"float","min":-15.000000,"max":15.000000,"default":0.000000,)"
         R"("step":0.100000,"rate":"control","displayType":0,"label":"dB"})"},
        {{"Pre Emphasis Frequency", ParamKind::Frequency, 1000, 15000, 3500, 1, 16, {}},
         19,
         R"({"id":19,"name":"Pre Emphasis Frequency","type":"float","min":1000.000000,"max":15000.000000,)"
         R"("default":3500.000000,"step":1.000000,"rate":"control","displayType":1,"label":"Hz"})"},
        {{"Input Drive", ParamKind::Percentage, 0, 100, 0, 1, 0, {}},
         12,
         R"({"id":12,"name":"Input Drive","type":"float","min":0.000000,"max":100.000000,"default":0.000000,)"
         R"("step":1.000000,"rate":"control","displayType":0,"label":"%"})"},
        {{" ADC Bit Reduction Enabled", ParamKind::Switch, 0, 1, 1, 1, 0, {}},
         1,
         R"({"id":1,"name":" ADC Bit Reduction Enabled","type":"bool","min":0.000000,"max":1.000000,)"
         R"("default":1.000000,"step":1.000000,"rate":"control","displayType":0,"label":""})"},
        {{"ADC Bit Depth", ParamKind::List, 0, 3, 3, 1, 0, kTexts},
         2,
         R"({"id":2,"name":"ADC Bit Depth","type":"enum","min":0.000000,"max":3.000000,"default":3.000000,)"
         R"("step":1.000000,"rate":"control","displayType":0,"label":""})"},
        {{"Say \"hi\"\\", ParamKind::Gain, -1, 1, 0, 0.1, 0, {}},
         0,
         R"({"id":0,"name":"Say \"hi\"\\","type":"float","min":-1.000000,"max":1.000000,"default":0.000000,)"
         R"("step":0.100000,"rate":"control","displayType":0,"label":"dB"})"},
    };
    for (const auto& c : cases) {
        const Param param(c.decl);
        const std::string text = ParamDescriptionJson(param, c.index);
        EXPECT_EQ(text, c.expected) << c.decl.name;
        EXPECT_TRUE(nlohmann::json::accept(text)) << "the page parses it as JSON: " << c.decl.name;
    }
}

TEST(ParamDescription, ControlMessageCarriesTheTagsTheByteCountAndTheBase64Payload)
{
    const std::string payload = "{\"id\":0}";
    const std::string script = ControlMsgScript(
        7, kMsgTagParamDescription, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
    // The output shows the index, kMsgTagParamDescription written as -1, the byte count 8 of the
    // raw payload, and the payload in Base64.
    EXPECT_EQ(script, "SCMFD(7, -1, 8, \"" + Base64Encode(payload) + "\")");
    // An empty span gives a count of 0 and an empty string.
    EXPECT_EQ(ControlMsgScript(0, -1, {}), "SCMFD(0, -1, 0, \"\")");
}

} // namespace
} // namespace brelvo
