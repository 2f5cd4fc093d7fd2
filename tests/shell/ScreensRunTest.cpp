// The further screens end to end on both OpenGL ES versions, played headless from the demo's touch
// scripts: the weapon screen from level 1's pause menu, its set's model drawn and turning in the
// screen's own camera pass (read back from the screenshots), and the credits reached from the main
// menu's extras.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "support/DemoBundle.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";
const std::string kTouches = std::string(SS_SOURCE_DIR) + "/assets/demo/touches/";


struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool Load(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
    return host::ReadPng(dir + name, &width, &height, &rgba);
  }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  bool IsGold(int x, int y) const { return At(x, y)[0] > 200 && At(x, y)[1] > 150 && At(x, y)[2] < 140; }
  // Pixels of the box brighter than near black.
  int Lit(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y)[0] + At(x, y)[1] + At(x, y)[2] > 60;
    return n;
  }
};

// Pixels of the box that differ between two pictures.
int Changed(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int k = 0; k < 3; ++k)
        if (std::abs(a.At(x, y)[k] - b.At(x, y)[k]) > 24) {
          ++n;
          break;
        }
  return n;
}

class ScreensRunTest : public ::testing::TestWithParam<int> {
 protected:
  std::string Command(const std::string& dir, const std::string& touches, int frames, bool level1) const {
    return "env LANGUAGE=en " + kProgram + " --headless" + (level1 ? " --level 1" : "") + " --frames " +
           std::to_string(frames) + " --gles " + std::to_string(GetParam()) + " --bundle " + ss_test::DemoBundle() +
           " --documents " + dir + "/docs --screenshot-every 5 " + dir + "/shots --touches " + kTouches + touches;
  }
};

TEST_P(ScreensRunTest, TheWeaponScreenTurnsTheSetsModelInItsOwnCamera) {
  const ss_test::ScopedTempDir temp("screensrun");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const std::string command = Command(dir, "weapon-screen.txt", 580, true);
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  // 18.8 s and 19.2 s: set 0 shown; 20.8 s and 21.2 s: set 1 after the previous-set arrow.
  Picture first, later, axe, axeLater;
  ASSERT_TRUE(first.Load(dir + "/shots", 470));
  ASSERT_TRUE(later.Load(dir + "/shots", 480));
  ASSERT_TRUE(axe.Load(dir + "/shots", 520));
  ASSERT_TRUE(axeLater.Load(dir + "/shots", 530));
  EXPECT_TRUE(first.IsGold(183, 150)) << "the ring's rim: the weapon screen is up";
  EXPECT_TRUE(axe.IsGold(183, 150));
  // The model stands at its point, right of the screen's middle level with the eye (the camera
  // sees it 4.2 units ahead, 1.75 to the right: about x 400); nothing else is drawn there, the
  // level is not drawn under the screen.
  const int x0 = 365, y0 = 120, x1 = 435, y1 = 200;
  EXPECT_GT(axe.Lit(x0, y0, x1, y1), 1500) << "the second set's model";
  EXPECT_GT(Changed(axe, axeLater, x0, y0, x1, y1), 100) << "it turns";
  EXPECT_GT(Changed(first, axe, x0, y0, x1, y1), 500) << "each set shows its own model";
  EXPECT_GT(Changed(first, later, x0, y0, x1, y1), 50) << "the first set's model turns too";
  EXPECT_LT(axe.Lit(290, 130, 355, 180), 50) << "nothing of it left of its point's neighbourhood";
  // Back on the pause menu the level is drawn again behind the panel.
  Picture pause;
  ASSERT_TRUE(pause.Load(dir + "/shots", 580));
  EXPECT_TRUE(pause.IsGold(91, 150)) << "the pause menu's panel";
}

TEST_P(ScreensRunTest, TheCreditsOpenFromTheExtrasAndScroll) {
  const ss_test::ScopedTempDir temp("screensrun");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const std::string command = Command(dir, "credits.txt", 420, false);
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  Picture a, b;
  ASSERT_TRUE(a.Load(dir + "/shots", 400));
  ASSERT_TRUE(b.Load(dir + "/shots", 420));
  EXPECT_TRUE(a.IsGold(121, 20)) << "the title plate's rim";
  // The lines move up through the box between the two pictures.
  EXPECT_GT(a.Lit(60, 50, 420, 312), 200) << "credit lines in the box";
  EXPECT_GT(Changed(a, b, 60, 50, 420, 312), 100) << "they scroll";
}

INSTANTIATE_TEST_SUITE_P(BothVersions, ScreensRunTest, ::testing::Values(2, 1));

}  // namespace
