// The stormspear program end to end: headless runs on both OpenGL ES versions with screenshots
// and a touch script, and the window under a virtual X server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";


// A bundle of only the version file: no online configuration, so the run asks no server.
std::string MakeBundle(const std::string& dir) {
  const std::string bundle = dir + "/bundle";
  std::system(("mkdir -p " + bundle).c_str());
  std::ofstream(bundle + "/version") << "1.0.3a\n";
  return bundle;
}

int RunCommand(const std::string& command) {
  int status = std::system((command + " > /dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The pixel at (x, y) of a PNG as 0xRRGGBB.
uint32_t PixelAt(const std::string& path, int x, int y) {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::ReadPng(path, &w, &h, &rgba) || x >= w || y >= h) return 0xFFFFFFFFu;
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// RGB565 keeps 5 or 6 bits a channel.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -8 || d > 8) return false;
  }
  return true;
}

constexpr uint32_t kBootColor = 0x1A2233;
constexpr uint32_t kTouchColor = 0x3C78D8;
// A point of the landscape picture that the boot view's demo scene leaves to the clear colour.
constexpr int kClearX = 400;
constexpr int kClearY = 200;

class HeadlessRunTest : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessRunTest, RunsAHundredFramesAndFollowsTheTouchScript) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  const std::string kBundle = MakeBundle(dir);
  {
    std::ofstream script(dir + "/touches.txt");
    script << "# a finger down for the first second\n0 1 began 240 160\n400 1 moved 250 170\n1000 1 ended 250 170\n";
  }
  const std::string command = kProgram + " --headless --frames 100 --gles " + std::to_string(GetParam()) +
                              " --bundle " + kBundle + " --documents " + dir + "/docs --touches " + dir +
                              "/touches.txt --screenshot-every 10 " + dir + "/shots";
  ASSERT_EQ(RunCommand(command), 0) << command;
  // Frame 10 (400 ms) is drawn while the finger is down; frame 100 long after it lifted.
  EXPECT_TRUE(Near(PixelAt(dir + "/shots/frame_000010.png", kClearX, kClearY), kTouchColor));
  EXPECT_TRUE(Near(PixelAt(dir + "/shots/frame_000100.png", kClearX, kClearY), kBootColor));
  std::ifstream last(dir + "/shots/frame_000100.png");
  EXPECT_TRUE(last.good());
}

TEST(HeadlessClockTest, FrameTimeSetsTheClockStep) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  const std::string bundle = MakeBundle(dir);
  std::ofstream(dir + "/touches.txt") << "0 1 began 240 160\n1000 1 ended 240 160\n";
  // 80 ms a frame: frame 10 is at 800 ms (finger down), frame 15 at 1200 ms (lifted).
  ASSERT_EQ(RunCommand(kProgram + " --headless --frames 15 --frame-ms 80 --bundle " + bundle + " --documents " + dir +
                       "/docs --touches " + dir + "/touches.txt --screenshot-every 5 " + dir + "/shots"),
            0);
  EXPECT_TRUE(Near(PixelAt(dir + "/shots/frame_000010.png", kClearX, kClearY), kTouchColor));
  EXPECT_TRUE(Near(PixelAt(dir + "/shots/frame_000015.png", kClearX, kClearY), kBootColor));
}

INSTANTIATE_TEST_SUITE_P(BothVersions, HeadlessRunTest, ::testing::Values(2, 1));

TEST(ProgramOptionsTest, HelpAndBadOptions) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string kBundle = MakeBundle(temp.Path());
  EXPECT_EQ(RunCommand(kProgram + " --help"), 0);
  EXPECT_EQ(RunCommand(kProgram + " --frames"), 2);
  EXPECT_EQ(RunCommand(kProgram + " --gles 3 --headless"), 2);
  EXPECT_EQ(RunCommand(kProgram + " --headless --frames 5 --bundle " + kBundle + " --touches /nonexistent/touches"), 2);
}

TEST(ProgramOptionsTest, RelativeFoldersSurviveTheMoveIntoTheBundle) {
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  MakeBundle(dir);
  ASSERT_EQ(RunCommand("cd " + dir + " && " + kProgram +
                       " --headless --frames 10 --bundle bundle --documents docs --screenshot-every 10 shots"),
            0);
  EXPECT_TRUE(std::ifstream(dir + "/shots/frame_000010.png").good());
  EXPECT_TRUE(std::ifstream(dir + "/docs/savesettings").good());  // written at quit
}

TEST(WindowRunTest, DrawsAFrameInTheWindowUnderXvfb) {
  if (RunCommand("command -v xvfb-run") != 0) GTEST_SKIP() << "xvfb-run is not installed; the window path is not tested";
  const ss_test::ScopedTempDir temp("shell");
  const std::string& dir = temp.Path();
  const std::string kBundle = MakeBundle(dir);
  const std::string command = "env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 640x480x24' " +
                              kProgram + " --frames 20 --bundle " + kBundle + " --documents " + dir +
                              "/docs --screenshot-every 10 " + dir + "/shots";
  ASSERT_EQ(RunCommand(command), 0) << command;
  // Read back from the window itself, not from the game's surface.
  // The window shows the picture at twice the logical size.
  EXPECT_TRUE(Near(PixelAt(dir + "/shots/frame_000020.png", 2 * kClearX, 2 * kClearY), kBootColor));
}
}  // namespace
