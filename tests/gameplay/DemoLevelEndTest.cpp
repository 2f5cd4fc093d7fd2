// Demo level 1's end played through the gameplay state: the finish post leads on to level 2
// through the level end and the loading state, level 2's fresh start is the saved game, and
// CONTINUE from the main menu resumes there.
#include <gtest/gtest.h>

#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

TEST_F(DemoLevelTest, LevelOnesFinishLeadsOnToLevelTwoWhereContinueResumes) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_TRUE(SkipTheOpening());
  ASSERT_EQ(ReadSavedGameLevel(), 1);
  // Into the finish along the south wall of the south-east corner.
  PutHero(Vector3(10.0f, -14.5f, 0.0f));
  for (int i = 0; i < 30 && state->GetSubState() == GameplayState::kSubPlaying; ++i) Step();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubLevelEnd) << "no finish screen: the level goes on";

  // The level end runs (its trophies pop up), then the loading state brings level 2.
  GameplayState* next = nullptr;
  for (int i = 0; i < 2000 && !next; ++i) {
    Step();
    GameplayState* current = GetCurrentGameplayState();
    if (current && current != state) next = current;
  }
  ASSERT_NE(next, nullptr) << "the level end never handed over";
  EXPECT_EQ(g_currentLevel, 2);
  ASSERT_TRUE(StepToStage(next, GameplayState::kStageCount - 1));
  TapAndStep();
  EXPECT_EQ(next->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_FALSE(next->IsContinue());
  EXPECT_EQ(ReadSavedGameLevel(), 2) << "level 2's start is the saved game";
  EXPECT_TRUE(g_unlockedLevels & 1u) << "level 1 is open on the carousel";

  // Quit to the menu and CONTINUE: the game of level 2 comes back, not level 1's checkpoint.
  StateManager::DestroyAll();
  StateManager::Reset();
  GameplayState* resumed = LoadAndPlay(-1);
  EXPECT_TRUE(resumed->IsContinue());
  EXPECT_EQ(g_currentLevel, 2);
}

}  // namespace
}  // namespace gameplay_test
