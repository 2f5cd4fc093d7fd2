// The achievement popup on the real 2D layer: its image bank comes from the "achievements" pack
// when it starts and goes at its end, and it draws the medal right-aligned in row 22 of the HUD
// layout and the achievement's title in row 23, slid in from the left edge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/application/AchievementPopup.h"
#include "game/application/GameApp.h"
#include "game/interface/menus/GuiManager.h"
#include "gui/GuiFixtures.h"
#include "host/Paths.h"
#include "sprites/SpriteFixture.h"
#include "support/TempDir.h"
#include "tools/bake/writers/AchievementIcons.h"
#include "tools/bake/writers/FontWriter.h"
#include "tools/bake/writers/GuiLayoutWriter.h"
#include "tools/bake/writers/SpriteWriter.h"
#include "tools/bake/writers/TextTableWriter.h"

namespace {

using sprites_test::kBlack;

// Row 22: the box (8, 250) 220 x 50; row 23: the title, left-aligned and centred vertically.
std::string HudLayout() {
  bake::GuiLayoutWriter layout;
  for (int i = 0; i < 22; ++i) layout.Row(0, 0, 0, {});
  layout.TextRow(8, 250, 220, 50, 0, 0, 4, -1);
  layout.TextRow(16, 250, 150, 50, 1, 0, 4, 138);
  return layout.Build();
}

class AchievementPopupDrawTest : public sprites_test::SpriteGLTest {
 protected:
  void SetUp() override {
    SpriteGLTest::SetUp();
    if (!m_surface) return;
    m_dir = ss_test::TempDir("popup");
    m_oldBundle = host::BundleDir();
    host::SetBundleDir(m_dir);
    std::string error;
    const std::string medals = bake::BuildAchievementsPack(&error);
    ASSERT_FALSE(medals.empty()) << error;
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/achievements", medals));
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/gui", bake::BuildGuiPack({{GetHudLayoutIndex(), HudLayout()}})));
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/fonts", gui_test::BlockFontsPack()));
    bake::TextTableWriter texts;
    ASSERT_TRUE(texts.Set(0, 138 + 2 * 3, "WWWWWWWW"));
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/texts", texts.BuildPack()));

    m_app = new GameApp;
    m_app->CreateAchievementImages();
    m_app->CreateTextResources();
    m_app->SetLanguage(0);
    ASSERT_GT(GuiManager::GetInstance()->LoadLayouts(), 0);
  }
  void TearDown() override {
    if (m_surface) {
      m_popup.Clear();
      GuiManager::DestroyInstance();
      delete m_app;
      host::SetBundleDir(m_oldBundle);
    }
    SpriteGLTest::TearDown();
  }
  // True when any pixel of the landscape rectangle differs from black.
  bool Lit(int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (At(x, y) != kBlack) return true;
    return false;
  }
  Sprite* Bank(int index) const { return m_app->GetAchievementImages()[2 * index + 2]; }
  // Pixels of the 32 x 32 square from (x0, y0) that differ from achievement index's own icon (as
  // the bake draws it, over black).
  int OffIcon(int index, int x0, int y0) const {
    const std::string icon = bake::DrawAchievementIcon(bake::DemoAchievementIcon(index));
    int off = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint8_t* px = reinterpret_cast<const uint8_t*>(&icon[static_cast<size_t>(y * 32 + x) * 4]);
        const sprites_test::Rgb drawn = At(x0 + x, y0 + y);
        for (int k = 0; k < 3; ++k) {
          if (std::abs(drawn[static_cast<size_t>(k)] - px[k] * px[3] / 255) > 12) {
            ++off;
            break;
          }
        }
      }
    return off;
  }

  std::string m_dir, m_oldBundle;
  GameApp* m_app = nullptr;
  AchievementPopup m_popup;
};

TEST_F(AchievementPopupDrawTest, LoadsItsBankDrawsImageAndTitleAndFreesTheBank) {
  m_popup.Push(3);
  m_popup.Update(40);  // starts: the bank is loaded, no time passes
  ASSERT_EQ(m_popup.GetState(), AchievementPopup::kSlidingIn);
  ASSERT_NE(Bank(3), nullptr);
  EXPECT_EQ(m_popup.GetImageBank(), Bank(3));
  EXPECT_EQ(Bank(4), nullptr) << "only the shown achievement's bank is loaded";

  // Holding: the box is at rest. The 32 x 32 medal ends at the box's right edge (8 + 220) and
  // starts 32 below its top; the title sits in the left part of row 23.
  m_popup.Update(500);
  ASSERT_EQ(m_popup.GetState(), AchievementPopup::kHolding);
  Frame([&] { m_popup.Draw(0, 0); });
  EXPECT_TRUE(Lit(228 - 32, 282, 228, 314)) << "the medal";
  EXPECT_FALSE(Lit(228, 282, 260, 314)) << "nothing right of the box";
  EXPECT_TRUE(Lit(16, 250, 120, 300)) << "the title";
  EXPECT_EQ(OffIcon(3, 228 - 32, 282), 0) << "achievement 3's own icon";
  EXPECT_GT(OffIcon(5, 228 - 32, 282), 100) << "not another's";

  // Half-way in, everything is shifted left by half the box's right edge.
  AchievementPopup sliding;
  sliding.Push(3);
  sliding.Update(40);
  sliding.Update(250);
  ASSERT_EQ(sliding.GetSlideOffset(0, 228), -114);
  Frame([&] { sliding.Draw(0, 0); });
  EXPECT_TRUE(Lit(228 - 114 - 32, 282, 228 - 114, 314)) << "the medal, slid";
  EXPECT_FALSE(Lit(228 - 114, 282, 228, 314));
  sliding.Clear();
  EXPECT_EQ(Bank(3), nullptr) << "clearing a showing popup frees its bank";

  // The popup above still shows; its end frees the bank (reloaded for it first).
  m_popup.Update(40);
  m_popup.Push(5);
  m_popup.Update(1000);
  m_popup.Update(500);
  EXPECT_EQ(m_popup.GetState(), AchievementPopup::kIdle);
  EXPECT_EQ(m_popup.GetImageBank(), nullptr);
  Frame([&] { m_popup.Draw(0, 0); });
  EXPECT_FALSE(Lit(0, 240, 480, 320)) << "idle draws nothing";
  m_popup.Update(40);
  EXPECT_EQ(m_popup.GetCurrent(), 5);
  EXPECT_NE(Bank(5), nullptr);
  m_popup.Update(500);
  Frame([&] { m_popup.Draw(0, 0); });
  EXPECT_EQ(OffIcon(5, 228 - 32, 282), 0) << "achievement 5's own icon";
}

TEST_F(AchievementPopupDrawTest, IndexOutsideTheImageTableShowsOnlyTheTimeline) {
  m_popup.Push(200);
  m_popup.Update(40);
  EXPECT_EQ(m_popup.GetState(), AchievementPopup::kSlidingIn);
  EXPECT_EQ(m_popup.GetImageBank(), nullptr);
  Frame([&] { m_popup.Draw(0, 0); });
  EXPECT_FALSE(Lit(0, 240, 480, 320));
  m_popup.Update(2000);
  m_popup.Update(2000);
  m_popup.Update(2000);
  EXPECT_FALSE(m_popup.IsBusy());
}

}  // namespace
