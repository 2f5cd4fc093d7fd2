// The level script's level flow in the running demo level 1: FinishLevel ends the level and the
// profile records it; with a checkpoint to continue from, and for an arena, the finish screen's
// sub-state instead; the arena offer; achievements, water damage and the checkpoint retry count.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/application/StateManager.h"
#include "game/level/Checkpoint.h"
#include "game/script/ScriptHost.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

class LevelFlowScriptTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    WriteLevels({{1, DemoSource(1)}, {2, DemoSource(1)}, {100, DemoSource(100)}});
    m_state = LoadAndPlay(1);
    ASSERT_EQ(m_state->GetSubState(), GameplayState::kSubPlaying);
    ASSERT_NE(g_hero, nullptr);
  }
  void Run(const std::string& code) { ASSERT_TRUE(m_state->GetScriptHost()->RunString(code.c_str())) << code; }
  lua_Integer Integer(const char* name) {
    lua_State* L = m_state->GetScriptHost()->GetState();
    lua_getglobal(L, name);
    const lua_Integer value = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return value;
  }

  GameplayState* m_state = nullptr;
};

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
  Step();
  GameState* pending = StateManager::GetPendingState();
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
  static std::vector<std::string> printed;
  printed.clear();
  SetPrintSink([](const char* text, bool) { printed.push_back(text); });
  Run("UnlockAchievement(778 * 16 + 1) UnlockAchievement(-1) UnlockAchievement('x')");
  EXPECT_EQ(def->pending, 1);
  Run("UnlockAchievement(777 * 16 + 1)");
  SetPrintSink(nullptr);
  EXPECT_EQ(def->pending, 0);
  ASSERT_EQ(printed.size(), 3u);
  for (const std::string& line : printed)
    EXPECT_NE(line.find("UnlockAchievement: argument 1 names no achievement"), std::string::npos) << line;

  ASSERT_EQ(g_waterDamageFlag, 0);
  Run("SetWaterDamage()");
  EXPECT_EQ(g_waterDamageFlag, 1);

  g_hurtCount = 4;
  Run("hurts = GetHurtCount() retries = GetCPSpawnCount()");
  EXPECT_EQ(Integer("hurts"), 4);
  EXPECT_EQ(Integer("retries"), 0);
  // Each retry puts the hero back and counts; the checkpoint restore keeps the count.
  Checkpoint::RespawnAt(-1);
  Checkpoint::RespawnAt(-1);
  Run("retries = GetCPSpawnCount()");
  EXPECT_EQ(Integer("retries"), 2);
}

}  // namespace
}  // namespace gameplay_test
