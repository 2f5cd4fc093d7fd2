// The demo's first level with its own models, animations and state machines, run through the
// gameplay state: a grunt worn into its finishing band becomes a candidate, choosing it runs its
// definition's "FatalityScript", whose StartFatalityMinigame starts the sequence; the level step
// shows the chord prompt, the hero's finisher ends by itself and the damage the grunt's state
// dealt lands in one hit.
#include <gtest/gtest.h>


#include <algorithm>
#include <vector>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/characters/CharacterState.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/level/LevelObject.h"
#include "game/level/NPCSpawnMgr.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/DemoLevelFixture.h"
#include "tests/gameplay/GameplayFixture.h"

namespace prompts_test {
namespace {


using DemoFinishingMove = gameplay_test::DemoLevelTest;

TEST_F(DemoFinishingMove, AChosenGruntIsFinishedAndTakesTheHeldBackDamageOnce) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  // The road's teaching hints halt the game until their own touch; this run teaches nothing.
  for (int32_t hint : {657, 658, 659}) {
    LevelObject* trigger = GetLevelObjectById(hint);
    ASSERT_NE(trigger, nullptr);
    trigger->SetEnabled(false);
  }
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  ASSERT_NE(spawns, nullptr);
  Npc* grunt = nullptr;
  // A released grunt that has landed from its spawn.
  for (int i = 0; i < 100 && !grunt; ++i) {
    Step();
    for (int32_t n = 0; n < NPCSpawnMgr::kNpcCount && !grunt; ++n) {
      Npc* npc = spawns->GetNpcPool().IsUsed(n) ? spawns->GetNpcPool().Item(n) : nullptr;
      if (npc && npc->IsEnabled() && !npc->m_dead && npc->GetStateType() != 12) grunt = npc;
    }
  }
  ASSERT_NE(grunt, nullptr);
  ASSERT_NE(g_hero, nullptr);
  // The hero marks its definition used before the definition builds its graphs, so its machine
  // is bound here as the definition would bind it.
  CharacterDef* heroDef = g_hero->GetDefinition();
  ASSERT_NE(heroDef, nullptr);
  if (!g_hero->GetOwnStateMachine().GetGraph()) {
    heroDef->BuildStateMachines(g_hero->GetLibrary());
    ASSERT_NE(heroDef->GetGraph(), nullptr);
    g_hero->GetOwnStateMachine().InitWithGraph(g_hero, g_hero->GetLibrary(), heroDef->GetGraph());
    g_hero->SetStateMachine(nullptr);
    g_hero->SetStateByLabel(0, Character::kStateLabelTable);
  }
  ASSERT_EQ(g_hero->GetStateType(), 0);

  // "HP" 40: the band is [2, 20); a hit leaving 10 makes it a candidate in its label-38 state.
  const float damage = grunt->m_health - 10.0f;
  grunt->CountHurt(g_hero, damage);
  grunt->TakeHit(g_hero, damage, true);
  FatalityCandidate& candidate = grunt->GetFatalityCandidate();
  ASSERT_GE(candidate.GetId(), 0);
  EXPECT_EQ(grunt->GetStateMachine()->GetState(-1)->GetStateLabel(), FatalityMgr::kCandidateLabel);

  FatalityMgr::Choose(&candidate);
  for (int i = 0; i < 5 && !FatalityMgr::IsActive(); ++i) Step();
  ASSERT_TRUE(FatalityMgr::IsActive()) << "the grunt's FatalityScript starts the move";
  EXPECT_EQ(FatalityMgr::GetVictim(), grunt);
  EXPECT_EQ(grunt->GetStateType(), FatalityMgr::kFatalityStateType);
  EXPECT_EQ(g_hero->GetStateType(), FatalityMgr::kFatalityStateType);

  bool chordShown = false;
  for (int i = 0; i < 200 && FatalityMgr::IsActive(); ++i) {
    Step();
    MiniGame* prompt = MiniGame::Peek();
    chordShown = chordShown || (prompt && prompt->IsShown() && prompt->GetType() == 4 && FatalityMgr::IsChordShown());
  }
  EXPECT_FALSE(FatalityMgr::IsActive()) << "the hero's finisher ends by itself";
  EXPECT_TRUE(chordShown) << "the chord window opened during the finisher";
  EXPECT_NE(g_hero->GetStateType(), FatalityMgr::kFatalityStateType);
  EXPECT_TRUE(grunt->m_dead) << "the held-back 1000 landed at the end";
  EXPECT_EQ(FatalityMgr::GetVictimDamage(), 0.0f);
  EXPECT_FALSE(MiniGame::IsPromptShown());
}

}  // namespace
}  // namespace prompts_test
