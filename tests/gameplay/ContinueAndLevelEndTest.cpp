// Entering a level from the checkpoint file ("savegame"), the fresh start when the checkpoint
// restores nothing, the level end's hand-over through the loading state, and the loading state's
// choice of the next level.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/application/SaveStream.h"
#include "game/interface/menus/LoadingState.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

std::uintmax_t SaveSize(const std::string& documents) {
  std::error_code ec;
  return std::filesystem::file_size(documents + "/" + kCheckpointFile, ec);
}

TEST_F(GameplayTest, ContinueRestoresTheCheckpointOfTheLevelItNames) {
  WriteLevels({{1, PropLevel(1)}, {3, PropLevel(3)}});
  LoadAndPlay(3);
  ASSERT_EQ(ReadSavedGameLevel(), 3) << "a fresh start writes the checkpoint";
  GetLevelObjectById(101)->SetEnabled(false);
  SaveCheckpoint();  // no hero, so no profile: the checkpoint file is written all the same
  ASSERT_EQ(ReadSavedGameLevel(), 3);
  StateManager::DestroyAll();
  StateManager::Reset();

  GameplayState* state = LoadAndPlay(-1);
  EXPECT_TRUE(state->IsContinue());
  EXPECT_EQ(g_currentLevel, 3);
  ASSERT_EQ(LevelObjectList.size(), 4u);
  EXPECT_FALSE(GetLevelObjectById(101)->IsEnabled()) << "the saved state is back";
  EXPECT_TRUE(GetLevelObjectById(102)->IsEnabled());
}

TEST_F(GameplayTest, ContinueWithoutACheckpointStartsLevelOne) {
  WriteLevels({{1, PropLevel(1)}});
  GameplayState* state = Start(-1);
  EXPECT_FALSE(state->IsContinue());
  EXPECT_EQ(g_currentLevel, 1);
}

TEST_F(GameplayTest, ContinueWhoseCheckpointRestoresNothingStartsFresh) {
  WriteLevels({{3, PropLevel(3)}});
  LoadAndPlay(3);
  const std::uintmax_t fullSize = SaveSize(m_documents);
  ASSERT_GT(fullSize, 12u);
  GetLevelObjectById(101)->SetEnabled(false);
  SaveCheckpoint();  // no hero, so no profile: the checkpoint file is written all the same
  ASSERT_EQ(ReadSavedGameLevel(), 3);
  StateManager::DestroyAll();
  StateManager::Reset();
  // Cut the file short after its level word: it names level 3 but restores nothing.
  SaveStream save;
  ASSERT_TRUE(save.LoadFromFile(kCheckpointFile));
  save.Seek(8);
  ASSERT_TRUE(save.SaveToFile(kCheckpointFile));
  ASSERT_EQ(SaveSize(m_documents), 8u);

  GameplayState* state = LoadAndPlay(-1);
  EXPECT_TRUE(state->IsContinue());
  EXPECT_EQ(g_currentLevel, 3);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_TRUE(GetLevelObjectById(101)->IsEnabled());
  EXPECT_EQ(SaveSize(m_documents), fullSize) << "the fresh start wrote a whole checkpoint again";
  EXPECT_EQ(ReadSavedGameLevel(), 3);
}

TEST_F(GameplayTest, LevelEndHandsOverThroughTheLoadingStateToTheNextLevel) {
  WriteLevels({{2, PropLevel(1)}, {3, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(3);
  state->BeginLevelEnd(2, 0);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubLevelEnd);
  EXPECT_EQ(g_unlockedLevels, 0x7u) << "bits 0 .. level - 1";
  for (int i = 0; i < 49; ++i) Step();
  EXPECT_EQ(StateManager::GetPendingState(), nullptr) << "the level end runs 2000 ms first";
  Step();
  GameState* pending = StateManager::GetPendingState();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->GetKind(), GameState::kLoading);
  Step();  // the loading state replaces the level and asks for the next
  ASSERT_NE(StateManager::GetPendingState(), nullptr);
  EXPECT_EQ(StateManager::GetPendingState()->GetKind(), -1) << "a gameplay state, not entered yet";
  EXPECT_EQ(g_currentLevel, 2);
  Step();
  GameplayState* next = GetCurrentGameplayState();
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(StepToStage(next, 14));
  EXPECT_EQ(LevelObjectList.size(), 2u);
}

// A trophy the level's end earns (its report comes when the screen is black) shows over the
// level: the black lifts while the popup plays and falls again before the next level loads.
TEST_F(GameplayTest, ATrophyOfTheLevelEndShowsOverTheLevelThenTheBlackReturns) {
  WriteLevels({{2, PropLevel(1)}, {3, PropLevel(2)}});
  GameplayState* state = LoadAndPlay(3);
  AchievementDef* finished = new AchievementDef();  // the achievement list owns it
  finished->type = 4;
  finished->index = 38;
  finished->startLevelIndex = -1;
  finished->counter = 1;
  state->BeginLevelEnd(2, 1);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_EQ(finished->pending, 0);
  EXPECT_EQ(hud->GetFadeAlpha(), 255) << "the report comes on black";
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_EQ(hud->GetAchievementPopup().GetState(), AchievementPopup::kHolding);
  EXPECT_EQ(hud->GetFadeAlpha(), 0) << "the level shows under the popup";
  EXPECT_EQ(StateManager::GetPendingState(), nullptr);
  for (int i = 0; i < 200 && !StateManager::GetPendingState(); ++i) Step();
  ASSERT_NE(StateManager::GetPendingState(), nullptr);
  EXPECT_FALSE(hud->GetAchievementPopup().IsBusy());
  EXPECT_EQ(hud->GetFadeAlpha(), 255) << "black again before the level is left";
}

TEST_F(GameplayTest, LoadingStateChoosesTheLevelOrTheMenu) {
  struct Case {
    int32_t level;
    bool force;
    int32_t current;
    bool menu;
    bool reload;
  };
  const Case cases[] = {{5, false, 5, false, false},
                        {0, false, 100, true, true},
                        {-1, false, 100, true, true},
                        {0, true, 0, false, false},
                        {-1, true, -1, false, false}};
  for (const Case& c : cases) {
    StateManager::DestroyAll();
    StateManager::Reset();
    StateManager::SetNextStateClearHistory(new LoadingState(c.level, c.force));
    StateManager::Update(40);  // installs the loading state, whose update asks for the level
    auto* next = static_cast<GameplayState*>(StateManager::GetPendingState());
    ASSERT_NE(next, nullptr) << c.level;
    EXPECT_EQ(next->GetKind(), -1) << "not entered yet";
    EXPECT_EQ(g_currentLevel, c.current) << c.level;
    EXPECT_EQ(IsMenuLevel(), c.menu) << c.level;
    EXPECT_EQ(next->GetReloadMenuSprites(), c.reload) << c.level;
    EXPECT_TRUE(StateManager::IsClearHistoryPending());
  }
  StateManager::DestroyAll();
  StateManager::Reset();
}

TEST_F(GameplayTest, LoadingStateWaitsWhileItsOwnSwitchIsPending) {
  LoadingState loading(4, false);
  StateManager::SetNextStateClearHistory(new LoadingState(9, false));
  GameState* pending = StateManager::GetPendingState();
  loading.Update(40);
  EXPECT_EQ(StateManager::GetPendingState(), pending);
  StateManager::DestroyAll();
  StateManager::Reset();
}

}  // namespace
}  // namespace gameplay_test
