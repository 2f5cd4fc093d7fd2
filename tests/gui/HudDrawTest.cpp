// The HUD drawn from the demo's layout and sprites through a real GLES 2.0 context, read back as
// pixels at both screen scales: the stick at rest and pushed, the buttons released and pressed,
// the swipe charge, the gauges full and in part, counters of several digits, the letterbox bars,
// the skip button, the slide of the whole HUD and the achievement popup while the HUD is hidden,
// and the reward panel sliding with the HUD, centred on its point.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/interface/input/VirtualStick.h"
#include "gui/HudFixture.h"

namespace hud_test {
namespace {

class HudDraw : public HudTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { Start(GetParam()); }
  int Brightness(int x, int y) const {
    const std::vector<int> c = At(x, y);
    return c[0] + c[1] + c[2];
  }
  // How many columns of the row from x0 to x1 hold a light pixel (text is white).
  int LitColumns(int x0, int x1, int y0, int y1) const {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (At(x, y)[0] > 150 && At(x, y)[1] > 150 && At(x, y)[2] > 150) {
          ++n;
          break;
        }
    return n;
  }
};

// Layout 27 of the demo: stick at (80, 240), swipe area at (360, 140), action button at
// (330, 282), row-15 button at (420, 282), gauges from (56, 8) and (56, 22), corner at (25, 25).
TEST_P(HudDraw, TheStickAtRestAndPushed) {
  if (!m_started) return;
  Steps(1);
  Draw();
  EXPECT_TRUE(Near(At(80, 240), 215, 225, 240)) << "the knob rests on the base's centre";
  EXPECT_FALSE(Near(At(110, 240), 215, 225, 240));
  Began(1, 80, 240);
  Steps(1);
  Moved(1, 110, 240);
  Steps(1);
  Draw();
  EXPECT_GT(At(110, 240)[0], 200) << "the knob follows the finger";
  EXPECT_LT(At(80, 240)[0], 200) << "and leaves the centre";
  EXPECT_GT(static_cast<VirtualStick*>(m_hud->GetControl(GamePlayUI::kStick))->GetMagnitude(), 50);
}

TEST_P(HudDraw, ButtonsReleasedPressedAndTheStickLeaning) {
  if (!m_started) return;
  Steps(1);
  Draw();
  // The action button's blue body beside its white icon, the row-15 button's green body.
  EXPECT_TRUE(Near(At(350, 282), 50, 70, 150, 30));
  EXPECT_TRUE(Near(At(330, 282), 255, 255, 255, 10));
  EXPECT_TRUE(Near(At(440, 282), 40, 140, 70, 30));
  const int released = Brightness(350, 282);
  Began(2, 330, 282);
  Steps(2);
  Draw();
  EXPECT_GT(Brightness(350, 282), released + 60) << "the glow lights the pressed button";
  Ended(2, 330, 282);
  Steps(30);
  Began(1, 80, 240);
  Steps(1);
  Moved(1, 110, 240);
  Steps(1);
  Draw();
  EXPECT_TRUE(Near(At(350, 282), 110, 50, 150, 30)) << "the violet look while the stick leans";
}

TEST_P(HudDraw, TheSwipeChargeGrowsWhileTheAreaIsHeld) {
  if (!m_started) return;
  Began(3, 360, 140);
  Steps(8);  // held from 250 ms on
  Draw();
  const int early = At(393, 140)[0];
  Steps(50);
  EXPECT_FLOAT_EQ(m_hud->GetSwipeChargePercent(), 100.0f);
  Draw();
  EXPECT_GT(At(393, 140)[0], early + 80) << "the orange ring is opaque from 2000 ms on";
  Ended(3, 360, 140);
  Steps(1);
  EXPECT_EQ(m_hud->GetSwipeChargePercent(), 0.0f);
  EXPECT_EQ(m_hud->GetChargeTime(), 0);
}

TEST_P(HudDraw, GaugesFullAndInPart) {
  if (!m_started) return;
  Steps(1);
  Draw();
  EXPECT_TRUE(Near(At(125, 12), 70, 240, 90, 40)) << "the gauge just filled shows its gain in green";
  Steps(30);
  Draw();
  // Fill rectangle 0 (no upgrades) from x 59.
  EXPECT_TRUE(Near(At(125, 12), 230, 45, 40, 40)) << "health full: red to its end";
  EXPECT_TRUE(Near(At(125, 26), 50, 95, 240, 40)) << "magic full: blue to its end";
  m_hero->m_health = 50.0f;
  m_hero->m_mana = 20.0f;
  Steps(1);
  Draw();
  EXPECT_TRUE(Near(At(70, 12), 230, 45, 40, 40));
  EXPECT_TRUE(Near(At(130, 12), 255, 235, 90, 20)) << "the part just lost shows in yellow";
  Steps(30);
  Draw();
  EXPECT_TRUE(Near(At(95, 12), 230, 45, 40, 40)) << "half: red to x 101";
  EXPECT_LT(At(120, 12)[0], 60) << "the rest is the dark backing";
  EXPECT_TRUE(Near(At(70, 26), 50, 95, 240, 40));
  EXPECT_LT(At(90, 26)[2], 60) << "a quarter of the magic";
}

TEST_P(HudDraw, CountersWithSeveralDigits) {
  if (!m_started) return;
  // The counter panel at (360, 8): "HITS" ends at its marker (x 422), the value starts there.
  m_hud->ShowCounterPanel(1000, 7);
  Steps(1);
  Draw();
  const int one = LitColumns(422, 470, 10, 30);
  EXPECT_GT(one, 2);
  EXPECT_GT(LitColumns(380, 422, 10, 30), 10) << "the label";
  m_hud->ShowCounterPanel(1000, 12345);
  Steps(1);
  Draw();
  EXPECT_GT(LitColumns(422, 470, 10, 30), one * 3) << "five digits";
  // The orb panel under the gauges at (56, 74): the orb and the hero's count.
  m_hero->SetOrbs(1234);
  m_hud->ShowOrbPanel(1000);
  Steps(1);
  Draw();
  EXPECT_TRUE(Near(At(70, 86), 80, 220, 255, 40)) << "the orb";
  EXPECT_GT(LitColumns(114, 160, 76, 96), 15) << "four digits and a separator";
  m_hud->ClearPanels();
  Draw();
  EXPECT_EQ(LitColumns(114, 160, 76, 96), 0);
}

TEST_P(HudDraw, LetterboxBarsOf37And57RowsAndTheSkipButton) {
  if (!m_started) return;
  const uint32_t grey = 0xFF808080u;
  m_hud->SetCinematicEnabled(true, true, false);
  Steps(1);
  Draw(grey);
  EXPECT_TRUE(RowBlack(0, 0, 240));
  EXPECT_TRUE(RowBlack(36, 0, 240));
  EXPECT_FALSE(RowBlack(37, 0, 240));
  EXPECT_FALSE(RowBlack(262, 0, 240));
  EXPECT_TRUE(RowBlack(263, 0, 240));
  EXPECT_TRUE(RowBlack(319, 0, 240));
  EXPECT_FALSE(Near(At(80, 240), 215, 225, 240)) << "the HUD is hidden";
  // The skip button (row 28, 80 x 26 about (430, 292)) and its text.
  EXPECT_TRUE(Near(At(393, 292), 45, 45, 45, 20));
  EXPECT_GT(LitColumns(400, 460, 284, 300), 8) << "SKIP";
  m_hud->SetCinematicEnabled(false, false, false);
  m_hud->SetCinematicEnabled(true, true, true);
  Steps(1);
  Draw(grey);
  EXPECT_TRUE(RowBlack(292, 380, 470)) << "an unskippable cinematic has no skip button";
}

TEST_P(HudDraw, TheHudSlidesOutAndTheAchievementPopupShowsWhileHidden) {
  if (!m_started) return;
  m_hud->SetCinematicEnabled(true, false, false);
  Steps(13);  // 520 ms into the slide: half a screen width times 0.52 to each side
  Draw();
  const int e = 240 * 13 * 40 / 1000;
  EXPECT_TRUE(Near(At(330 + e, 282), 255, 255, 255, 10)) << "the action button moves right";
  EXPECT_TRUE(Near(At(350 + e, 282), 50, 70, 150, 30));
  EXPECT_FALSE(Near(At(330, 282), 255, 255, 255, 10));
  EXPECT_FALSE(Near(At(80, 240), 215, 225, 240)) << "the stick moved left";
  m_hud->Hide(true);
  m_hud->PushAchievement(0);
  Steps(20);
  Draw();
  EXPECT_GT(LitColumns(8, 228, 265, 285), 20) << "the popup's title draws even with the HUD hidden";
}

TEST_P(HudDraw, TheRewardPanelSlidesWithTheHudAndCentresItsLines) {
  if (!m_started) return;
  m_hud->SetCinematicEnabled(true, false, false);
  Steps(3);  // 120 ms into the slide
  const int e = static_cast<int>(240.0f * m_hud->GetSlideFraction());
  ASSERT_GT(e, 20);
  Draw();
  const std::vector<uint8_t> without = m_picture;
  GamePlayUI::RewardRecord reward;
  reward.textId = 1;      // "Play" in the demo's texts
  reward.amounts[0] = 3;  // "3 orbs" and the orb icon
  m_hud->ShowRewardPanel(1000, reward);
  Draw();
  // The columns where the panel changed the picture in a band of rows: white text only, or any.
  auto span = [&](int y0, int y1, bool whiteOnly) {
    int first = -1, last = -1;
    for (int x = 0; x < 480; ++x)
      for (int y = y0; y <= y1; ++y) {
        const int px = x * m_scale + m_scale / 2, py = y * m_scale + m_scale / 2;
        const size_t i = (static_cast<size_t>(py) * 480 * m_scale + static_cast<size_t>(px)) * 4;
        const bool changed = m_picture[i] != without[i] || m_picture[i + 1] != without[i + 1] ||
                             m_picture[i + 2] != without[i + 2];
        const bool white = m_picture[i] > 150 && m_picture[i + 1] > 150 && m_picture[i + 2] > 150;
        if (changed && (!whiteOnly || white)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
    return std::pair<int, int>(first, last);
  };
  // The plate (64 x 40 at 90 percent) centred on (420 + e, 145): its lower rows, below the amounts.
  const auto plate = span(156, 160, false);
  ASSERT_GE(plate.first, 0);
  EXPECT_NEAR((plate.first + plate.second) / 2.0, 420 + e, 2.0);
  EXPECT_NEAR(plate.second - plate.first + 1, 58, 3);
  // The title centred on (400 + e, 118).
  const auto title = span(110, 126, true);
  ASSERT_GE(title.first, 0);
  EXPECT_NEAR((title.first + title.second) / 2.0, 400 + e, 3.0);
  // The amount row, centred as a whole on 400 + e: the text, then its icon 15 pixels on.
  const auto amount = span(135, 147, true);
  ASSERT_GE(amount.first, 0);
  const int iconX = amount.second + 15;
  const int rowWidth = iconX + 15 - amount.first;
  EXPECT_NEAR(amount.first + rowWidth / 2.0, 400 + e, 3.0);
  const std::vector<int> icon = At(iconX, 141);
  EXPECT_GT(icon[2], 120) << "the orb icon's blue";
  EXPECT_GT(icon[2], icon[0] + 40);
}

INSTANTIATE_TEST_SUITE_P(Scales, HudDraw, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

}  // namespace
}  // namespace hud_test
