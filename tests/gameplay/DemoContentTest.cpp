// Demo level 1's content played through the gameplay state: the lookout on top of the climbing
// block stops play for its presentation, which ends by itself; the sign by the east wall is
// picked up into the collectable showcase; the hint by the block slows the game into the
// tutorial sub-state with the swipe-up hint.
#include <gtest/gtest.h>

#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/level/ModelInstance.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

class DemoContentTest : public DemoLevelTest {
 protected:
  // Puts the hero at the point and steps until the state reaches the sub-state (false after 30).
  bool StepInto(GameplayState* state, const Vector3& at, int32_t subState) {
    g_hero->GetModelInstance().SetPosition(at);
    for (int i = 0; i < 30 && state->GetSubState() != subState; ++i) Step();
    return state->GetSubState() == subState;
  }
};

TEST_F(DemoContentTest, TheLookoutShowsItsPresentationOnceAndTheHintWaitsForItsSwipe) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_TRUE(SkipTheOpening());
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  // The sign on the block is put away: taking it would start its own cinematic, which the
  // hint's tutorial waits for, and then its showcase.
  LevelObject* sign = GetLevelObjectById(701);
  ASSERT_NE(sign, nullptr);
  sign->SetEnabled(false);

  // On top of the block (2.2 high): the presentation, 5 s of game time, then play again.
  ASSERT_TRUE(StepInto(state, Vector3(-9.0f, 14.0f, 2.3f), GameplayState::kSubPresentation));
  for (int i = 0; i < 400 && state->GetSubState() == GameplayState::kSubPresentation; ++i) Step();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  // Shown once: stepping back in leaves play alone.
  EXPECT_FALSE(StepInto(state, Vector3(-9.0f, 14.0f, 2.3f), GameplayState::kSubPresentation));

  // By the block: the tutorial with hint kind 34 until the swipe area sees a swipe up.
  ASSERT_TRUE(StepInto(state, Vector3(-9.0f, 10.5f, 0.0f), GameplayState::kSubTutorial));
  for (int i = 0; i < 200; ++i) Step();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubTutorial);
}

// The sign by the east wall: the hero holds it up in a short cinematic, then the showcase shows
// what it found, and its tap leads on to the weapon screen where signs are equipped.
TEST_F(DemoContentTest, TheSignByTheWallIsPickedUpIntoTheShowcase) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_TRUE(SkipTheOpening());
  ASSERT_NE(g_hero, nullptr);
  g_hero->GetModelInstance().SetPosition(Vector3(13.0f, 6.0f, 0.0f));
  EXPECT_TRUE(TapThroughTheShowcase(state));
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubWeaponScreen);
}

// In the showcase only the HUD's cinematic timeline runs: its panels and fade wait for play.
TEST_F(DemoContentTest, TheShowcaseRunsOnlyTheHudsCinematic) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_TRUE(SkipTheOpening());
  g_hero->GetModelInstance().SetPosition(Vector3(13.0f, 6.0f, 0.0f));
  for (int i = 0; i < 300 && state->GetSubState() != GameplayState::kSubShowcase; ++i) Step();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubShowcase);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  hud->ShowOrbPanel(1000);
  hud->StartFade(GamePlayUI::kFadeIn, 1000, 0.5f);
  for (int i = 0; i < 3; ++i) Step();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubShowcase);
  EXPECT_EQ(hud->GetOrbPanelTime(), 1000);
  EXPECT_EQ(hud->GetFadeElapsed(), 0);
  // The showcase's end turns the cinematic off; its bars fade out in the showcase's own steps.
  for (int i = 0; i < 600 && state->GetSubState() == GameplayState::kSubShowcase; ++i) {
    Step();
    if (i % 50 == 49) TapAndStep();
  }
  EXPECT_NE(state->GetSubState(), GameplayState::kSubShowcase);
}

}  // namespace
}  // namespace gameplay_test
