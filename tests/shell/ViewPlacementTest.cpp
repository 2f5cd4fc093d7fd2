// The banner's and the entry button's places and turns for each orientation the device reports,
// their timers (the 0-second button timer, the refresh and the delayed banner), and the entry
// button's tap.
#include <gtest/gtest.h>

#include <cmath>

#include "game/application/GameApp.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/sound/SoundMgr.h"
#include "platform/AppController.h"
#include "platform/Bridges.h"
#include "promotion/FreemiumXPRViewController.h"
#include "platform/EAGLView.h"
#include "host/RunLoop.h"
#include "platform/GameThread.h"
#include "platform/ShellViews.h"

namespace {
constexpr float kPi = 3.14159265358979f;

class ViewPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = new GameApp;
    GameRunLoop().Stop();  // no timer of an earlier test
    SetGameInstanceForTest(m_app);
    GameRunLoop().SetClock([this] { return m_now; });
    AppController::SetGameOrientation(3);
    g_settings.autoRotate = 1;
    LoadAdsState();
    LoadVButtonState();
    SetXPROpenMode(false);
  }
  void TearDown() override {
    GameRunLoop().SetClock({});
    SetGameInstanceForTest(nullptr);
    delete m_app;
    StateManager::DestroyAll();
    SoundMgr::DestroyInstance();
    AppController::SetGameOrientation(3);
  }
  void Pass(int64_t ms) {
    m_now += ms;
    GameRunLoop().RunOnce(0);
  }
  int64_t m_now = 0;
  GameApp* m_app = nullptr;
};

// A turn folded into [0, 2 pi).
float Fold(float a) {
  a = std::fmod(a, 2 * kPi);
  return a < 0 ? a + 2 * kPi : a;
}

TEST_F(ViewPlacementTest, BannerAndButtonFollowEachDeviceOrientation) {
  ReshowAds(24, 240);
  ShowVButton();
  Pass(0);
  ASSERT_FALSE(IsVButtonHidden());
  struct Case {
    int device;     // what the device reports
    int game;       // the game's orientation after it
    float bannerX, bannerY, bannerTurn;  // flipAds in portrait points
    float shownX, shownY;                // the banner's centre on the landscape picture
    float buttonX, buttonY;              // the button's centre on the landscape picture
  };
  const Case cases[] = {
      {4, 4, 296, 240, 3 * kPi / 2, 240, 296, 452.5f, 27.5f},
      {1, 4, 296, 240, 3 * kPi / 2, 240, 296, 452.5f, 27.5f},  // portrait: nothing turns, all re-placed
      {3, 3, 24, 240, kPi / 2, 240, 296, 447.5f, 32.5f},
      {2, 3, 24, 240, kPi / 2, 240, 296, 447.5f, 32.5f},
  };
  for (const Case& c : cases) {
    OnDeviceRotated(c.device);
    Pass(0);
    ASSERT_EQ(AppController::GameOrientation(), c.game) << c.device;
    // After a rotation the shared view's placement (flipAds2) is the last one applied; place
    // the container again as the banner step does.
    FlipAds();
    const BannerView b = GetBannerView();
    EXPECT_NEAR(b.centreX, c.bannerX, 0.01f) << c.device;
    EXPECT_NEAR(b.centreY, c.bannerY, 0.01f) << c.device;
    EXPECT_NEAR(Fold(b.turn), Fold(c.bannerTurn), 0.001f) << c.device;
    const host::Rect at = PortraitToLandscape({b.centreX, b.centreY, 0, 0}, c.game);
    EXPECT_NEAR(at.x, c.shownX, 0.01f) << c.device;
    EXPECT_NEAR(at.y, c.shownY, 0.01f) << c.device;
    const ButtonView v = GetVButtonView();
    const host::Rect button = PortraitToLandscape({v.centreX, v.centreY, 0, 0}, c.game);
    EXPECT_NEAR(button.x, c.buttonX, 0.01f) << c.device;
    EXPECT_NEAR(button.y, c.buttonY, 0.01f) << c.device;
  }
  // flipAds and flipAds2 place the same centre at mirrored points.
  const struct {
    int game;
    float x, y, turn;
  } flips[] = {{3, 296, 240, -kPi / 2}, {4, 24, 240, -3 * kPi / 2}};
  for (const auto& f : flips) {
    AppController::SetGameOrientation(f.game);
    FlipAds2();
    const BannerView b = GetBannerView();
    EXPECT_NEAR(b.centreX, f.x, 0.01f) << f.game;
    EXPECT_NEAR(b.centreY, f.y, 0.01f) << f.game;
    EXPECT_NEAR(Fold(b.turn), Fold(f.turn), 0.001f) << f.game;
  }
  // Without the shared view (released at boot) flipAds2 leaves the banner where it is.
  ReleaseSharedAdView();
  FlipAds();
  const BannerView before = GetBannerView();
  FlipAds2();
  EXPECT_EQ(GetBannerView().centreX, before.centreX);
}

