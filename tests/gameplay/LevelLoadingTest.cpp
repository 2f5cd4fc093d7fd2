// The staged level loading through the gameplay state: stage order and progress figures, the
// tip timer, the tap wait, the menu level's extra steps and music, level 2's special path and a
// level the pack does not hold.
#include <gtest/gtest.h>

#include "game/application/ShellBridge.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelProp.h"
#include "game/level/LevelSettings.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

// Steps a level from stage 1 to 14, checking the bar after each step and the order of the stages
// at the end, then confirms that only a tap leads on to play.
TEST_F(GameplayTest, LevelLoadsThroughEveryStageWithTheBarsFigures) {
  WriteLevels({{1, PropLevel(25)}});
  GameplayState* state = Start(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubLoading);
  EXPECT_EQ(state->GetLoadingStage(), 1) << "the entering step ran stage 0";

  std::vector<int32_t> stages;
  int32_t lastStage = -1;
  // The cap of 200 steps makes a stuck load fail the test instead of hanging it.
  for (int i = 0; i < 200 && state->GetLoadingStage() < 14; ++i) {
    Step();
    // A stage may take several steps, so only changes are noted. The first step already moves from
    // 1 to 2, which is why the expected list starts at 2.
    if (state->GetLoadingStage() != lastStage) {
      lastStage = state->GetLoadingStage();
      stages.push_back(lastStage);
    }
    if (state->GetTotalSteps() > 0) {
      // The bar is full five steps before the total. With 90 steps, 17 done gives 17 * 100 / 85 =
      // 20, and 85 done gives 100; 90 done would give 105, which the clamp in the next line holds
      // at 100.
      const int32_t expected = static_cast<int32_t>(state->GetDoneSteps() * 100.0 / (state->GetTotalSteps() - 5.0));
      EXPECT_EQ(state->GetLoadingBar().GetValue(), std::min(100, std::max(0, expected)));
    } else {
      EXPECT_EQ(state->GetLoadingBar().GetValue(), 0) << "the bar moves only once the total is known";
    }
  }
  const std::vector<int32_t> inOrder = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  EXPECT_EQ(stages, inOrder);
  // 26 level objects (settings and 25 props), no materials, 64 extra steps.
  EXPECT_EQ(state->GetTotalSteps(), 26 + 64);
  EXPECT_EQ(LevelObjectList.size(), 26u);
  EXPECT_EQ(state->GetUpdateOrder().size(), 26u);
  ASSERT_NE(g_levelSettings, nullptr);
  EXPECT_EQ(g_weaponSetsAvailable, 2);
  EXPECT_EQ(state->GetStartWeaponSet(), 1);

  // Stage 14 waits for a tap, however long.
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_EQ(state->GetLoadingStage(), 14);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubLoading);
  // 60 steps of 40 ms make 2400 ms of waiting.
  EXPECT_GE(state->GetTapWaitTime(), 60 * 40);
  TapAndStep();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_EQ(state->GetLoadingImageTime(), 0);
}

// The level holds 25 objects, the settings and 24 props, so stage 8 needs three steps: 10, 10 and
// 5.
TEST_F(GameplayTest, ObjectsStartTenPerStepBeforeTheUpdateOrderIsBuilt) {
  WriteLevels({{1, PropLevel(24)}});
  GameplayState* state = Start(1);
  ASSERT_TRUE(StepToStage(state, 8));
  const int32_t doneBefore = state->GetDoneSteps();
  Step();
  EXPECT_EQ(state->GetLoadingStage(), 8);
  EXPECT_EQ(state->GetLoadingCursor(), 10);
  // The order stays empty until the last object has started, so nothing may rely on it during this
  // stage.
  EXPECT_TRUE(state->GetUpdateOrder().empty());
  Step();
  EXPECT_EQ(state->GetLoadingCursor(), 20);
  Step();  // the last 5, then the order, and the stage ends
  EXPECT_EQ(state->GetLoadingStage(), 9);
  EXPECT_EQ(state->GetUpdateOrder().size(), 25u);
  // One done step for each of the 25 objects and one more for the stage itself.
  EXPECT_EQ(state->GetDoneSteps(), doneBefore + 25 + 1);
}

TEST_F(GameplayTest, TipChangesAtTheTwoSecondMarksWhileLoading) {
  WriteLevels({{1, PropLevel(1)}});
  GameplayState* state = Start(1);
  EXPECT_EQ(state->GetTipTextId(), 90);
  std::vector<std::pair<float, int32_t>> changes;
  int32_t tip = state->GetTipTextId();
  // 260 steps of 40 ms run to 10400 ms, well past the last expected change at 8000, so a fifth
  // change would show up in the list.
  for (int i = 0; i < 260; ++i) {
    Step();
    if (state->GetTipTextId() != tip) {
      tip = state->GetTipTextId();
      changes.push_back({state->GetLoadTime(), tip});
    }
  }
  // The float times can be compared exactly: they are sums of whole 40 ms steps, and 2000 is
  // reached after 50 of them.
  const std::vector<std::pair<float, int32_t>> expected = {{2000, 91}, {4000, 92}, {6000, 93}, {8000, 94}};
  EXPECT_EQ(changes, expected);
}

TEST_F(GameplayTest, LongStepsCountAsThreeHundredMsForTheTipTimer) {
  WriteLevels({{1, PropLevel(1)}});
  GameplayState* state = Start(1, false, false);
  // Start may already have added load time, so only the difference over the one long step is
  // judged.
  const float before = state->GetLoadTime();
  Step(1000);
  EXPECT_FLOAT_EQ(state->GetLoadTime() - before, 300.0f);
}

