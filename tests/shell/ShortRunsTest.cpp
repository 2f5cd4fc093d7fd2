// Runs of the program that end early: a run of a few frames ends while the game-information
// report may still be on its way (its thread is stopped and waited for before the exit), and a
// file-size limit makes writes fail instead of ending the game.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";

// Runs a shell command, its output read through a pipe (not a file a limit would apply to).
int RunThroughPipe(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1 < /dev/null").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output->append(buffer, n);
  const int status = pclose(pipe);
  return status;
}

TEST(ShortRunsTest, EveryShortRunExitsCleanly) {
  // The demo bundle's online configuration names a report service on 127.0.0.1: each first run
  // (an empty saves folder) starts the report in its first frames.
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("shortruns");
  for (int i = 0; i < 5; ++i) {
    std::string output;
    const std::string command = kProgram + " --headless --frames 20 --bundle " + ss_test::DemoBundle() +
                                " --documents " + temp.Path() + "/docs" + std::to_string(i);
    const int status = RunThroughPipe(command, &output);
    ASSERT_TRUE(WIFEXITED(status)) << "run " << i << " ended by signal " << WTERMSIG(status) << "\n" << output;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << i << "\n" << output;
  }
}

TEST(ShortRunsTest, AFileSizeLimitFailsWritesInsteadOfEndingTheGame) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("sizelimit");
  // 512 bytes: the log passes it in the first frames.
  std::string output;
  const std::string command = "sh -c 'ulimit -f 1; exec " + kProgram + " --headless --frames 20 --bundle " +
                              ss_test::DemoBundle() + " --documents " + temp.Path() + "/docs'";
  const int status = RunThroughPipe(command, &output);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("stormspear: headless run of 20 frames"), std::string::npos) << output;
  std::ifstream log(temp.Path() + "/docs/stormspear.log", std::ios::ate);
  EXPECT_EQ(static_cast<long>(log.tellg()), 512L) << "the log stops at the limit";
  // The log cannot say it was cut: the terminal does, once.
  const std::string cut =
      "stormspear: the log " + temp.Path() + "/docs/stormspear.log could not be written on (File too large)";
  EXPECT_NE(output.find(cut), std::string::npos) << output;
  EXPECT_EQ(output.find(cut), output.rfind(cut)) << output;
  EXPECT_TRUE(std::ifstream(temp.Path() + "/docs/savesettings").good());
  EXPECT_FALSE(std::ifstream(temp.Path() + "/docs/savesettings.tmp").good());
}

// Writes a kill cut short leave NAME.tmp beside the saves (and the keychain's files): the next
// start removes them, and nothing else.
TEST(ShortRunsTest, TemporaryFilesOfInterruptedWritesAreRemovedAtStart) {
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const ss_test::ScopedTempDir temp("staletemps");
  const std::string docs = temp.Path() + "/docs";
  std::filesystem::create_directories(docs + "/keychain");
  std::filesystem::create_directories(docs + "/folder.tmp");
  for (const char* name : {"statistics0.tmp", "savegame.tmp", "trophy.sav.tmp", "statistics0.damaged.tmp",
                           "keychain/kinnet.password.tmp", "notes.txt"}) {
    std::ofstream(docs + "/" + name) << "cut short";
  }
  std::string output;
  const int status = RunThroughPipe(kProgram + " --headless --frames 2 --bundle " + ss_test::DemoBundle() +
                                        " --documents " + docs,
                                    &output);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  for (const char* name : {"statistics0.tmp", "savegame.tmp", "trophy.sav.tmp", "statistics0.damaged.tmp",
                           "keychain/kinnet.password.tmp"}) {
    EXPECT_FALSE(std::filesystem::exists(docs + "/" + name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(docs + "/folder.tmp"));
  EXPECT_TRUE(std::filesystem::exists(docs + "/notes.txt"));
}

}  // namespace
