// The HUD's cinematic mode: the slide out, the letterbox bars coming in and going, the slide back
// and the times the switch returns; a quick-time prompt that ends takes the HUD out of it.
#include <gtest/gtest.h>

#include "game/characters/MiniGame.h"
#include "game/interface/hud/GamePlayUI.h"

namespace gui_test {
namespace {

// Steps the HUD through its cinematic states with 40 ms updates and checks the state, the
// visibility and the time each switch reports. Going in passes from slide out to bars in to on;
// going out passes from bars out to slide in to off. The HUD and the prompt are shared instances,
// so TearDown destroys both and each test starts from a fresh HUD.
class CinematicMode : public ::testing::Test {
 protected:
  void TearDown() override {
    MiniGame::Destroy();
    GamePlayUI::DestroyInstance();
  }
  // Steps of 40 ms for that long.
  void Run(int32_t ms) {
    // Rounds up to whole steps: 1000 ms is exactly 25 updates, while 50 ms would be two, or 80 ms.
    for (int32_t t = 0; t < ms; t += 40) m_hud->Update(40);
  }
  GamePlayUI* m_hud = GamePlayUI::GetInstance();
};

TEST_F(CinematicMode, SwitchedOnAndOffOverTwoSecondsEach) {
  // The 2000 ms are 1000 for the slide and 1000 for the bars; the HUD still counts as visible
  // while it slides.
  EXPECT_EQ(m_hud->SetCinematicEnabled(true, false, true), 2000);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicSlideOut);
  EXPECT_TRUE(m_hud->IsUnskippable());
  EXPECT_TRUE(m_hud->IsVisible());
  Run(1000);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicBarsIn);
  EXPECT_FALSE(m_hud->IsVisible()) << "slid out after 1000 ms";
  Run(1000);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOn);

  EXPECT_EQ(m_hud->SetCinematicEnabled(false, false, false), 2000);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicBarsOut);
  Run(1000);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicSlideIn);
  EXPECT_TRUE(m_hud->IsVisible());
  m_hud->Update(40);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOff) << "back in the next update";
}

TEST_F(CinematicMode, InstantSwitchesAndALockedHideHoldOver) {
  EXPECT_EQ(m_hud->SetCinematicEnabled(true, true, false), 0);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOn);
  EXPECT_FALSE(m_hud->IsVisible());
  m_hud->Hide(true);
  // An instant switch off skips the bars but still slides in, hence 1000 and not 0.
  EXPECT_EQ(m_hud->SetCinematicEnabled(false, true, false), 1000);
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicSlideIn);
  EXPECT_FALSE(m_hud->IsVisible()) << "hidden with the lock";
  m_hud->EndSlide();
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOff);
}

TEST_F(CinematicMode, AFinishedPromptLeavesCinematicModeAtOnce) {
  MiniGame* prompt = MiniGame::Get();
  prompt->Init(nullptr, nullptr, nullptr);
  prompt->Start(2, 1, 0.0f, 0, nullptr, 0);
  m_hud->SetCinematicEnabled(true, true, false);
  prompt->Finish();
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicSlideIn);
  prompt->Start(2, 1, 0.0f, 0, nullptr, 0);
  // Ending the slide brings the state to off first; otherwise the second Finish would meet a HUD
  // still sliding in, and the check for off would fail.
  m_hud->EndSlide();
  prompt->Finish();
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOff) << "a playing HUD is left alone";
}

}  // namespace
}  // namespace gui_test
