// The demo levels' ends played through the gameplay state, each started by the level's own
// finish (its trigger or its script): the road leads on from level to level through the level end
// and the loading state, each level's fresh start is the saved game and CONTINUE from the main
// menu resumes there; the last level rolls the credits, after which the game is over and the main
// menu comes back with nothing to continue; the arena, a side trip from level 1's gate, ends on the
// finish screen, whose "Finish" brings level 1 back where the gate saved it.
#include <gtest/gtest.h>

#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/application/StateManager.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/characters/MainCharacter.h"
#include "game/interface/menus/FinishScreen.h"
#include "game/script/ScriptInstance.h"
#include "tests/gameplay/DemoLevelFixture.h"
#include "tests/gameplay/PlayLoopFixture.h"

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

// How a level's end comes: the hero put into its finish trigger, or its script object's event
// run (by the boss it belongs to, felled by it), as the fight would.
struct LevelEnd {
  int32_t level;
  Vector3 finish;         // into the finish trigger, when no script object is named
  int32_t scriptObject;   // -1: none
  int32_t boss;           // the script's "this", -1: none
  int32_t next;           // the level it leads on to; -1: the game's end
  int32_t trophy;         // the achievement the end's script unlocks, -1: none
};
const LevelEnd kLevelEnds[] = {
    {2, Vector3(), 103, 121, 3, 1225},                   // the invulnerable boss felled
    {3, Vector3(), 311, -1, 4, 1223},                    // the Manticore beaten on its tail
    {4, Vector3(-8.0f, 8.0f, 0.5f), -1, -1, 5, -1},      // the gallery's finish
    {5, Vector3(9.0f, -12.0f, 0.5f), -1, -1, -1, -1},    // the flight's finish, the last level
};
void PrintTo(const LevelEnd& end, std::ostream* out) { *out << "level " << end.level; }

class DemoLevelEndTest : public PlayLoopTest {
 protected:
  // Brings the level's end about as its play would.
  void EndTheLevel(const LevelEnd& end) {
    if (end.scriptObject < 0) {
      PutHero(end.finish);
      return;
    }
    LevelObject* boss = end.boss >= 0 ? GetLevelObjectById(end.boss) : nullptr;
    if (boss) static_cast<Character*>(boss)->m_health = 100.0f;  // the script's blow fells it
    ScriptInstance* script = ObjectTable<ScriptInstance>::Get()->Find(end.scriptObject);
    ASSERT_NE(script, nullptr);
    script->CallEvent(0, boss);
  }
  // Steps through the level end until another gameplay state runs; null when none comes.
  GameplayState* NextState(GameplayState* state) {
    for (int i = 0; i < 2000; ++i) {
      Step();
      GameplayState* current = GetCurrentGameplayState();
      if (current && current != state) return current;
    }
    return nullptr;
  }
  // Continues from the main menu as CONTINUE does.
  GameplayState* Continue() {
    StateManager::DestroyAll();
    StateManager::Reset();
    return LoadAndPlay(-1);
  }
};

class DemoLevelEndRoadTest : public DemoLevelEndTest, public ::testing::WithParamInterface<LevelEnd> {};

