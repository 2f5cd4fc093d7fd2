// The demo's touch scripts reach the moments they name. A script names its run ("# run:
// OPTIONS", the program's options besides the headless run, the bundle, the saves and the
// touches) and its moments ("# moment: TEXT", one a line); the levels' scripts log their moments
// as they happen, so each named moment must be a line of the run's log. A script that stalls
// before a moment (a level changed under its timings) fails here with the moments it missed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {
namespace fs = std::filesystem;

const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";
const std::string kTouches = std::string(SS_SOURCE_DIR) + "/assets/demo/touches/";

struct Script {
  std::string name;
  std::string options;
  std::vector<std::string> moments;
};

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

// The script's run and moments from its comment lines; no moments when it names none.
Script ReadScript(const std::string& name) {
  Script script{name, "", {}};
  std::ifstream in(kTouches + name);
  std::string line;
  const std::string run = "# run: ", moment = "# moment: ";
  while (std::getline(in, line)) {
    if (line.rfind(run, 0) == 0) script.options = line.substr(run.size());
    if (line.rfind(moment, 0) == 0) script.moments.push_back(line.substr(moment.size()));
  }
  return script;
}

std::vector<Script> ScriptsWithMoments() {
  std::vector<Script> scripts;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kTouches, error)) {
    if (entry.path().extension() != ".txt") continue;
    Script script = ReadScript(entry.path().filename().string());
    if (!script.moments.empty()) scripts.push_back(script);
  }
  std::sort(scripts.begin(), scripts.end(), [](const Script& a, const Script& b) { return a.name < b.name; });
  return scripts;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The moments of `script` that are not a line (or the end of a line) of `log`.
std::vector<std::string> MissedMoments(const Script& script, const std::string& log) {
  std::vector<std::string> missed;
  for (const std::string& moment : script.moments) {
    bool found = false;
    std::istringstream lines(log);
    std::string line;
    while (!found && std::getline(lines, line)) {
      found = line.size() >= moment.size() && line.compare(line.size() - moment.size(), moment.size(), moment) == 0;
    }
    if (!found) missed.push_back(moment);
  }
  return missed;
}

TEST(TouchMoments, AMomentIsMissedWhenNoLineOfTheLogEndsWithIt) {
  const Script script{"x.txt", "", {"level1: the hero reaches the finish post", "gallery5: the rail camera"}};
  const std::string log =
      "script: LevelStart\nlevel1: the hero reaches the finish post\ngallery5: the rail camera is next\n";
  const std::vector<std::string> missed = MissedMoments(script, log);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0], "gallery5: the rail camera");
}

class TouchScriptMoments : public ::testing::TestWithParam<Script> {};

TEST_P(TouchScriptMoments, TheRunReachesEveryMomentItNames) {
  const Script& script = GetParam();
  ASSERT_FALSE(script.options.empty()) << script.name << " names moments but no \"# run:\" options";
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("moments");
  const std::string documents = temp.Path() + "/documents";
  fs::create_directories(documents);
  const std::string out = temp.Path() + "/out.txt";
  const std::string command = "env LANGUAGE=en " + kProgram + " --headless --bundle " + ss_test::DemoBundle() +
                              " --documents " + documents + " --touches " + kTouches + script.name + " " +
                              script.options + " > " + out + " 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << ReadFile(out);
  const std::vector<std::string> missed = MissedMoments(script, ReadFile(documents + "/stormspear.log"));
  std::string list;
  for (const std::string& moment : missed) list += "\n  " + moment;
  EXPECT_TRUE(missed.empty()) << script.name << " did not reach:" << list;
}

INSTANTIATE_TEST_SUITE_P(DemoTouches, TouchScriptMoments, ::testing::ValuesIn(ScriptsWithMoments()),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           std::string name = info.param.name.substr(0, info.param.name.find('.'));
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