TEST_F(GameplayTest, MenuLevelCountsFourteenExtraStepsPlaysItsTrackAndEndsInTheMenu) {
  WriteLevels({{100, PropLevel(3, 11)}});
  GameplayState* state = LoadAndPlay(100, true);
  // Four objects, the settings and three props, plus 14 extra steps where an ordinary level counts
  // 64.
  EXPECT_EQ(state->GetTotalSteps(), 4 + 14);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubMainMenu);
  ASSERT_NE(g_levelSettings, nullptr);
  EXPECT_EQ(g_levelSettings->GetMusicState(), LevelSettings::kMusicPlaying);
  // The 11 handed to PropLevel comes back as the level's normal track.
  EXPECT_EQ(g_levelSettings->GetNormalTrack(), 11);
  EXPECT_FALSE(g_specialAttacksEnabled);
}

// Follows level 2 through its special path: animations deferred and file held at stage 3, file
// gone by stage 10, deferral over by stage 14. Level 1 is then loaded for contrast.
TEST_F(GameplayTest, LevelTwoDefersPropAnimationsAndFreesItsFileAfterTheObjects) {
  WriteLevels({{1, PropLevel(2)}, {2, PropLevel(2)}});
  GameplayState* state = Start(2);
  ASSERT_TRUE(StepToStage(state, 3));
  EXPECT_TRUE(LevelProp::AreAnimationsDeferred());
  ASSERT_NE(g_levelFile, nullptr);
  ASSERT_TRUE(StepToStage(state, 10));
  EXPECT_EQ(g_levelFile, nullptr);
  ASSERT_TRUE(StepToStage(state, 14));
  EXPECT_FALSE(LevelProp::AreAnimationsDeferred());
  // Deferred props start their animation at their level reset.
  auto* prop = static_cast<LevelProp*>(GetLevelObjectByType(61, 0));
  ASSERT_NE(prop, nullptr);
  EXPECT_TRUE(prop->IsAnimationStarted());

  // The first state is destroyed here, so `state` must be assigned again before it is used.
  StateManager::DestroyAll();
  StateManager::Reset();
  state = Start(1);
  ASSERT_TRUE(StepToStage(state, 10));
  EXPECT_FALSE(LevelProp::AreAnimationsDeferred());
  EXPECT_NE(g_levelFile, nullptr) << "other levels keep their file";
}

// A shell that notes what the game asks it to quit for.
class QuitProbeBridge : public QuietShellBridge {
 public:
  // A null message is kept as an empty string, since building a std::string from null is
  // undefined; the call still counts.
  void QuitForMissingContent(const char* message) override { messages.push_back(message ? message : ""); }
  std::vector<std::string> messages;
};

TEST_F(GameplayTest, ALevelThePackLacksStopsLoadingAndTheShellEndsTheGame) {
  struct Case {
    const char* name;
    bool writePack;
    int32_t level;
    bool menu;
    const char* named;  // what the message names
  };
  const Case cases[] = {
      {"a level the pack lacks", true, 7, false, "\"level7.btessa\""},
      {"the menu level the pack lacks", true, 100, true, "\"level100.btessa\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuitProbeBridge bridge;
    SetShellBridge(&bridge);
    if (c.writePack) WriteLevels({{1, PropLevel(1)}});
    GameplayState* state = Start(c.level, c.menu);
    // Several steps run after the failure, so the single message expected below shows that the
    // request is not repeated on each step.
    for (int i = 0; i < 6; ++i) Step();
    // The bridge is a local of this loop pass. It is unhooked before the checks because a failing
    // ASSERT returns at once and would leave the shell pointing at a dead object.
    SetShellBridge(nullptr);
    // kStageCount serves as the stopped mark here, while the state itself stays current.
    EXPECT_EQ(state->GetLoadingStage(), GameplayState::kStageCount) << "loading stops";
    EXPECT_EQ(g_levelFile, nullptr);
    EXPECT_EQ(StateManager::GetCurrentState(), state);
    EXPECT_EQ(StateManager::GetPendingState(), nullptr) << "no road back to a menu level that may be missing too";
    ASSERT_EQ(bridge.messages.size(), 1u) << "asked once";
    EXPECT_NE(bridge.messages[0].find(c.named), std::string::npos) << bridge.messages[0];
    StateManager::DestroyAll();
    StateManager::Reset();
  }
}

TEST_F(GameplayTest, LoadingImageBankIsRangeChecked) {
  struct Case {
    int32_t level;
    bool menu;
    int32_t language;
    bool highRes;
    int32_t bank;
  };
  // An ordinary level's bank is 2 * level, or 90 + 2 * level in high resolution: level 3 gives 6
  // or 96. Both 74 and high-res 29 give 148, the highest accepted here; one level more gives 150
  // and must answer -1. The menu has banks of its own, two higher for language 6. Level 0x40000000
  // doubled does not fit an int32_t, so the range has to be checked without relying on that
  // product.
  const Case cases[] = {{3, false, 0, false, 6},   {3, false, 0, true, 96},  {100, true, 0, false, 84},
                        {100, true, 6, false, 86}, {100, true, 0, true, 88}, {100, true, 6, true, 90},
                        {74, false, 0, false, 148}, {75, false, 0, false, -1}, {29, false, 0, true, 148},
                        {30, false, 0, true, -1},   {100, false, 0, false, -1}, {-1, false, 0, false, -1},
                        {0x40000000, false, 0, true, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(GameplayState::LoadingImageBank(c.level, c.menu, c.language, c.highRes), c.bank)
        << "level " << c.level << " menu " << c.menu << " language " << c.language << " highRes " << c.highRes;
  }
}

}  // namespace
}  // namespace gameplay_test
