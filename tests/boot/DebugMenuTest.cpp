// The debug menu driven through the application's touch entry points after a real boot: it
// opens on a held touch of the top-right strip only while cheat flag 9 is set, turns its pages,
// toggles options on page 4, respawns at a checkpoint on page 5, moves the reference frame rate
// and resets the timings on page 6, and closes past the last page.
#include <cstring>
#include <memory>
#include <vector>

#include "BootFixture.h"
#include "game/application/DebugMenu.h"
#include "game/application/ProfilerOverlay.h"
#include "game/application/ProfilerTimings.h"
#include "game/level/Checkpoint.h"
#include "game/script/ScriptHost.h"
#include "saves/LevelRecords.h"

namespace {

class DebugMenuTest : public boot_test::BootTest {
 protected:
  void Boot() {
    Start(2, "en");
    if (!m_surface) return;
    StepUntilPending(200);
    m_menu = m_app->GetDebugMenu();
    ASSERT_NE(m_menu, nullptr);
  }
  void TearDown() override {
    CheatState::DestroyInstance();
    Checkpoint::ClearList();
    Checkpoint::ClearPendingRespawn();
    m_checkpoints.clear();
    BootTest::TearDown();
  }
  void Press(int x, int y) {
    m_app->OnTouchBegan(7, x, y);
    Step();
  }
  void Release(int x, int y) {
    m_app->OnTouchEnded(7, x, y);
    Step();
  }
  // A tap on the strip: lifted at once, the page turns two steps later.
  void TurnPage() {
    Press(400, 10);
    Release(400, 10);
    Step();
  }
  void TapRow(int row, int x = 100) {
    Press(x, 20 + 10 * row);
    Release(x, 20 + 10 * row);
  }
  // The overlay's text of this frame.
  void Render() { ProfilerOverlay::BuildLines(m_menu); }

