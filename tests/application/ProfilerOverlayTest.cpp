// The debug menu's option switches and the profiler overlay without a render driver: the start
// state the constructor leaves, lines cut to fit, the timing page's shown values, and the
// slow-frame capture's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/application/DebugMenu.h"
#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/ProfilerOverlay.h"
#include "game/application/ProfilerTimings.h"
#include "game/application/StateManager.h"
#include "game/characters/AISwitch.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/InputState.h"
#include "game/level/TrailPool.h"
#include "game/sound/SoundMgr.h"

namespace {

class ProfilerOverlayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ProfilerOverlay::ResetTimings();
    for (ProfilerSlotTimes& s : GetProfilerTimings().slots) s.max = 0;
    StateManager::DestroyAll();
    GamePlayUI::DestroyInstance();
    TrailPool::Destroy();
    SoundMgr::DestroyInstance();
    g_firstStep = 0;
    g_instantFrameRate = 0;
    g_referenceFrameRate = 12;
  }
  // A level in play: the gameplay-profiling flag is set.
  void PlayLevel() {
    StateManager::SetNextState(new GameplayState(1, false, false));
    StateManager::Update(40);
    // Only the playing sub-state's update raises the flag; this level is still loading.
    EXPECT_FALSE(StateManager::IsGameplayProfiling());
    StateManager::SetGameplayProfiling(true);
  }
  InputState m_input;
};

TEST_F(ProfilerOverlayTest, TheConstructorLeavesEveryTargetAsItWasWithItsStatus) {
  const bool ai = IsAIEnabled();
  const uint8_t particles = g_debugParticles;
  DebugMenu menu(&m_input);
  EXPECT_EQ(IsAIEnabled(), ai);
  EXPECT_EQ(g_debugParticles, particles);
  EXPECT_TRUE(GamePlayUI::GetInstance()->IsVisible());
  EXPECT_TRUE(TrailPool::Get()->IsEnabled());
  EXPECT_EQ(menu.GetPressedLine(), -1);
  EXPECT_FALSE(menu.IsOpen());
  for (int i : {0, 7, 11, 12, 29}) EXPECT_STREQ(DebugMenu::GetOptionStatus(i), "") << i;
  EXPECT_STREQ(DebugMenu::GetOptionStatus(8), "On");    // trails enabled
  EXPECT_STREQ(DebugMenu::GetOptionStatus(10), "Off");  // collisions are on
  EXPECT_STREQ(DebugMenu::GetOptionStatus(15), "On");   // the HUD shows
  EXPECT_STREQ(DebugMenu::GetOptionStatus(30), "On");

  // The HUD option hides with the lock and shows with force.
  DebugMenu::ToggleOption(15, false);
  EXPECT_FALSE(GamePlayUI::GetInstance()->IsVisible());
  GamePlayUI::GetInstance()->Show(false);
  EXPECT_FALSE(GamePlayUI::GetInstance()->IsVisible());
  DebugMenu::ToggleOption(15, false);
  EXPECT_TRUE(GamePlayUI::GetInstance()->IsVisible());
  // Sound: disabled and enabled again.
  const bool sound = SoundMgr::GetInstance()->IsEnabled();
  DebugMenu::ToggleOption(27, false);
  EXPECT_NE(SoundMgr::GetInstance()->IsEnabled(), sound);
  DebugMenu::ToggleOption(27, false);
  EXPECT_EQ(SoundMgr::GetInstance()->IsEnabled(), sound);
}

TEST_F(ProfilerOverlayTest, EveryLineIsCutToFitItsHundredBytes) {
  DebugMenu menu(&m_input);
  const std::string longer(250, 'x');
  menu.SetLine(3, longer.c_str());
  EXPECT_EQ(std::strlen(menu.GetLine(3)), 99u);
  menu.SetLine(60, "outside");
  menu.SetLine(-1, "outside");
  EXPECT_STREQ(menu.GetLine(60), "");

  // The timing page with the largest values: every line stays within its buffer.
  for (ProfilerSlotTimes& s : GetProfilerTimings().slots) s.last = s.max = -2000000000;
  menu.m_open = 1;
  menu.m_page = 6;
  ProfilerOverlay::BuildLines(&menu);
  EXPECT_EQ(menu.GetLineCount(), 21);
  for (int i = 0; i < menu.GetLineCount(); ++i) EXPECT_LE(std::strlen(menu.GetLine(i)), 99u) << i;
  EXPECT_EQ(std::strncmp(menu.GetLine(2), "SoundMgr--2000000000(-2000000000) SoundDataMgr-", 47), 0) << menu.GetLine(2);
}