TEST_P(DemoLevelEndRoadTest, TheLevelsEndLeadsOnAndContinueResumesThere) {
  const LevelEnd end = GetParam();
  GameplayState* state = LoadAndPlay(end.level);
  ASSERT_TRUE(StepPastTheOpening());
  ASSERT_EQ(ReadSavedGameLevel(), end.level);
  ASSERT_NO_FATAL_FAILURE(EndTheLevel(end));
  const int32_t ending = end.next > 0 ? GameplayState::kSubLevelEnd : GameplayState::kSubCredits;
  ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == ending; }, 200))
      << "the level's end never came (sub-state " << state->GetSubState() << ")";
  if (end.trophy >= 0) {
    int32_t earned = 0;
    for (const AchievementDef* def : GetAchievementList()) earned += def && def->id == end.trophy && !def->pending;
    EXPECT_EQ(earned, 1) << "the end's script earns trophy " << end.trophy;
  }

  if (end.next < 0) {
    // The game's end: the credits roll until the player closes them; then nothing is left to
    // continue, and the level ends towards the main menu.
    ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kCreditsScreen)));
    EXPECT_TRUE(SaveGameExists()) << "not while the credits run";
    Gui()->PopScreen();  // "Back", as the screen's button asks
    ASSERT_TRUE(StepUntil([&] { return state->GetSubState() == GameplayState::kSubLevelEnd; }))
        << "the credits closed, but the level does not end (sub-state " << state->GetSubState() << ")";
    EXPECT_EQ(state->GetLevelEndNext(), -1);
    GameplayState* menu = NextState(state);
    ASSERT_NE(menu, nullptr) << "the level end never handed over";
    EXPECT_EQ(g_currentLevel, 100) << "the main menu's level";
    EXPECT_FALSE(SaveGameExists()) << "the game is over: CONTINUE is not offered";
    EXPECT_TRUE((g_unlockedLevels >> (end.level - 1)) & 1u) << "the last level is done";
    return;
  }

  EXPECT_EQ(state->GetLevelEndNext(), end.next);
  GameplayState* next = NextState(state);
  ASSERT_NE(next, nullptr) << "the level end never handed over";
  EXPECT_EQ(g_currentLevel, end.next);
  ASSERT_TRUE(StepToStage(next, GameplayState::kStageCount - 1));
  TapAndStep();
  EXPECT_EQ(next->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_FALSE(next->IsContinue());
  EXPECT_EQ(ReadSavedGameLevel(), end.next) << "the next level's start is the saved game";
  EXPECT_TRUE((g_unlockedLevels >> (end.level - 1)) & 1u) << "the level counts as finished";

  GameplayState* resumed = Continue();
  EXPECT_TRUE(resumed->IsContinue());
  EXPECT_EQ(g_currentLevel, end.next) << "CONTINUE resumes where the road led";
}

INSTANTIATE_TEST_SUITE_P(Road, DemoLevelEndRoadTest, ::testing::ValuesIn(kLevelEnds),
                         [](const ::testing::TestParamInfo<LevelEnd>& info) {
                           return "Level" + std::to_string(info.param.level);
                         });

// The arena gate of level 1 saves the game there and starts the level end towards the arena (as
// its question screen does when the player enters); the arena's boss felled, its finish screen
// asks, and "Finish" brings level 1 back, resumed where the gate saved it.
TEST_F(DemoLevelEndTest, TheArenaEndsOnTheFinishScreenAndGoesBackToLevelOne) {
  GameplayState* level1 = LoadAndPlay(1);
  ASSERT_TRUE(SkipTheOpening());
  ASSERT_TRUE(CommitCheckpoint());
  level1->BeginLevelEnd(6, 0);
  GameplayState* arena = NextState(level1);
  ASSERT_NE(arena, nullptr);
  ASSERT_EQ(g_currentLevel, 6);
  ASSERT_TRUE(StepToStage(arena, GameplayState::kStageCount - 1));
  TapAndStep();
  ASSERT_TRUE(StepPastTheOpening());
  ASSERT_NO_FATAL_FAILURE(EndTheLevel({6, Vector3(), 103, 121, -1, 1225}));
  ASSERT_TRUE(StepUntil([&] { return arena->GetSubState() == GameplayState::kSubContinueMenu; }, 200))
      << "no finish screen (sub-state " << arena->GetSubState() << ")";
  ASSERT_TRUE(StepUntilActive(Gui()->GetScreen(GameplayState::kFinishScreen)));
  ASSERT_TRUE(TapRow(11));  // finish
  GameplayState* back = NextState(arena);
  ASSERT_NE(back, nullptr) << "the arena's end never handed over";
  ASSERT_TRUE(StepToStage(back, GameplayState::kStageCount - 1));
  TapAndStep();
  EXPECT_EQ(back->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_TRUE(back->IsContinue());
  EXPECT_EQ(g_currentLevel, 1) << "back in level 1";
  EXPECT_EQ(ReadSavedGameLevel(), 1) << "the saved game is level 1's again";
}

}  // namespace
}  // namespace gameplay_test
