// Touch scripts, the landscape mapping of the OpenGL view, and delivery to the game.
#include <gtest/gtest.h>

#include "game/application/GameApp.h"
#include "game/application/StateManager.h"
#include "game/interface/input/InputState.h"
#include "game/sound/SoundMgr.h"
#include "platform/AppController.h"
#include "platform/EAGLView.h"
#include "platform/GameThread.h"
#include "host/RunLoop.h"
#include "host/Touch.h"
#include "host/headless/TouchScript.h"

namespace {
// Follows touches through the stages between a script and the game: text becomes timed events,
// portrait view points become landscape points, and the view's handlers queue touches that the
// game's input state turns into slots on its update. Pausing and resuming cross threads in a
// similar way, through a run loop that the tests turn by hand, so the state before and after the
// game's turn can be checked separately.
TEST(TouchScriptTest, ParsesSortsAndSkipsBadLines) {
  host::TouchScript script;
  std::vector<std::string> errors;
  EXPECT_FALSE(script.Parse("# a tap\n"
                            "80 1 ended 100 50\n"
                            "0 1 began 100.5 50\n"
                            "40 1 m 120 60  # moved\n"
                            "40 2 jumped 1 1\n"
                            "50 3 began 481 10\n"
                            "60 4 began 10\n"
                            "\n",
                            &errors));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind("line 5", 0), 0u);
  ASSERT_EQ(script.Events().size(), 3u);
  // The events come out by time, not in text order: 0 and 40 are due now, though the one at 80 was
  // written first. Taken events are not handed out again, which is why 79 finds nothing.
  auto first = script.TakeDue(40);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].phase, host::TouchPhase::kBegan);
  EXPECT_FLOAT_EQ(first[0].x, 100.5f);
  EXPECT_EQ(first[1].phase, host::TouchPhase::kMoved);
  EXPECT_TRUE(script.TakeDue(79).empty());
  EXPECT_EQ(script.TakeDue(80).size(), 1u);
  EXPECT_TRUE(script.Finished());
}

TEST(ViewMappingTest, PortraitPointsBecomeLandscapePoints) {
  struct Case {
    float vx, vy;
    int orientation, x, y;
  };
  // Orientation 3 gives x = vy and y = 320 - vx; 4 gives x = 480 - vy and y = vx. The fraction is
  // dropped after the subtraction: 320 - 10.9 = 309.1 becomes 309, where cutting 10.9 first would
  // give 310. Orientation 1 is not landscape and gives 0, 0.
  const Case cases[] = {{0, 0, 3, 0, 320},     {0, 0, 4, 480, 0},   {320, 480, 3, 480, 0},
                        {320, 480, 4, 0, 320}, {10.9f, 20.9f, 3, 20, 309}, {5, 5, 1, 0, 0}};
  for (const Case& c : cases) {
    int x = -1, y = -1;
    EAGLView::MapToLandscape(c.vx, c.vy, c.orientation, &x, &y);
    EXPECT_EQ(x, c.x) << c.vx << "," << c.vy << " in " << c.orientation;
    EXPECT_EQ(y, c.y) << c.vx << "," << c.vy << " in " << c.orientation;
  }
  // The host's landscape input goes through the view and comes back where it started.
  for (int orientation : {3, 4}) {
    host::Touch t = host::TouchFromLandscape(1, host::TouchPhase::kBegan, 123, 45, orientation);
    int x = 0, y = 0;
    EAGLView::MapToLandscape(t.viewX, t.viewY, orientation, &x, &y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
  }
}

// Installs a real game as the global instance that the shell code reaches.
class ShellGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = new GameApp;
    SetGameInstanceForTest(m_app);
  }
  void TearDown() override {
    // The global pointer is cleared before the game is deleted, so it never points at a dead
    // object. The singletons go too, so the next test starts with new ones.
    SetGameInstanceForTest(nullptr);
    delete m_app;
    StateManager::DestroyAll();
    SoundMgr::DestroyInstance();
  }
  // The game thread's next turn, without ticking.
  void GameTurn() { GameRunLoop().RunOnce(0); }
  GameApp* m_app = nullptr;
};

TEST_F(ShellGameTest, TouchesReachTheRingAndACancelLocksMenuClicks) {
  EAGLView view(host::Rect{0, 0, 320, 480});
  // The lock is a global that outlives a test, so it is set to a known value first.
  g_menuClickLock = 0;
  view.TouchesBegan({host::TouchFromLandscape(9, host::TouchPhase::kBegan, 200, 100, 3)});
  view.TouchesEnded({host::TouchFromLandscape(9, host::TouchPhase::kEnded, 210, 100, 3)});
  EXPECT_EQ(g_menuClickLock.load(), 0);
  view.TouchesCancelled({host::TouchFromLandscape(9, host::TouchPhase::kCancelled, 210, 100, 3)});
  EXPECT_EQ(g_menuClickLock.load(), 10);
  // The cancel is queued like the other two touches; they stay pending until Update takes them
  // into the slots.
  EXPECT_EQ(m_app->GetInputState()->PendingEvents(), 3);
  m_app->GetInputState()->Update(0, 40);
  const InputState::Slot& s = m_app->GetInputState()->GetSlot(0);
  // The slot keeps where the touch began, 200, although it ended at 210.
  EXPECT_EQ(s.began.x, 200);
  EXPECT_EQ(s.began.y, 100);
}

TEST_F(ShellGameTest, FocusChangesAreHandedToTheGameThread) {
  SoundMgr* sound = SoundMgr::GetInstance();
  // The paused flag changes at once on the calling thread, while the sound follows only on the
  // game's turn.
  PauseGame();
  EXPECT_TRUE(IsGamePaused());
  EXPECT_FALSE(sound->IsPaused());  // nothing touched the game on this thread
  PauseGame();                      // a second pause does not reach the game again
  GameTurn();
  EXPECT_TRUE(sound->IsPaused());
  ResumeGame();
  EXPECT_TRUE(IsGamePaused());  // still paused until the game has resumed
  GameTurn();
  EXPECT_FALSE(sound->IsPaused());
  EXPECT_FALSE(IsGamePaused());
  // A resume without a pause: the game sees resign, then become-active.
  m_app->GetInputState()->PushTouchBegan(1, 1, 1);
  ResumeGame();
  GameTurn();
  EXPECT_EQ(m_app->GetInputState()->PendingEvents(), 0);  // the resign reset the touches
  EXPECT_FALSE(sound->IsPaused());
  EXPECT_FALSE(IsGamePaused());
}

TEST_F(ShellGameTest, MemoryWarningSetsOnlyTheFlag) {
  SendMemoryWarning();
  // No game turn has run, so the flag comes from the call itself.
  EXPECT_TRUE(m_app->IsPurgePending());
}
}  // namespace
