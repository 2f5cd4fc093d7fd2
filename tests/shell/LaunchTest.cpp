// The delegate's launch sequence over the plain host views, and rotation handed to the game.
#include <gtest/gtest.h>

#include "game/application/GameApp.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/sound/SoundMgr.h"
#include "platform/AppController.h"
#include "platform/EAGLView.h"
#include "platform/GameThread.h"
#include "host/AppHost.h"
#include "host/RunLoop.h"

namespace {
// Checks the launch sequence once per system version, then how a device rotation reaches the game.
// Each launch runs a real delegate on a fresh application object, inspects the window and view it
// built, and stops the game thread before the delegate is destroyed. The rotation tests launch
// nothing: they install a game instance themselves and turn the game's and the main run loop by
// hand on the test's thread, so each step of the hand-over can be observed.
struct LaunchCase {
  const char* version;
  int notificationTypes;
  bool atLeast32, atLeast40;
};

TEST(LaunchTest, TheLaunchBuildsTheDisplayAndWaitsToStartTheGame) {
  // "4" has no minor part yet must pass both version checks, while "3.1" fails both and still
  // registers for notification types 7; only "2.9" registers for none.
  const LaunchCase cases[] = {{"4.3", 7, true, true}, {"4", 7, true, true}, {"3.1", 7, false, false},
                              {"2.9", 0, false, false}};
  for (const LaunchCase& c : cases) {
    AppController::SetSystemVersion(c.version);
    host::AppObject app;
    {
      AppController delegate;
      ASSERT_TRUE(delegate.DidFinishLaunching(&app));
      EXPECT_EQ(AppController::SharedInstance(), &delegate);
      EXPECT_EQ(app.remoteNotificationTypes, c.notificationTypes) << c.version;
      EXPECT_EQ(AppController::OsAtLeast32(), c.atLeast32) << c.version;
      EXPECT_EQ(AppController::OsAtLeast40(), c.atLeast40) << c.version;
      EXPECT_TRUE(app.idleTimerDisabled);
      EXPECT_TRUE(app.statusBarHidden);
      EXPECT_EQ(app.statusBarOrientation, 3);
      ASSERT_NE(delegate.GetWindow(), nullptr);
      EXPECT_TRUE(delegate.GetWindow()->IsKeyAndVisible());
      EAGLView* view = delegate.GetGLView();
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->Superview(), delegate.GetWindow());
      EXPECT_TRUE(view->MultipleTouchEnabled());
      EXPECT_TRUE(view->ExclusiveTouch());
      EXPECT_EQ(delegate.AdContainer()->Superview(), view);
      EXPECT_TRUE(delegate.AdContainer()->IsHidden());
      // Still in the background: the game thread turns without creating the game.
      EXPECT_TRUE(AppController::InBackground());
      EXPECT_EQ(GetGameInstance(), nullptr);
      // The thread has to be stopped and joined inside this scope, while the delegate and its
      // views still exist.
      RequestQuit();
      JoinGameThread();
    }
    EXPECT_EQ(AppController::SharedInstance(), nullptr);
  }
  // The version is static and would otherwise stay at the last case's "2.9" for later tests.
  AppController::SetSystemVersion("4.3");
}

class RotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = new GameApp;
    SetGameInstanceForTest(m_app);
    host::MainRunLoop().Restart();
    host::MainRunLoop().AttachToCurrentThread();
    AppController::SetGameOrientation(3);
    g_settings.autoRotate = 1;
  }
  void TearDown() override {
    // Unregistered before the delete, so the global instance never points at a freed object.
    SetGameInstanceForTest(nullptr);
    delete m_app;
    StateManager::DestroyAll();
    SoundMgr::DestroyInstance();
    AppController::SetGameOrientation(3);
    g_settings.autoRotate = 1;
  }
  // The game thread's next turn, then the main thread's.
  void Turns() {
    GameRunLoop().RunOnce(0);
    host::MainRunLoop().RunOnce(0);
  }
  GameApp* m_app = nullptr;
};

TEST_F(RotationTest, FollowsTheDeviceIntoTheOtherLandscapeOnlyWhenAllowed) {
  struct Case {
    int device;
    bool autoRotate;
    int expected;
  };
  // The cases build on each other, starting from orientation 3: device 4 moves it to 4, devices 5
  // and 1 leave it there, device 3 is ignored while autoRotate is off, and the same 3 is followed
  // once it is on.
  const Case cases[] = {{4, true, 4}, {5, true, 4}, {1, true, 4}, {3, false, 4}, {3, true, 3}};
  for (const Case& c : cases) {
    g_settings.autoRotate = c.autoRotate ? 1 : 0;
    const int before = AppController::GameOrientation();
    OnDeviceRotated(c.device);
    EXPECT_EQ(AppController::GameOrientation(), before) << "nothing changes before the game thread's turn";
    Turns();
    EXPECT_EQ(AppController::GameOrientation(), c.expected) << "device " << c.device;
    EXPECT_EQ(host::InputOrientation(), c.expected) << "device " << c.device;
  }
}
}  // namespace
