// The stormspear program as a user meets it: what it cannot start with is refused in one line
// with a non-zero exit, a missing display falls back to a headless run, and a headless run
// ends with one line on what it did after naming its OpenGL ES context once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace {
// Each test builds a fresh folder with a bundle that holds just a version file, starts the built
// binary through a shell and judges it from outside, by exit code, captured output and the files
// it leaves. Runs within a test share out.txt and err.txt in that folder, so a result is read back
// into memory before the next run overwrites it. The interrupt test forks by itself instead,
// because it needs the process id to signal while the game is still running.
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";

// The exit code stays -1 unless the command exited normally, so an abnormal end can match neither
// the 0 nor the 2 that the tests expect.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, so a lost output shows up as a failed text
// expectation.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with `env` before it (assignments or "env -u NAME"), stdout and stderr apart.
ProgramRun RunProgram(const std::string& dir, const std::string& args, const std::string& env = "") {
  ProgramRun run;
  // `args` goes in unquoted so that the shell splits it into options; paths inside it must
  // therefore hold no spaces. Input comes from /dev/null, so the program cannot wait on the
  // terminal.
  const std::string command =
      env + " " + kProgram + " " + args + " > '" + dir + "/out.txt' 2> '" + dir + "/err.txt' < /dev/null";
  // std::system returns a wait status, not an exit code, so it has to go through the WIFEXITED and
  // WEXITSTATUS macros.
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(dir + "/out.txt");
  run.err = Slurp(dir + "/err.txt");
  return run;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search goes on one character after the last match, so overlapping matches count too: "aa"
  // is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Counts line ends, so a last line without its newline is not counted: a result of 1 needs one
// finished line.
int Lines(const std::string& text) { return Count(text, "\n"); }

class StartChecksTest : public ::testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so the tests can rely on the bundle
  // and on a-file. The latter is a regular file, which makes any path below it impossible to
  // create.
  void SetUp() override {
    m_dir = ss_test::TempDir("startchecks");
    m_bundle = m_dir + "/bundle";
    ASSERT_EQ(mkdir(m_bundle.c_str(), 0755), 0);
    ASSERT_TRUE(ss_test::WriteFile(m_bundle + "/version", "1.0.3a\n"));
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/a-file", "not a folder"));
  }
  std::string m_dir;
  std::string m_bundle;
};

TEST_F(StartChecksTest, RefusesWhatItCannotStartWithInOneLine) {
  ASSERT_EQ(mkdir((m_dir + "/not-a-bundle").c_str(), 0755), 0);
  ASSERT_TRUE(ss_test::WriteFile(m_dir + "/bad-touches", "0 1 began 10 10\nthree words only\n5 1 moved 10 10\n9 1 up 1 1\n"));
  const std::string docs = " --documents " + m_dir + "/docs";
  struct Row {
    std::string args;
    const char* says;
  };
  // Each row spoils one argument and keeps the others usable, so the refusal can be tied to that
  // argument.
  const Row rows[] = {
      {"--bundle " + m_dir + "/missing" + docs, "the game bundle folder "},
      {"--bundle " + m_dir + "/not-a-bundle" + docs, "has no version file, so it is not a game bundle"},
      {"--bundle " + m_dir + "/a-file" + docs, "is not a folder"},
      {"--bundle " + m_bundle + " --documents " + m_dir + "/a-file/docs", "the Documents folder"},
      {"--bundle " + m_bundle + docs + " --touches " + m_dir + "/bad-touches",
       "bad-touches: line 2: expected TIME ID PHASE X Y (and 1 more bad line)"},
      {"--bundle " + m_bundle + docs + " --touches " + m_dir + "/missing-touches", "cannot be read"},
      {"--bundle " + m_bundle + docs + " --screenshot-every 5 " + m_dir + "/a-file/shots", "the screenshot folder"},
      {"--bundle " + m_bundle + docs + " --audio-out " + m_dir + "/a-file/sound.wav", "the folder of --audio-out"},
  };
  for (const Row& row : rows) {
    const ProgramRun run = RunProgram(m_dir, "--headless --frames 5 " + row.args);
    EXPECT_EQ(run.exitCode, 2) << row.args << "\n" << run.out << run.err;
    EXPECT_EQ(Lines(run.err), 1) << row.args << "\n" << run.err;
    EXPECT_NE(run.err.find("stormspear: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << row.args << "\n" << run.err;
    // The closing report goes to stdout, so its absence there shows that the run was refused
    // before playing its 5 frames.
    EXPECT_EQ(run.out.find("headless run of"), std::string::npos) << "the game must not start: " << run.out;
  }
  // The bundle line says how to make one.
  const ProgramRun missing = RunProgram(m_dir, "--headless --frames 5 --bundle " + m_dir + "/missing" + docs);
  EXPECT_NE(missing.err.find(m_dir + "/missing is missing; make one with `make bundle`"), std::string::npos)
      << missing.err;
}

TEST_F(StartChecksTest, RefusesAnUnreadableBundle) {
  // Permission bits do not stop root, so the locked folder would be readable and the refusal would
  // not come.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const std::string locked = m_dir + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0000), 0);
  const ProgramRun run = RunProgram(m_dir, "--headless --frames 5 --bundle " + locked + " --documents " + m_dir + "/docs");
  // The permissions are given back before the expectations, so the folder can be opened again for
  // removal whatever they find.
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("cannot be read"), std::string::npos) << run.err;
}

TEST_F(StartChecksTest, AHeadlessRunSaysWhatItDidAndOnWhichContext) {
  struct Row {
    int gles;
    const char* context;
  };
  for (const Row row : {Row{2, "OpenGL ES 2.0 back end"}, Row{1, "OpenGL ES 1.1 back end"}}) {
    // Folder and sound file carry the version number, so files left by the first run cannot
    // satisfy the checks on the second.
    const std::string shots = m_dir + "/shots" + std::to_string(row.gles);
    const std::string sound = m_dir + "/sound" + std::to_string(row.gles) + ".wav";
    const ProgramRun run = RunProgram(m_dir, "--headless --frames 10 --gles " + std::to_string(row.gles) + " --bundle " +
                                          m_bundle + " --documents " + m_dir + "/docs --screenshot-every 5 " + shots +
                                          " --audio-out " + sound);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Count(run.out, "stormspear: OpenGL ES"), 1) << run.out;
    EXPECT_NE(run.out.find(row.context), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\" on \""), std::string::npos) << "the renderer is named: " << run.out;
    // The figures follow from the arguments: 10 frames at 40 ms make 400 ms, and a screenshot
    // every 5 frames gives frames 5 and 10, so 2 pictures, the last being frame_000010.png.
    const std::string report = "stormspear: headless run of 10 frames (400 ms of game time at 40 ms a frame), 2 "
                               "screenshots in " + shots + ", sound recorded to " + sound + "\n";
    EXPECT_EQ(Count(run.out, report), 1) << run.out;
    EXPECT_TRUE(std::ifstream(shots + "/frame_000010.png").good());
    EXPECT_TRUE(std::ifstream(sound).good());
  }
  const ProgramRun plain = RunProgram(m_dir, "--headless --frames 3 --bundle " + m_bundle + " --documents " + m_dir + "/docs");
  EXPECT_NE(plain.out.find("headless run of 3 frames (120 ms of game time at 40 ms a frame), no screenshots\n"),
            std::string::npos)
      << plain.out;
}

