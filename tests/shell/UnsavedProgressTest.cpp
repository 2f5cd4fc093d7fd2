// A run whose saves cannot be written (a file-size limit smaller than the checkpoint): the game
// plays on to its end and exits 0, the person at the terminal is warned once per file, and the
// run's closing line says the progress was not saved.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(UnsavedProgressTest, ASaveThatCannotBeWrittenIsWarnedAndTheClosingLineSaysSo) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("unsaved");
  const std::string dir = temp.Path();
  std::ofstream(dir + "/touches.txt") << "9000 1 began 240 160\n9100 1 ended 240 160\n";
  // One block: the small settings and profile fit, the checkpoint does not. The terminal is a
  // pipe, which the limit does not touch.
  const std::string command = "ulimit -f 1; exec " + kProgram + " --headless --frames 200 --level 1 --bundle " +
                              ss_test::DemoBundle() + " --documents " + dir + "/docs --touches " + dir +
                              "/touches.txt 2>&1 < /dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string terminal;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) terminal.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << terminal;
  EXPECT_EQ(WEXITSTATUS(status), 0) << terminal;
  EXPECT_EQ(Count(terminal, "saves: \"savegame\" could not be written in " + dir + "/docs (File too large)"), 1)
      << terminal;
  EXPECT_NE(terminal.find("stormspear: headless run of 200 frames"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("no screenshots, progress NOT saved (savegame could not be written)\n"), std::string::npos)
      << terminal;
}

}  // namespace