TEST_F(ProfilerOverlayTest, TheSlowFrameCaptureKeepsTheSlowestMeasuredFrame) {
  ProfilerTimings& t = GetProfilerTimings();
  g_firstStep = 0;  // the level's step is not measured here
  PlayLevel();
  g_firstStep = 1;
  g_instantFrameRate = 10;
  // The first qualifying frame is taken even with all timings 0.
  ProfilerOverlay::CaptureSlowFrame();
  EXPECT_EQ(t.peakFrameRate, 10);
  EXPECT_EQ(t.peakSum, 0);
  t.slots[kProfScript].last = 5;
  t.slots[kProfRenderScene].last = 7;
  g_instantFrameRate = 8;
  ProfilerOverlay::CaptureSlowFrame();
  EXPECT_EQ(t.peakSum, 12);
  EXPECT_EQ(t.slots[kProfScript].snapshot, 5);
  // A smaller sum leaves it; an equal one replaces it; a fast frame is no candidate.
  t.slots[kProfScript].last = 1;
  ProfilerOverlay::CaptureSlowFrame();
  EXPECT_EQ(t.slots[kProfScript].snapshot, 5);
  t.slots[kProfScript].last = 4;
  t.slots[kProfRenderScene].last = 8;
  g_instantFrameRate = 6;
  ProfilerOverlay::CaptureSlowFrame();
  EXPECT_EQ(t.peakFrameRate, 6);
  EXPECT_EQ(t.slots[kProfScript].snapshot, 4);
  t.slots[kProfScript].last = 50;
  g_instantFrameRate = 13;
  ProfilerOverlay::CaptureSlowFrame();
  EXPECT_EQ(t.peakSum, 12);
  g_firstStep = 0;
  g_instantFrameRate = 5;
  ProfilerOverlay::CaptureSlowFrame();
  EXPECT_EQ(t.peakSum, 12);

  // With a peak the page shows the snapshot under the "FrameMaxTime" titles.
  DebugMenu menu(&m_input);
  menu.m_open = 1;
  menu.m_page = 6;
  ProfilerOverlay::BuildLines(&menu);
  EXPECT_STREQ(menu.GetLine(1), "Update Time! format: FrameMaxTime(MaxTime) unit (ms)");
  EXPECT_NE(std::strstr(menu.GetLine(7), "Script-4("), nullptr) << menu.GetLine(7);
  EXPECT_STREQ(menu.GetLine(16), "AllTime >>> 12 |  at that time fps >> 6");
  // After the reset the current values show again.
  ProfilerOverlay::ResetTimings();
  ProfilerOverlay::BuildLines(&menu);
  EXPECT_STREQ(menu.GetLine(10), "Render Time! format: CurrentTime(MaxTime) unit (ms)");
}

TEST_F(ProfilerOverlayTest, PagesAndTheDeviceName) {
  EXPECT_STREQ(ProfilerOverlay::DeviceName(1), "2G");
  EXPECT_STREQ(ProfilerOverlay::DeviceName(2), "3G");
  EXPECT_STREQ(ProfilerOverlay::DeviceName(4), "3GS");
  DebugMenu menu(&m_input);
  ProfilerOverlay::BuildLines(&menu);  // closed: nothing
  EXPECT_FALSE(menu.IsShown());
  menu.m_open = 1;
  menu.m_page = 5;  // no checkpoints: line 0 alone
  ProfilerOverlay::BuildLines(&menu);
  EXPECT_EQ(menu.GetLineCount(), 1);
  EXPECT_TRUE(menu.IsShown());
  menu.m_page = 4;
  ProfilerOverlay::BuildLines(&menu);
  EXPECT_EQ(menu.GetLineCount(), 33);
  menu.m_page = 1;
  ProfilerOverlay::BuildLines(&menu);
  EXPECT_EQ(menu.GetLineCount(), 1);
}

}  // namespace
