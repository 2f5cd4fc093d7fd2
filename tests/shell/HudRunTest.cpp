// Demo level 1 played through the HUD by the real program on both OpenGL ES versions, headless,
// from assets/demo/touches/hud-level1.txt: the stick's knob follows the finger, the block button
// lights while it is held, and the swipe area glows while a held finger charges a special attack.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/DemoBundle.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {
const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";
const std::string kTouches = std::string(SS_SOURCE_DIR) + "/assets/demo/touches/hud-level1.txt";

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class HudRunTest : public ::testing::TestWithParam<int> {
 protected:
  Rgb At(int frame, int x, int y) const {
    const uint32_t rgb = ss_test::PixelAt(ss_test::ShotPath(m_shots, frame), x, y);
    if (rgb == 0xFFFFFFFFu) return {-1, -1, -1};
    return {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
  }
  static bool Bright(const Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }
  std::string m_shots;
};

TEST_P(HudRunTest, TheControlsAnswerTheFingers) {
  const ss_test::ScopedTempDir temp("hudrun");
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  m_shots = temp.Path() + "/shots";
  const std::string command = "env LANGUAGE=en " + kProgram + " --headless --level 1 --frames 680 --gles " +
                              std::to_string(GetParam()) + " --bundle " + ss_test::DemoBundle() + " --documents " +
                              temp.Path() + "/docs --touches " + kTouches + " --screenshot-every 10 " + m_shots;
  ASSERT_EQ(ss_test::RunQuiet(command), 0) << command;
  // 15.6 s: the knob rests in the stick's middle; 16.8 s: it follows the finger down and right.
  EXPECT_TRUE(Bright(At(390, 80, 240)));
  EXPECT_FALSE(Bright(At(390, 105, 265)));
  EXPECT_TRUE(Bright(At(420, 105, 265)));
  EXPECT_FALSE(Bright(At(420, 80, 240)));
  // The block button, held from 22 s to 23 s, is drawn pressed (a lighter green).
  const Rgb released = At(540, 410, 282), held = At(560, 410, 282);
  EXPECT_GT(held.g, released.g + 40);
  EXPECT_GT(held.r, released.r + 40);
  // A finger held on the swipe area from 25 s: its charge glows under it.
  EXPECT_FALSE(Bright(At(610, 360, 140)));
  EXPECT_TRUE(Bright(At(660, 360, 140)));
  // The gauge in the top left is drawn (its left end, whatever the grunts took): the hero's
  // health in green, or, while he is in a fight, his combat target's in red.
  const Rgb gauge = At(660, 60, 9);
  const bool heroHealth = gauge.g > 150 && gauge.r < 120, targetHealth = gauge.r > 200 && gauge.g < 120;
  EXPECT_TRUE(heroHealth || targetHealth) << gauge.r << " " << gauge.g << " " << gauge.b;
}

INSTANTIATE_TEST_SUITE_P(BothVersions, HudRunTest, ::testing::Values(2, 1));

}  // namespace