TEST_F(StartChecksTest, WithoutADisplayItRunsHeadless) {
  // No display named at all, and a display driver asked for that cannot open.
  for (const char* env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
                          "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11"}) {
    // --headless is absent here, so a headless run can only come from the fallback. Unsetting the
    // variables in `env` keeps the result the same on a machine that has a display.
    const ProgramRun run = RunProgram(m_dir, "--frames 4 --bundle " + m_bundle + " --documents " + m_dir + "/docs", env);
    EXPECT_EQ(run.exitCode, 0) << env << "\n" << run.out << run.err;
    EXPECT_EQ(Count(run.out, "running headless instead"), 1) << env << "\n" << run.out;
    EXPECT_NE(run.out.find("headless run of 4 frames"), std::string::npos) << env << "\n" << run.out;
  }
}

TEST_F(StartChecksTest, AnInterruptEndsTheRunAsQuittingDoes) {
  // Endless headless run; SIGINT once it has drawn: the game quits, saves and reports.
  const std::string docs = m_dir + "/docs";
  // exec replaces the shell with the program, so the forked pid is the game's own and SIGINT
  // reaches it directly. Without --frames the run has no end of its own.
  const std::string command = "exec " + kProgram + " --headless --bundle " + m_bundle + " --documents " + docs +
                              " --screenshot-every 1 " + m_dir + "/live > '" + m_dir + "/out.txt' 2>&1";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit leaves at once, so the child does not go on as a second
    // copy of the test program or run its exit handlers.
    _exit(127);
  }
  // The first screenshot shows the game is running; waiting on a file, not on time.
  while (!std::ifstream(m_dir + "/live/frame_000002.png").good()) {
    int status = 0;
    // WNOHANG makes this a quick look: a game that has already ended fails the test here instead
    // of leaving the loop waiting for a picture that will not come.
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "ended early: " << Slurp(m_dir + "/out.txt");
    usleep(20000);
  }
  kill(pid, SIGINT);
  int status = 0;
  // This wait blocks until the game has ended, so the output and the saves are complete when they
  // are read below.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "killed by the signal instead of quitting";
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  // The frame count is left out of the text, as it depends on when the signal arrives.
  EXPECT_NE(Slurp(m_dir + "/out.txt").find("stormspear: headless run of"), std::string::npos);
  EXPECT_TRUE(std::ifstream(docs + "/savesettings").good()) << "the quit saves";
}

}  // namespace
