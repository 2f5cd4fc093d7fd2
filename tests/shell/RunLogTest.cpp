// The run's log: the terminal keeps the program's own few lines while the log file in the saves
// folder holds every line the system wrote, in order and each ending in a newline; --verbose
// shows the whole log on the terminal; earlier runs' logs are kept.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ProgramRun {
  int exitCode = -1;
  std::string terminal;  // standard output and standard error, as a person sees them
  std::string log;
};

// The demo bundle's road as `make play` takes it headless (a tap on the loading screen),
// shortened: the boot, the splash and the loading all write to the log.
ProgramRun PlayDemo(const std::string& dir, const std::string& extra) {
  std::ofstream(dir + "/touches.txt") << "# tap to continue\n9000 1 began 240 160\n9100 1 ended 240 160\n";
  const std::string command = kProgram + " --headless --frames 120 --bundle " + ss_test::DemoBundle() +
                              " --documents " + dir + "/docs --touches " + dir + "/touches.txt" + extra + " > '" +
                              dir + "/terminal.txt' 2>&1 < /dev/null";
  ProgramRun run;
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.terminal = Slurp(dir + "/terminal.txt");
  run.log = Slurp(dir + "/docs/stormspear.log");
  return run;
}

TEST(RunLogTest, TheTerminalShowsTheProgramsLinesAndTheLogHoldsEverythingInOrder) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("runlog");
  const ProgramRun run = PlayDemo(temp.Path(), "");
  ASSERT_EQ(run.exitCode, 0) << run.terminal;
  const std::vector<std::string> terminal = Lines(run.terminal);
  EXPECT_LE(terminal.size(), 15u) << run.terminal;
  EXPECT_NE(run.terminal.find("stormspear: OpenGL ES 2.0 back end"), std::string::npos) << run.terminal;
  EXPECT_NE(run.terminal.find("stormspear: headless run of 120 frames"), std::string::npos) << run.terminal;
  EXPECT_EQ(run.terminal.find("NAG GAME START"), std::string::npos) << "the debug log stays off the terminal";

  // Every terminal line is in the log, in the same order, among the system's own lines.
  ASSERT_FALSE(run.log.empty());
  EXPECT_EQ(run.log.back(), '\n');
  const std::vector<std::string> log = Lines(run.log);
  EXPECT_GT(log.size(), terminal.size() + 20) << run.log;
  size_t at = 0;
  for (const std::string& line : terminal) {
    while (at < log.size() && log[at] != line) ++at;
    ASSERT_LT(at, log.size()) << "not in the log, or out of order: " << line;
  }
  size_t start = 0, context = 0, end = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind("NAG GAME START", 0) == 0) start = i;
    if (log[i].rfind("stormspear: OpenGL ES", 0) == 0) context = i;
    if (log[i].rfind("stormspear: headless run of", 0) == 0) end = i;
  }
  EXPECT_GT(start, 0u) << "the bundle line comes first";
  EXPECT_LT(start, context);
  EXPECT_LT(context, end);
  EXPECT_EQ(end, log.size() - 1) << "the run's report is its last line";
  // A debug text printed without its newline would glue the next line onto it.
  for (const std::string& line : log) {
    for (const char* text : {"!!!!!!!!!!!! SendAppleUserInfo", "NAG GAME START"}) {
      const size_t found = line.find(text);
      if (found != std::string::npos) EXPECT_EQ(found, 0u) << line;
    }
  }
}

TEST(RunLogTest, VerboseShowsTheWholeLogAndEarlierLogsAreKept) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("runlog");
  const std::string docs = temp.Path() + "/docs/stormspear.log";
  const ProgramRun quiet = PlayDemo(temp.Path(), "");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.terminal;
  const ProgramRun verbose = PlayDemo(temp.Path(), " --verbose");
  ASSERT_EQ(verbose.exitCode, 0) << verbose.terminal;
  EXPECT_EQ(verbose.terminal, verbose.log);
  EXPECT_NE(verbose.log.find("NAG GAME START"), std::string::npos);
  EXPECT_EQ(Slurp(docs + ".1"), quiet.log) << "the previous run's log is kept";
  // Only the last few runs stay.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(PlayDemo(temp.Path(), " --frames 2").exitCode, 0);
  EXPECT_TRUE(std::ifstream(docs + ".3").good());
  EXPECT_FALSE(std::ifstream(docs + ".4").good());
  EXPECT_EQ(Slurp(docs + ".3"), verbose.log);
}

}  // namespace
