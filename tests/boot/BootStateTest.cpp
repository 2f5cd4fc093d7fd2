// The boot state over the demo bundle: the language from the settings, the system or the
// language screen; the loading steps (techniques by back end, "@2x" packs, the debug menu, the
// scene and camera); the hand-over to the menu level after the splash and 81 steps.
#include <cstdio>
#include <fstream>

#include "BootFixture.h"
#include "game/application/BootState.h"
#include "game/application/GameState.h"
#include "game/interface/sprites/SpriteAnimPlayer.h"
#include "core/PackArchive.h"
#include "scene/Camera.h"

namespace {

using boot_test::BootTest;

BootState* Boot() { return static_cast<BootState*>(StateManager::GetCurrentState()); }

class BootStateTest : public BootTest {
 protected:
  // Taps (x, y) with a finger that rests three steps, then lifts.
  void Tap(int x, int y) {
    m_app->OnTouchBegan(1, x, y);
    for (int i = 0; i < 3; ++i) Step();
    m_app->OnTouchEnded(1, x, y);
    Step();
    Step();
  }
};

TEST_F(BootStateTest, SystemLanguageIsStoredAndTheBootHandsOverAfterTheSplashAndStep81) {
  Start(2, "de");
  if (!m_surface) return;
  Step();  // switch, enter, the movie starts
  ASSERT_EQ(StateManager::GetCurrentKind(), GameState::kBoot);
  EXPECT_EQ(m_app->GetLanguage(), 2);
  EXPECT_EQ(g_settings.language, 2);
  EXPECT_FALSE(Boot()->IsChoosing());
  EXPECT_TRUE(Boot()->IsMovieStarted());
  // Saved at once: a fresh read of the file gives German.
  g_settings.language = -1;
  ASSERT_EQ(LoadSettings(-1), 1);
  EXPECT_EQ(g_settings.language, 2);

  Step();  // the movie has ended: the splash player is made
  ASSERT_NE(Boot()->GetSplashPlayer(), nullptr);
  EXPECT_EQ(Boot()->GetSplashPlayer()->GetAnimation(), BootState::kSplashAnimation);
  EXPECT_EQ(Boot()->GetStepCounter(), 0);

  const int steps = StepUntilPending(200);
  EXPECT_EQ(steps, 81);
  EXPECT_EQ(Boot()->GetStepCounter(), 81);
  EXPECT_TRUE(Boot()->GetSplashPlayer()->IsFinished());
  ASSERT_NE(StateManager::GetPendingState(), nullptr);
  EXPECT_EQ(g_currentLevel, 100);
  EXPECT_EQ(g_isMenuLevel, 1);

  // What the steps loaded.
  Sprite** banks = m_app->GetSpriteBanks();
  for (int k = 40; k <= 52; k += 2) EXPECT_NE(banks[k], nullptr) << k;
  ASSERT_NE(m_app->GetModelPack(), nullptr);
  EXPECT_TRUE(m_app->GetModelPack()->IsOpen());
  EXPECT_TRUE(m_app->GetAnimationPack()->IsOpen());
  EXPECT_TRUE(m_app->GetTexturePack()->IsOpen());
  EXPECT_NE(m_app->GetAchievementImages()[2], nullptr);
  ASSERT_NE(m_app->GetDebugMenu(), nullptr);
  ASSERT_NE(m_app->GetScene(), nullptr);
  ASSERT_NE(m_app->GetCamera(), nullptr);
  EXPECT_NEAR(m_app->GetCamera()->GetFieldOfView(), 0.7853982f, 1e-6f);
  EXPECT_EQ(g_dummyNameTable[0], InternedString("Position_Dummy"));
  EXPECT_EQ(g_dummyNameTable[27], InternedString("Dummy_Back"));
  // The state manager switches to the menu level at the next step.
  Step();
  EXPECT_EQ(StateManager::GetCurrentKind(), GameState::kGameplay);
}

TEST_F(BootStateTest, WithoutAUsableLanguageThePlayerChoosesOnTheLanguageScreen) {
  Start(2, "xx");
  if (!m_surface) return;
  g_menuClickLock = 0;
  Step();
  ASSERT_TRUE(Boot()->IsChoosing());
  ASSERT_EQ(Boot()->GetButtonCount(), 8);
  EXPECT_LT(g_settings.language, 0);
  // Nothing moves on while the screen waits.
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(Boot()->GetSplashPlayer(), nullptr);
  EXPECT_EQ(StateManager::GetPendingState(), nullptr);

  // Button 3 (the top of the middle column, at 185, 108) is German.
  Tap(185 + 40, 108 + 12);
  EXPECT_FALSE(Boot()->IsChoosing());
  EXPECT_EQ(m_app->GetLanguage(), 2);
  g_settings.language = -1;
  ASSERT_EQ(LoadSettings(-1), 1);
  EXPECT_EQ(g_settings.language, 2);
  EXPECT_NE(Boot()->GetSplashPlayer(), nullptr);
}

TEST_F(BootStateTest, AStoredLanguageWinsOverTheSystemLanguage) {
  Start(2, "fr");
  if (!m_surface) return;
  LoadSettings(-1);
  g_settings.language = 4;
  ASSERT_TRUE(SaveSettings());
  ForgetSettings();
  Step();
  EXPECT_EQ(m_app->GetLanguage(), 4);
  EXPECT_FALSE(Boot()->IsChoosing());
}

TEST_F(BootStateTest, SevenTechniquesOnOpenGLES2) {
  Start(2, "en");
  if (!m_surface) return;
  EXPECT_EQ(StepUntilPending(200), 83);
  RenderDriver* driver = g_platform->m_renderDriver;
  for (const char* name : {"uber", "uberlight", "solid", "solidlight", "bump", "bump_mc", "bump_add"})
    EXPECT_NE(driver->FindTechnique(InternedString(name)), nullptr) << name;
}

TEST_F(BootStateTest, FourTechniquesOnOpenGLES11) {
  Start(1, "en");
  if (!m_surface) return;
  StepUntilPending(200);
  RenderDriver* driver = g_platform->m_renderDriver;
  for (const char* name : {"uber", "uberlight", "solid", "solidlight"})
    EXPECT_NE(driver->FindTechnique(InternedString(name)), nullptr) << name;
  for (const char* name : {"bump", "bump_mc", "bump_add"})
    EXPECT_EQ(driver->FindTechnique(InternedString(name)), nullptr) << name;
}

// A bundle whose engine packs exist only as "@2x" twins: they open at scale 2 and not at 1.
TEST_F(BootStateTest, HighResolutionScreensOpenTheTwinPacks) {
  const std::string& demo = boot_test::DemoBundle();
  ASSERT_FALSE(demo.empty());
  const std::string twins = ss_test::TempDir("boot_twins") + "/bundle";
  ASSERT_EQ(std::system(("cp -rs '" + demo + "' '" + twins + "' && rm '" + twins + "/models' '" + twins + "/anims' '" +
                         twins + "/gameTextures'")
                            .c_str()),
            0);
  for (float scale : {2.0f, 1.0f}) {
    SetRenderScreenScale(scale);
    Start(2, "en", twins);
    if (!m_surface) return;
    for (int i = 0; i < 3; ++i) Step();  // enter, movie, splash, loading step 0
    ASSERT_NE(m_app->GetModelPack(), nullptr);
    const bool hiRes = scale > 1.0f;
    EXPECT_EQ(m_app->GetModelPack()->IsOpen() != 0, hiRes) << scale;
    EXPECT_EQ(m_app->GetAnimationPack()->IsOpen() != 0, hiRes) << scale;
    EXPECT_EQ(m_app->GetTexturePack()->IsOpen() != 0, hiRes) << scale;
    TearDown();
    m_started = false;
  }
}

TEST_F(BootStateTest, ASplashBankWithoutItsAnimationDoesNotHoldTheBootForever) {
  const std::string& demo = boot_test::DemoBundle();
  ASSERT_FALSE(demo.empty());
  const std::string bare = ss_test::TempDir("boot_bare") + "/bundle";
  ASSERT_EQ(std::system(("cp -rs '" + demo + "' '" + bare + "' && rm '" + bare + "/sprites'").c_str()), 0);
  Start(2, "en", bare);
  if (!m_surface) return;
  Step();
  Step();
  EXPECT_EQ(StepUntilPending(200), 81);
}

}  // namespace
