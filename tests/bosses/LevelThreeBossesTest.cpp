// The demo's boss level run through the gameplay state with the demo's models, animations and
// state machines: the factory builds the Manticore and Selene by their "BossType", the level
// script enables and shows the Manticore, which lands at the end of its landing path and throws
// fireballs at a hero out of its tail's reach before flying back up, and Selene hovers at the
// hero's height until the script orders its titan hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ManticoreBoss.h"
#include "game/characters/SeleneBoss.h"
#include "render/TextureLibrary.h"
#include "scene/AnimationCache.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/ModelPacks.h"
#include "tests/gameplay/DemoLevelFixture.h"
#include "tests/gameplay/GameplayFixture.h"

namespace bosses_test {
namespace {

class DemoLevelThreeBosses : public gameplay_test::DemoLevelTest {
 protected:
  static int32_t Label(Character* c) {
    const CharacterStateInfo* state = c->GetCurrentStateInfo();
    return state ? state->stateLabel : -1;
  }
};

TEST_F(DemoLevelThreeBosses, BothBossesFightInTheRunningLevel) {
  GameplayState* state = LoadAndPlay(3);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  LevelObject* manticoreObject = GetLevelObjectById(300);
  LevelObject* seleneObject = GetLevelObjectById(301);
  ASSERT_NE(manticoreObject, nullptr);
  ASSERT_NE(seleneObject, nullptr);
  ManticoreBoss* manticore = static_cast<ManticoreBoss*>(manticoreObject);
  SeleneBoss* selene = static_cast<SeleneBoss*>(seleneObject);
  EXPECT_NE(std::find(CharacterList.begin(), CharacterList.end(), manticoreObject), CharacterList.end());
  EXPECT_NE(std::find(CharacterList.begin(), CharacterList.end(), seleneObject), CharacterList.end());
  // The Manticore read its record: its paths, tiles and the tail model it spawned.
  EXPECT_EQ(manticore->GetTileId(ManticoreBoss::kTileCBroken), 328);
  ASSERT_NE(manticore->GetTail(), nullptr);
  EXPECT_TRUE(manticore->GetTileObject(ManticoreBoss::kTileCComplete)->IsEnabled());
  EXPECT_FALSE(manticore->GetTileObject(ManticoreBoss::kTileCCracked)->IsEnabled());
  EXPECT_EQ(selene->GetAirAttackDamage(), 10);
  EXPECT_NE(selene->GetCameraShake(), nullptr);
  // The level script enables and shows the Manticore; with no wave to call it lands.
  bool enabled = false, landed = false, fireball = false;
  for (int32_t i = 0; i < 400 && (i < 100 || !(landed && fireball)); ++i) {
    Step();
    enabled = enabled || (manticore->IsEnabled() && manticore->GetModelInstance().IsVisible());
    landed = landed || manticore->GetPhase() == ManticoreBoss::kPhaseGround;
    fireball = fireball || (landed && Label(manticore) == 58);
  }
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(landed);
  EXPECT_TRUE(fireball) << "the hero stands beyond the tail's reach";
  // Selene came down from 3 towards the hero's height and then took the script's titan hit,
  // aimed at where it hovered.
  EXPECT_LT(selene->GetTitanPoint().z, 1.0f);
  EXPECT_FLOAT_EQ(selene->GetHome().z, selene->GetTitanPoint().z);
  EXPECT_NE(selene->GetMode(), SeleneBoss::kModeHover);
  // Ten fireballs later the Manticore flies back up.
  bool backUp = false;
  for (int32_t i = 0; i < 400 && !backUp; ++i) {
    Step();
    backUp = manticore->GetPhase() == ManticoreBoss::kPhaseBackToAir || manticore->GetPhase() == ManticoreBoss::kPhaseAir;
  }
  EXPECT_TRUE(backUp);
}

}  // namespace
}  // namespace bosses_test
