// Demo level 1 played through the HUD by the touch script assets/demo/touches/hud-level1.txt, on
// both OpenGL ES versions: the run ends cleanly and its three screenshots show the HUD (the
// gauges, the weapon-set panel, the buttons and the stick) over the level.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/Surface.h"
#include "support/DemoBundle.h"
#include "support/TempDir.h"

namespace {

const std::string kProgram = std::string(SS_BINARY_DIR) + "/stormspear";
const std::string kScript = std::string(SS_SOURCE_DIR) + "/assets/demo/touches/hud-level1.txt";

class HudTouchScriptTest : public ::testing::TestWithParam<int> {};

TEST_P(HudTouchScriptTest, PlaysLevelOneThroughTheHud) {
  const ss_test::ScopedTempDir temp("hud_script");
  const std::string& dir = temp.Path();
  ASSERT_FALSE(ss_test::DemoBundle().empty());
  const std::string command = "env LANGUAGE=en " + kProgram + " --headless --level 1 --frames 600 --gles " +
                              std::to_string(GetParam()) + " --bundle " + ss_test::DemoBundle() + " --documents " +
                              dir + "/docs --touches " + kScript + " --screenshot-every 150 " + dir +
                              "/shots > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  for (int frame : {300, 450, 600}) {
    char name[64];
    std::snprintf(name, sizeof name, "/shots/frame_%06d.png", frame);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(host::ReadPng(dir + name, &w, &h, &rgba)) << name;
    ASSERT_EQ(w, 480);
    const auto at = [&](int x, int y) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      return std::vector<int>{p[0], p[1], p[2]};
    };
    // The gauges' gold rim, the row-15 button's green body, the weapon-set panel's gold rim.
    const std::vector<int> rim = at(100, 8), button = at(440, 282), panel = at(90, 40);
    EXPECT_TRUE(rim[0] > 200 && rim[1] > 150 && rim[2] < 140) << name << " gauge rim";
    EXPECT_TRUE(button[1] > button[0] + 40 && button[1] > button[2] + 20) << name << " row-15 button";
    EXPECT_TRUE(panel[0] > 200 && panel[1] > 150 && panel[2] < 140) << name << " weapon-set panel";
    // The action button: blue at rest, violet while the stick leans; never the level's colours.
    const std::vector<int> action = at(350, 282);
    EXPECT_GT(action[2], action[1] + 40) << name << " action button";
  }
}

INSTANTIATE_TEST_SUITE_P(BothVersions, HudTouchScriptTest, ::testing::Values(2, 1));

}  // namespace
