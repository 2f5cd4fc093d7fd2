// The demo's loading screens: the loading bar, drawn by the loading stages at (0, 0) with its fill
// rectangle's corner there and its fill cut to that rectangle, shows whole inside the screen.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/interface/sprites/SpriteData.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

class DemoLoadingScreenTest : public DemoLevelTest {};

TEST_F(DemoLoadingScreenTest, TheLoadingBarShowsWholeInsideTheScreen) {
  Sprite* banks[GameApp::kSpriteBankCount] = {};
  std::vector<std::unique_ptr<Sprite>> owned;
  ASSERT_TRUE(LoadBankData({50}, banks, &owned));
  const Sprite& bank = *banks[50];
  // The frames the gameplay state's loading bar draws: background 138, fill 139.
  int32_t rx = 0, ry = 0, rw = 0, rh = 0;
  ASSERT_TRUE(bank.GetFrameRect(139, 0, &rx, &ry, &rw, &rh));
  SpriteBounds background, fill;
  ASSERT_TRUE(bank.GetFrameBounds(138, &background));
  ASSERT_TRUE(bank.GetFrameBounds(139, &fill));
  // Both frames are drawn at the bar's position (0, 0) minus the fill rectangle's corner; the fill
  // is cut to (0, 0, rw, rh) when full.
  auto inside = [](const SpriteBounds& b, int32_t dx, int32_t dy, int32_t w, int32_t h) {
    return b.left + dx >= 0 && b.top + dy >= 0 && b.right + dx <= w && b.bottom + dy <= h && b.right > b.left;
  };
  EXPECT_TRUE(inside(background, -rx, -ry, 480, 320)) << "the background leaves the screen";
  EXPECT_TRUE(inside(fill, -rx, -ry, rw, rh)) << "a full bar's fill is cut";
}

}  // namespace
}  // namespace gameplay_test
