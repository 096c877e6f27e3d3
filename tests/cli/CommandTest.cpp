// Runs the built brelvozilk command and checks what it prints and how it exits.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/BrelvoZilk.h"

namespace brelvo {
namespace {

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

Result RunCommand(const std::string& args) {
  char errPath[] = "/tmp/brelvozilk-cli-XXXXXX";
  const int fd = mkstemp(errPath);
  EXPECT_GE(fd, 0);
  Result r;
  const std::string command = std::string(BRELVOZILK_PATH) + " " + args + " 2>" + errPath;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream errFile(errPath);
  r.err.assign(std::istreambuf_iterator<char>(errFile), {});
  close(fd);
  std::remove(errPath);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Command, ParamsPrintsOneRowPerParameter) {
  const Result r = RunCommand("params");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 27u) << "a header and 26 rows";
  const BrelvoZilk plugin({});
  for (int i = 0; i < kNumParams; ++i) {
    const std::string& row = lines[static_cast<std::size_t>(i) + 1];
    EXPECT_EQ(row.rfind(std::to_string(i) + " ", 0), 0u) << row;
    EXPECT_NE(row.find('"' + plugin.GetParam(i).Name() + '"'), std::string::npos) << row;
  }
  const std::pair<int, const char*> details[] = {
      {kAdcBitDepth, "3 (16)"},          {kAdcBitDepth, "24, 20, 18, 16, 12, 11, 8, 4"},
      {kOversampling, "3 (Auto)"},       {kAdcEnabled, "1 (on)"},
      {kPreEmphasisFreq, "1000 .. 15000"}, {kPreEmphasisFreq, "Hz"},
      {kDacDitherLevel, "-120 .. 0"},     {kInputDrive, "%"},
      {kAdcResampleInterpolation, "Sample & hold"},
  };
  for (const auto& [index, text] : details)
    EXPECT_NE(lines[static_cast<std::size_t>(index) + 1].find(text), std::string::npos) << text;
}

TEST(Command, InfoPrintsTheIdentity) {
  const Result r = RunCommand("info");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* text : {"BrelvoZilk", "Brelvo", "1.0.3 (65539)", "\"2fnl\" = 0x32666E6C", "\"Brvo\" = 0x4272766F",
                           "F2AEE70D 00DE4F4E 4272766F 32666E6C", "Audio Module Class", "Fx|Dynamics",
                           "com.Brelvo.aax.BrelvoZilk", "IEF1", "IEA2", "1-1 2-2", "800 x 600"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST(Command, BadUseSaysWhatIsWrongAndFails) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "subcommand is required"},
      {"bogus", "unknown command 'bogus'"},
      {"--nope", "unknown option '--nope'"},
      {"params extra", "extra"},
  };
  for (const auto& [args, message] : cases) {
    const Result r = RunCommand(args);
    EXPECT_NE(r.exitCode, 0) << args;
    EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << args;
  }
}

}  // namespace
}  // namespace brelvo