TEST_F(ViewPlacementTest, TimersOfTheBannerAndTheButton) {
  // The button: the last request before the 0-second timer wins.
  const int timers = GameRunLoop().TimerCount();
  ShowVButton();
  ShowVButton();
  EXPECT_EQ(GameRunLoop().TimerCount(), timers + 1) << "a second show starts no timer";
  HideVButton();
  Pass(0);
  EXPECT_TRUE(IsVButtonHidden());
  ShowVButton();
  EXPECT_TRUE(IsVButtonHidden()) << "shown only when its timer fires";
  Pass(0);
  EXPECT_FALSE(IsVButtonHidden());

  // Hiding a hidden banner starts no timer; hiding a shown one refreshes it after 0.1 s.
  HideAds();
  EXPECT_EQ(GameRunLoop().TimerCount(), 0);
  ReshowAds(24, 170);
  EXPECT_FALSE(GetBannerView().hidden);
  HideAds();
  EXPECT_TRUE(GetBannerView().hidden);
  EXPECT_EQ(GameRunLoop().TimerCount(), 1);
  EXPECT_FALSE(GetBannerView().shown);
  Pass(100);
  EXPECT_TRUE(GetBannerView().hidden) << "the refresh keeps the game's wish: hidden";
  EXPECT_TRUE(DelayedAdsShown()) << "the refresh ran the delayed banner step";

  // A refresh before EnableAdRefresh does nothing.
  EXPECT_FALSE(IsAdRefreshEnabled());
  SetAdsLanguage(3);
  EXPECT_EQ(GameRunLoop().TimerCount(), 0);
  EnableAdRefresh();
  SetAdsLanguage(3);
  EXPECT_EQ(GameRunLoop().TimerCount(), 1);
  Pass(100);
  EXPECT_EQ(GetAdsGameLanguage(3), 4);
  EXPECT_EQ(GetAdsGameLanguage(4), 3);
  EXPECT_EQ(GetAdsGameLanguage(6), 8);
  EXPECT_EQ(GetAdsGameLanguage(7), 7);

  // A movie's start shows the banner now and runs the delayed step 7.4 s later.
  ReleaseSharedAdView();
  ShowDelayAds();
  EXPECT_FALSE(GetBannerView().hidden);
  EXPECT_FALSE(GetBannerView().shown) << "out of the window until the delayed step";
  Pass(7300);
  EXPECT_FALSE(GetBannerView().shown);
  Pass(100);
  EXPECT_TRUE(GetBannerView().shown);
}

// The banner's place takes taps only while an ad picture is drawn there: an empty banner view
// leaves the game its touches.
TEST_F(ViewPlacementTest, AnEmptyBannerLeavesTheGameItsTouches) {
  ReleaseSharedAdView();
  ShowDelayAds();
  Pass(7400);
  const BannerView b = GetBannerView();
  ASSERT_TRUE(b.shown);
  int serial = 0;
  EXPECT_EQ(BannerPicture(&serial), nullptr);
  EXPECT_FALSE(BannerContains(b.centreX, b.centreY));
}

TEST_F(ViewPlacementTest, TheEntryButtonTakesItsTapAndPausesOrReturns) {
  LoadFreemiumView();
  EAGLView view({0, 0, 320, 480});
  ShowVButton();
  Pass(0);
  // Its centre (287.5, 447.5) in the view's portrait points.
  const std::vector<host::Touch> down{{7, host::TouchPhase::kBegan, 287, 447}};
  const std::vector<host::Touch> up{{7, host::TouchPhase::kEnded, 287, 447}};
  EXPECT_TRUE(view.RouteToViews(down));
  EXPECT_TRUE(view.RouteToViews(up));
  EXPECT_TRUE(IsGamePaused()) << "menu mode off: the button pauses the game";
  ASSERT_TRUE(FreemiumView()->IsShown());
  EXPECT_TRUE(GetBannerView().belowFreemium);
  // Its close button gives the game back.
  ASSERT_TRUE(FreemiumView()->CloseButton()->Press());
  EXPECT_FALSE(FreemiumView()->IsShown());
  EXPECT_FALSE(GetBannerView().belowFreemium);
  Pass(0);
  EXPECT_FALSE(IsGamePaused()) << "closing the freemium window resumed the game";
  SetXPROpenMode(true);
  view.RouteToViews(down);
  view.RouteToViews(up);
  EXPECT_FALSE(IsGamePaused()) << "menu mode: it returns from the overlay";
  ASSERT_TRUE(FreemiumView()->IsShown());
  // Paused meanwhile (the game left the foreground), closing it returns from the overlay again.
  PauseGame();
  ASSERT_TRUE(IsGamePaused());
  FreemiumView()->QuitXPRTD();
  Pass(0);
  EXPECT_FALSE(IsGamePaused()) << "closing it in menu mode returned from the overlay";
  // Elsewhere, and with the button hidden, touches are the game's.
  EXPECT_FALSE(view.RouteToViews({{8, host::TouchPhase::kBegan, 100, 100}}));
  HideVButton();
  Pass(0);
  EXPECT_FALSE(view.RouteToViews(down));
}
}  // namespace
