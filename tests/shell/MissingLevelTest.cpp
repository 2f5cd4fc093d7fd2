// A bundle whose level pack lacks a level the game needs: the level asked for with --level is
// refused at the start in one line that names the levels the pack holds; a menu level the pack
// lacks ends the run with a failure status, the missing entry named on the terminal and in the log.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/DemoBundle.h"
#include "support/TempDir.h"
#include "tools/bake/writers/LevelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

struct ProgramRun {
  int status = -1;
  std::string err;
  std::string log;
};

class MissingLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ss_test::DemoBundle().empty());
    m_dir = m_temp.Path();
    // The demo bundle as links to its files.
    ASSERT_EQ(std::system(("cp -rs '" + ss_test::DemoBundle() + "' '" + m_dir + "/bundle'").c_str()), 0);
  }
  // The level pack holding only level 1, in place of the demo's.
  void OnlyLevelOne() {
    bool ok = false;
    std::string bytes, error;
    const std::string source = Slurp(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level1.txt");
    ok = bake::BuildLevelFromSource(source, bytes, error);
    ASSERT_TRUE(ok) << error;
    bake::PackWriter pack;
    pack.Add("level1.btessa", bytes);
    for (const char* name : {"tess", "tess@2x"}) {
      const std::string path = m_dir + "/bundle/" + name;
      ASSERT_EQ(std::remove(path.c_str()), 0);
      ASSERT_TRUE(pack.WriteTo(path));
    }
  }
  ProgramRun Start(const std::string& args) {
    ProgramRun run;
    const std::string command = kProgram + " --headless --frames 300 " + args + " --bundle '" + m_dir +
                                "/bundle' --documents '" + m_dir + "/docs' > '" + m_dir + "/out.txt' 2> '" + m_dir +
                                "/err.txt' < /dev/null";
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = Slurp(m_dir + "/err.txt");
    run.log = Slurp(m_dir + "/docs/stormspear.log");
    return run;
  }
  ss_test::ScopedTempDir m_temp{"missinglevel"};
  std::string m_dir;
};

TEST_F(MissingLevelTest, ALevelThePackLacksIsRefusedInOneLineNamingTheLevelsItHolds) {
  ProgramRun run = Start("--level 99");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "stormspear: --level 99: the level pack holds levels 1, 2, 3, 4, 5, 6, 100\n");
  OnlyLevelOne();
  run = Start("--level 2");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "stormspear: --level 2: the level pack holds levels 1\n");
}

TEST_F(MissingLevelTest, AMenuLevelThePackLacksEndsTheRunWithAFailureNamingTheEntry) {
  OnlyLevelOne();
  const ProgramRun run = Start("");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("stormspear: the game's files lack level 100 (\"level100.btessa\" in the pack \"tess\")"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.log.find("the level pack \"tess\" has no entry \"level100.btessa\""), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("returning to the menu level"), std::string::npos);
  EXPECT_EQ(run.log.find("headless run of 300 frames"), std::string::npos) << "the run ended before its frames";
}

}  // namespace