  DebugMenu* m_menu = nullptr;
  ScriptHost m_host;
  std::unique_ptr<LevelDataFile> m_file;
  std::vector<std::unique_ptr<Checkpoint>> m_checkpoints;
};

TEST_F(DebugMenuTest, OpensOnlyWithTheCheatFlagAfterAHoldOfThreeSteps) {
  Boot();
  if (!m_surface) return;
  m_app->OnTouchBegan(7, 400, 10);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_FALSE(m_menu->IsOpen());
  EXPECT_EQ(m_menu->GetHoldTimer(), 0);
  Release(400, 10);

  CheatState::GetInstance()->SetFlag(CheatState::kDebugMenuFlag, 1);
  Press(400, 10);
  EXPECT_EQ(m_menu->GetHoldTimer(), 400);
  Step();
  EXPECT_FALSE(m_menu->IsOpen());
  Step();
  EXPECT_TRUE(m_menu->IsOpen());
  EXPECT_EQ(m_menu->GetPage(), 0);
  EXPECT_EQ(m_menu->GetLineCount(), 1);
  EXPECT_TRUE(m_app->m_fpsAveraging);
  Release(400, 10);

  // Closed again, a touch that ends inside the strip early stops the timer.
  for (int page = 1; page <= 7; ++page) TurnPage();
  EXPECT_FALSE(m_menu->IsOpen());
  EXPECT_EQ(m_menu->GetPage(), 7);
  Press(400, 10);
  Release(400, 10);
  EXPECT_EQ(m_menu->GetHoldTimer(), 0);
  Step();
  Step();
  EXPECT_FALSE(m_menu->IsOpen());
}

TEST_F(DebugMenuTest, PagesOptionsCheckpointsAndTimings) {
  Boot();
  if (!m_surface) return;
  CheatState::GetInstance()->SetFlag(CheatState::kDebugMenuFlag, 1);

  m_app->OnTouchBegan(7, 400, 10);
  for (int i = 0; i < 3; ++i) Step();
  Release(400, 10);
  ASSERT_TRUE(m_menu->IsOpen());
  Render();
  EXPECT_EQ(std::strncmp(m_menu->GetLine(0), "FPS: ", 5), 0) << m_menu->GetLine(0);
  EXPECT_NE(std::strstr(m_menu->GetLine(0), ", 3GS"), nullptr) << m_menu->GetLine(0);

  for (int i = 0; i < 4; ++i) TurnPage();
  ASSERT_EQ(m_menu->GetPage(), 4);
  Render();
  EXPECT_EQ(m_menu->GetLineCount(), 33);
  EXPECT_STREQ(m_menu->GetLine(10), "Disable Particles On");
  EXPECT_STREQ(m_menu->GetLine(1), "Disable Draw Primitives ");
  EXPECT_STREQ(m_menu->GetLine(13), "Draw collisions ");

  TapRow(9);
  EXPECT_EQ(g_debugParticles, 0);
  Render();
  EXPECT_STREQ(m_menu->GetLine(10), "Disable Particles Off");
  // The right third of a row does nothing; a tap on an option without a target neither.
  TapRow(9, 350);
  EXPECT_EQ(g_debugParticles, 0);
  TapRow(12);
  TapRow(12);
  EXPECT_EQ(g_collisionDebugMode, 2);
  TapRow(9);
  TapRow(12);
  TapRow(12);
  EXPECT_EQ(g_debugParticles, 1);
  EXPECT_EQ(g_collisionDebugMode, 0);
  // Pressed on row 3, moved to row 23 and released there: row 23 acts.
  const uint8_t slow = StateManager::IsSlowMotion();
  Press(100, 20 + 10 * 3);
  m_app->OnTouchMoved(7, 100, 20 + 10 * 23);
  Step();
  Release(100, 20 + 10 * 23);
  EXPECT_NE(StateManager::IsSlowMotion(), slow != 0);
  TapRow(23);
  EXPECT_EQ(StateManager::IsSlowMotion(), slow != 0);

  // Three checkpoints in the level's list (made now: the menu level's loading, which ran
  // meanwhile, starts the list afresh).
  m_file = saves_test::MakeLevelRecords({{21, "CpA", true, ""}, {22, "CpB", true, ""}, {23, "CpC", true, ""}}, {});
  for (int i = 0; i < 3; ++i) {
    m_checkpoints.push_back(std::make_unique<Checkpoint>(&m_host));
    m_checkpoints.back()->Load(m_file->GetObjectNode(i));
  }
  ASSERT_EQ(Checkpoint::GetList().size(), 3u);
  TurnPage();
  ASSERT_EQ(m_menu->GetPage(), 5);
  Render();
  EXPECT_EQ(m_menu->GetLineCount(), 4);
  EXPECT_STREQ(m_menu->GetLine(2), "CheckPoint: Checkpoint AAA");
  TapRow(1);
  EXPECT_EQ(Checkpoint::GetPendingRespawn(), 22);

  TurnPage();
  ASSERT_EQ(m_menu->GetPage(), 6);
  ProfilerTimings& t = GetProfilerTimings();
  t.slots[kProfScript].last = 7;
  t.slots[kProfScript].max = 9;
  Render();
  EXPECT_EQ(m_menu->GetLineCount(), 21);
  EXPECT_STREQ(m_menu->GetLine(1), "Update Time! format: CurrentTime(MaxTime) unit (ms)");
  EXPECT_NE(std::strstr(m_menu->GetLine(7), "Script-7(9)"), nullptr) << m_menu->GetLine(7);
  const int32_t reference = g_referenceFrameRate;
  TapRow(17);
  EXPECT_EQ(g_referenceFrameRate, reference + 1);
  TapRow(18);
  TapRow(18);
  EXPECT_EQ(g_referenceFrameRate, reference - 1);
  TapRow(19);
  EXPECT_EQ(t.slots[kProfScript].last, 0);
  EXPECT_EQ(t.slots[kProfScript].max, 9);
  g_referenceFrameRate = reference;
  t.slots[kProfScript].max = 0;

  TurnPage();
  EXPECT_FALSE(m_menu->IsOpen());
}

}  // namespace
