// The gameplay state's entry and its small services: the menu-only sprite banks are freed when a
// normal level is entered and kept for the menu level, the entry resets the level figures, and
// the arena and damage counters behave as the HUD and the spawners expect; a state tears down
// only the level it set up.
#include <gtest/gtest.h>

#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/sprites/Sprite.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

class GameplayEntryTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    m_app->Init();
    StateManager::DestroyAll();
    StateManager::Reset();
    Sprite** banks = m_app->GetSpriteBanks();
    ASSERT_NE(banks, nullptr);
    banks[GameplayState::kMenuSpriteBank] = new Sprite();
    Sprite** images = m_app->CreateAchievementImages();
    for (int32_t j = 0; j < GameplayState::kAchievementBankEnd; ++j) images[j] = new Sprite();
  }
  int32_t AchievementImagesLeft() const {
    int32_t n = 0;
    for (int32_t j = 0; j < GameApp::kAchievementImageCount; ++j) n += m_app->GetAchievementImages()[j] != nullptr;
    return n;
  }
};

TEST_F(GameplayEntryTest, NormalLevelFreesTheMenuBanksAndTheMenuLevelKeepsThem) {
  WriteLevels({{3, PropLevel(1)}, {100, PropLevel(1)}});
  Start(100, true);
  EXPECT_NE(m_app->GetSpriteBanks()[GameplayState::kMenuSpriteBank], nullptr);
  EXPECT_EQ(AchievementImagesLeft(), GameApp::kAchievementImageCount);
  StateManager::DestroyAll();
  StateManager::Reset();

  Start(3);
  EXPECT_EQ(m_app->GetSpriteBanks()[GameplayState::kMenuSpriteBank], nullptr);
  // The 53 even banks 0 .. 104 go; their image halves stay for the popup's own loading.
  EXPECT_EQ(AchievementImagesLeft(), GameApp::kAchievementImageCount - 53);
  EXPECT_EQ(m_app->GetAchievementImages()[0], nullptr);
  EXPECT_NE(m_app->GetAchievementImages()[1], nullptr);
}

TEST_F(GameplayTest, EntryResetsTheLevelFigures) {
  WriteLevels({{3, PropLevel(1)}});
  g_noDamageFlag = 0;
  g_noLaserDamageFlag = 0;
  g_waterDamageFlag = 1;
  g_hurtCount = 4;
  g_npcCount = 7;
  g_playTimeMs = 1234;
  g_specialAttacksEnabled = 0;
  g_timeScale = 0.25f;
  GameplayState* state = Start(3);
  EXPECT_EQ(state->GetKind(), GameState::kGameplay);
  EXPECT_EQ(g_noDamageFlag, 1);
  EXPECT_EQ(g_noLaserDamageFlag, 1);
  EXPECT_EQ(g_waterDamageFlag, 0);
  EXPECT_EQ(g_hurtCount, 0);
  EXPECT_EQ(g_npcCount, 0);
  EXPECT_EQ(g_playTimeMs, 0);
  EXPECT_EQ(g_specialAttacksEnabled, 1);
  EXPECT_FLOAT_EQ(g_timeScale, 1.0f);
  EXPECT_EQ(state->GetLoadingImage(), -1);
  EXPECT_EQ(state->GetLoadingBar().GetMaximum(), 100);
}

TEST_F(GameplayTest, ReplacingAPendingLevelLeavesTheRunningLevelAlone) {
  WriteLevels({{3, PropLevel(2)}, {4, PropLevel(1)}});
  GameplayState* running = LoadAndPlay(3);
  ASSERT_EQ(running->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_TRUE(running->OwnsLevel());
  GamePlayUI* hud = GamePlayUI::GetInstance();
  LevelSettings* settings = g_levelSettings;
  const size_t objects = LevelObjectList.size();
  ASSERT_NE(settings, nullptr);

  // Two requests in one step: the first pending state is deleted unentered.
  auto* first = new GameplayState(4, false, false);
  StateManager::SetNextState(first);
  StateManager::SetNextState(new GameplayState(4, false, false));
  EXPECT_EQ(LevelObjectList.size(), objects);
  EXPECT_EQ(g_levelSettings, settings);
  EXPECT_EQ(GamePlayUI::PeekInstance(), hud) << "the HUD the running level draws stays";
  // The running level goes on with what it holds.
  running->Update(40);
  running->Render();
  EXPECT_EQ(running->GetSubState(), GameplayState::kSubPlaying);

  // The switch: the new state takes the level over and tears the old one down before its own.
  Step();
  EXPECT_FALSE(running->OwnsLevel());
  EXPECT_EQ(StateManager::GetCurrentState()->GetKind(), GameState::kGameplay);
  EXPECT_TRUE(static_cast<GameplayState*>(StateManager::GetCurrentState())->OwnsLevel());
  EXPECT_TRUE(LevelObjectList.empty());
  EXPECT_EQ(g_levelSettings, nullptr);
}

TEST_F(GameplayTest, ArenaAndDamageCounters) {
  for (int i = 0; i < 3; ++i) CountArenaWave();
  EXPECT_EQ(g_arenaWaveCurrent, 3);
  EXPECT_EQ(g_arenaWaveLast, 3);
  EXPECT_EQ(g_arenaWaveBest, 3);
  ResetArenaWaveCount();
  CountArenaWave();
  EXPECT_EQ(g_arenaWaveCurrent, 1);
  EXPECT_EQ(g_arenaWaveLast, 1);
  EXPECT_EQ(g_arenaWaveBest, 3);

  EXPECT_EQ(CountMainCharacterHurt(), 1);
  EXPECT_EQ(CountMainCharacterHurt(), 2);
  EXPECT_EQ(g_noDamageFlag, 0);
  EXPECT_EQ(g_noLaserDamageFlag, 1);
  ClearNoDamageFlags();
  EXPECT_EQ(g_noLaserDamageFlag, 0);
  SetWaterDamageTaken();
  EXPECT_EQ(g_waterDamageFlag, 1);
}

}  // namespace
}  // namespace gameplay_test
