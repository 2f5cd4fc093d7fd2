// The level script's level flow in the running demo level 1: FinishLevel ends the level and the
// profile records it; with a checkpoint to continue from, and for an arena, the finish screen's
// sub-state instead; the arena offer; achievements, water damage and the checkpoint retry count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/application/StateManager.h"
#include "game/level/Checkpoint.h"
#include "tests/gameplay/LevelOneScriptFixture.h"

namespace gameplay_test {
namespace {

using LevelFlowScriptTest = LevelOneScriptTest;

TEST_F(LevelFlowScriptTest, FinishLevelEndsTheLevelAndTheProfileRecordsIt) {
  SaveStream::DeleteFile(GetProfileFileName(g_difficulty));
  ASSERT_EQ(IsLevelCompleted(1), 0);
  Run("FinishLevel(2)");
  EXPECT_EQ(m_state->GetSubState(), GameplayState::kSubLevelEnd);
  EXPECT_EQ(m_state->GetLevelEndNext(), 2);
  for (int i = 0; i < 50; ++i) Step();  // the level end's 2000 ms
  EXPECT_EQ(IsLevelCompleted(1), 1);
  SaveStream profile;
  ASSERT_TRUE(profile.LoadFromFile(GetProfileFileName(g_difficulty))) << "the level end saved the profile";
  profile.Seek(12);  // after the three version words
  int32_t unlocked = 0;
  ASSERT_TRUE(ReadS32(profile.GetStream(), unlocked));
  EXPECT_EQ(unlocked & 1, 1) << "level 1 is finished";
  // The trophies the finish earned hold the end while their popups show.
  GameState* pending = nullptr;
  for (int i = 0; i < 250 && !pending; ++i) {
    Step();
    pending = StateManager::GetPendingState();
  }
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->GetKind(), GameState::kLoading) << "on to level 2";
}

TEST_F(LevelFlowScriptTest, ACheckpointToContinueFromOrAnArenaOpensTheFinishScreenOnce) {
  g_checkpointLevel = 1;
  Run("FinishLevel(-1)");
  EXPECT_EQ(m_state->GetSubState(), GameplayState::kSubContinueMenu);
  Run("FinishLevel(3)");
  EXPECT_EQ(m_state->GetSubState(), GameplayState::kSubContinueMenu) << "ignored while the screen is up";

  g_checkpointLevel = -1;
  m_state->SetSubState(GameplayState::kSubPlaying);
  Run("FinishArena(4)");
  EXPECT_EQ(m_state->GetSubState(), GameplayState::kSubContinueMenu) << "an arena always asks";

  m_state->SetSubState(GameplayState::kSubPlaying);
  Run("GoToArena(7)");
  EXPECT_EQ(m_state->GetSubState(), GameplayState::kSubArenaMenu);
  EXPECT_EQ(m_state->GetArenaLevel(), 7);
  Run("GoToArena(8)");
  EXPECT_EQ(m_state->GetArenaLevel(), 7) << "ignored while the arena screen is up";
}

TEST_F(LevelFlowScriptTest, AchievementsWaterDamageAndTheCheckpointRetryCount) {
  auto* def = new AchievementDef();  // the achievement list owns it
  def->id = 777;
  Run("UnlockAchievement(778 * 16 + 1) UnlockAchievement(-1) UnlockAchievement('x')");
  EXPECT_EQ(def->pending, 1);
  Run("UnlockAchievement(777 * 16 + 1)");
  EXPECT_EQ(def->pending, 0);
  EXPECT_EQ(CountPrinted("UnlockAchievement: argument 1 names no achievement"), 2);
  EXPECT_EQ(CountPrinted("UnlockAchievement: argument 1 is a string"), 1);

  ASSERT_EQ(g_waterDamageFlag, 0);
  Run("SetWaterDamage()");
  EXPECT_EQ(g_waterDamageFlag, 1);

  g_hurtCount = 4;
  Run("hurts = GetHurtCount() retries = GetCPSpawnCount()");
  EXPECT_EQ(GlobalInteger("hurts"), 4);
  EXPECT_EQ(GlobalInteger("retries"), 0);
  // Each retry puts the hero back and counts; the checkpoint restore keeps the count.
  Checkpoint::RespawnAt(-1);
  Checkpoint::RespawnAt(-1);
  Run("retries = GetCPSpawnCount()");
  EXPECT_EQ(GlobalInteger("retries"), 2);
}

}  // namespace
}  // namespace gameplay_test
