// The demo's boss level as the baker makes it, loaded through the gameplay state and run by the
// level update: both bosses are built by their records, join the character list and go through
// their phases on their own (the Colossus on its level script's orders, the invulnerable boss
// against the hero standing in its reach).
#include <gtest/gtest.h>

#include <set>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ColossusBoss.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/characters/MainCharacter.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/DemoLevelFixture.h"
#include "tests/gameplay/GameplayFixture.h"

namespace bosses_test {
namespace {

using DemoBossLevel = gameplay_test::DemoLevelTest;

int32_t CurrentLabel(Character* c) {
  const CharacterState* state = c->GetStateMachine()->GetState(-1);
  return state ? state->GetStateLabel() : -1;
}

TEST_F(DemoBossLevel, BothBossesRunTheirPhasesInTheRunningLevel) {
  GameplayState* state = LoadAndPlay(2);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ColossusBoss* colossus = ColossusBoss::FromObject(GetLevelObjectById(120));
  InvulnerableBoss* khronos = InvulnerableBoss::FromObject(GetLevelObjectById(121));
  ASSERT_NE(colossus, nullptr);
  ASSERT_NE(khronos, nullptr);
  ASSERT_NE(g_hero, nullptr);
  EXPECT_EQ(CharacterList[0], static_cast<LevelObject*>(g_hero));
  std::set<LevelObject*> characters(CharacterList.begin(), CharacterList.end());
  EXPECT_EQ(characters.count(colossus), 1u);
  EXPECT_EQ(characters.count(khronos), 1u);
  EXPECT_NE(colossus->GetPath(), nullptr);
  EXPECT_EQ(colossus->GetWeaponSets().GetCurrentWeaponCount(), 1);
  EXPECT_EQ(khronos->GetMoveTarget(), GetLevelObjectById(102));

  // Ten seconds of play: the script's two orders and the boss's own cycle.
  std::set<int32_t> colossusLabels, khronosStates;
  bool ringSeen = false;
  for (int32_t i = 0; i < 250; ++i) {
    Step();
    colossusLabels.insert(colossus->GetStateLabel());
    khronosStates.insert(khronos->GetState());
    ringSeen |= khronos->IsWaveRunning();
  }
  EXPECT_EQ(colossusLabels, (std::set<int32_t>{62, 63, 64, 65, 66}));
  EXPECT_EQ(khronosStates.count(InvulnerableBoss::kAttack), 1u);
  EXPECT_TRUE(ringSeen);
  EXPECT_LT(g_hero->m_health, g_hero->GetMaxHealth()) << "the ring reached the hero";
}

// The hero keeps his guard up (the block state, label 9): each stone the boss hurls is caught
// on it, the blocked blow exposes the boss, and its script takes 100 of its health; the second
// exposure fells it, and the level ends, leading on to level 3.
TEST_F(DemoBossLevel, TwoBlockedBlowsFellTheInvulnerableBossAndEndTheLevel) {
  GameplayState* state = LoadAndPlay(2);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  InvulnerableBoss* khronos = InvulnerableBoss::FromObject(GetLevelObjectById(121));
  ASSERT_NE(khronos, nullptr);
  ASSERT_NE(g_hero, nullptr);
  const float start = khronos->m_health;
  int32_t exposures = 0, previous = khronos->GetState();
  std::set<float> healths;
  for (int32_t i = 0; i < 1500 && state->GetSubState() == GameplayState::kSubPlaying; ++i) {
    if (CurrentLabel(g_hero) != 9) g_hero->SetStateByLabel(9, Character::kStateLabelTable);
    Step();
    if (khronos->GetState() == InvulnerableBoss::kVulnerable && previous != InvulnerableBoss::kVulnerable) {
      ++exposures;
      healths.insert(khronos->m_health);
    }
    previous = khronos->GetState();
  }
  EXPECT_EQ(exposures, 2);
  EXPECT_EQ(healths, (std::set<float>{start - 100.0f, 0.0f}));
  EXPECT_TRUE(khronos->m_dead);
  EXPECT_EQ(CurrentLabel(khronos), 3) << "it plays its death";
  EXPECT_GT(g_hero->m_health, 0.0f);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubLevelEnd) << "the level ends";
  EXPECT_EQ(state->GetLevelEndNext(), 3) << "towards the next level";
}

}  // namespace
}  // namespace bosses_test
