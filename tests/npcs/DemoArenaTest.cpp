// The demo's first level run through the gameplay state: its spawn area, touched by the hero,
// releases the grunts of its first batch from the spawn manager's pool around him, they join
// the blob and their brains leave idle for combat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Random.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AIBehaviours.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/characters/WeaponInstance.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/GameplayData.h"
#include "game/level/LaserTurret.h"
#include "game/level/NPCSpawnMgr.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "tests/gameplay/DemoLevelFixture.h"
#include "tests/gameplay/GameplayFixture.h"
#include "scene/AnimationCache.h"
#include "support/ModelPacks.h"

namespace npcs_test {
namespace {

constexpr int32_t kLaserTurretType = 209;
constexpr int32_t kCheckpointType = 144;

class DemoArena : public gameplay_test::DemoLevelTest {
 protected:
  // Only the arena's grunts fight the hero: the turret and the checkpoint are switched off (the
  // checkpoint would hand the arena's NPCs back when he steps into it) and the sparker, which
  // would strike first, is felled. A second later the hero steps up 1.3 in front of the first
  // grunt released, so that the fight starts at once. Null when none.
  Npc* FirstGruntFacedByTheHero() {
    for (LevelObject* object : LevelObjectList)
      if (object && (object->GetClassId() == kLaserTurretType || object->GetClassId() == kCheckpointType))
        object->SetEnabled(false);
    if (auto* sparker = dynamic_cast<Npc*>(GetLevelObjectById(362))) sparker->Die(0);
    NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
    for (int i = 0; i < 20; ++i) Step();
    Npc* grunt = nullptr;
    for (int32_t n = 0; n < NPCSpawnMgr::kNpcCount && !grunt; ++n)
      if (spawns->GetNpcPool().IsUsed(n)) grunt = spawns->GetNpcPool().Item(n);
    if (!grunt) return nullptr;
    Vector3 at;
    grunt->GetCharacterPosition(at);
    Quaternion q;
    grunt->GetRotation(q);
    g_hero->GetModelInstance().SetPosition(at + ai_geometry::Forward(q) * 1.3f);
    return grunt;
  }
};

TEST_F(DemoArena, TheSpawnAreaReleasesNpcsThatTurnOnTheHero) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  ASSERT_NE(spawns, nullptr);
  EXPECT_EQ(spawns->GetPoolSize(), NPCSpawnMgr::kNpcCount);
  EXPECT_EQ(spawns->GetBoundDefinitions(), (std::vector<int32_t>{0}));
  for (int i = 0; i < 20; ++i) Step();  // 400 ms between instances, passing twice as fast
  std::vector<Npc*> live;
  for (int32_t i = 0; i < NPCSpawnMgr::kNpcCount; ++i)
    if (spawns->GetNpcPool().IsUsed(i)) live.push_back(spawns->GetNpcPool().Item(i));
  ASSERT_EQ(live.size(), 2u);  // the first batch: two grunts
  for (Npc* npc : live) {
    EXPECT_TRUE(npc->IsEnabled());
    EXPECT_EQ(npc->GetDefinition()->GetStateMachineId(), 2);
    // The grunt's "HP" 40 times the level's NPCHPMod of the current difficulty (0.75 on the easiest).
    EXPECT_FLOAT_EQ(npc->m_health, 40.0f * GameplayData::Peek()->GetCurrentDifficultyModifier().npcHpMod);
    EXPECT_NE(npc->m_health, 40.0f);
    Vector3 p;
    npc->GetCharacterPosition(p);
    EXPECT_LE(std::fabs(p.x + 2.0f), 5.0f);
    EXPECT_LE(std::fabs(p.y), 5.0f);
    ASSERT_NE(npc->GetBrain(), nullptr);
    EXPECT_TRUE(npc->GetBlackboard()->inBlob);
    EXPECT_GT(npc->GetBrain()->GetCurrentIndex(), 0);
    EXPECT_EQ(npc->GetTarget(), static_cast<Character*>(g_hero));
  }
  EXPECT_EQ(BlobSystem::Peek()->GetMemberCount(), 3);  // with the sparker standing by
}

// The arena's grunts walk up to the hero and club him: their attacks reach him through their
// weapons' swings and the hit computation, and his health falls.
TEST_F(DemoArena, TheArenasGruntsHurtTheHero) {
  Random::Seed(11);  // where the grunts land and what they choose, the same in every run
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  const float full = g_hero->m_health;
  ASSERT_GT(full, 0.0f);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  ASSERT_NE(FirstGruntFacedByTheHero(), nullptr);
  bool attacked = false;
  auto struckByAnNpc = [] { return g_hero->m_lastAttacker && g_hero->m_lastAttacker->GetKind() == Character::kKindNpc; };
  for (int i = 0; i < 500 && !struckByAnNpc(); ++i) {
    Step();
    // The drawn frame poses the skinned bodies, and the clubs in their hands with them.
    for (int32_t n = 0; n < NPCSpawnMgr::kNpcCount; ++n) {
      if (!spawns->GetNpcPool().IsUsed(n)) continue;
      Npc* npc = spawns->GetNpcPool().Item(n);
      npc->PrepareRender();
      attacked = attacked || npc->m_currentAttack != nullptr;
    }
  }
  EXPECT_TRUE(attacked);
  EXPECT_TRUE(struckByAnNpc());
  EXPECT_LT(g_hero->m_health, full);
  EXPECT_FALSE(g_hero->m_dead);
}

// A grunt with the hero 6 units behind it turns around (its turn-around states, labels 55 and 56),
// then walks and runs to him by its animations' root motion and faces him: it ends within its
// club's reach, looking at him.
TEST_F(DemoArena, AGruntTurnsWalksUpToTheHeroAndFacesHim) {
  Random::Seed(11);
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  Npc* grunt = FirstGruntFacedByTheHero();
  ASSERT_NE(grunt, nullptr);
  g_hero->SetInputEnabled(false);
  Vector3 start;
  grunt->GetCharacterPosition(start);
  Quaternion q;
  grunt->GetRotation(q);
  const Vector3 behind = start - ai_geometry::Forward(q) * 6.0f;
  PutHero(behind);
  std::set<int32_t> labels;
  float closest = 1e9f;
  for (int i = 0; i < 150; ++i) {
    PutHero(behind);
    Step();
    grunt->PrepareRender();  // the drawn frame poses the body, and its root motion with it
    if (const CharacterState* now = grunt->GetStateMachine()->GetState(-1)) labels.insert(now->GetStateLabel());
    Vector3 at;
    grunt->GetCharacterPosition(at);
    closest = std::min(closest, std::hypot(behind.x - at.x, behind.y - at.y));
  }
  EXPECT_TRUE(labels.count(55) || labels.count(56)) << "it turned around";
  EXPECT_TRUE(labels.count(2)) << "it walked";
  Vector3 at;
  grunt->GetCharacterPosition(at);
  const Vector3 gap(behind.x - at.x, behind.y - at.y, 0.0f);
  EXPECT_LT(closest, 2.5f) << "it came within its club's reach";
  EXPECT_LT(gap.Length(), 3.0f) << "and stays by him";
  grunt->GetRotation(q);
  const Vector3 facing = ai_geometry::Forward(q);
  EXPECT_GT((facing.x * gap.x + facing.y * gap.y) / gap.Length(), 0.9f) << "it faces him";
}

int32_t HeroLabel() {
  const CharacterState* state = g_hero->GetStateMachine()->GetState(-1);
  return state ? state->GetStateLabel() : -1;
}

// The cosine between a character's facing and the horizontal direction to a point.
float FacingCosine(const Character& c, const Vector3& point) {
  Vector3 at;
  c.GetCharacterPosition(at);
  Quaternion q;
  c.GetRotation(q);
  const Vector3 f = ai_geometry::Forward(q);
  const Vector3 d(point.x - at.x, point.y - at.y, 0.0f);
  return (f.x * d.x + f.y * d.y) / (std::hypot(f.x, f.y) * d.Length());
}

// The brute stands its ground but turns to the hero: walked round faster than it turns (a quarter
// turn in half a second, the brute turns 90 degrees a second), it turns on the spot by its turn
// rate until it faces him again, and so once more when he walks back.
TEST_F(DemoArena, TheBruteTurnsOnTheSpotToFaceTheHeroWhoWalksRoundIt) {
  Random::Seed(11);
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  g_hero->SetInputEnabled(false);
  // In the field south-west of the arena, away from the grunts it and the gauntlet release.
  PutHero(Vector3(-11.0f, -12.0f, 0.0f));
  ObjectTable<CharacterDef>* defs = ObjectTable<CharacterDef>::Get();
  int32_t index = -1;
  for (int32_t i = 0; i < defs->Count(); ++i)
    if (defs->At(i) == defs->Find(89)) index = i;
  ASSERT_GE(index, 0);
  Npc* brute = CharacterStateMachine::SpawnFromMarker(*g_hero, index | (27 << 10));
  ASSERT_NE(brute, nullptr);
  ASSERT_EQ(brute->GetNpcDef().m_aiType, 0);
  Vector3 centre;
  brute->GetCharacterPosition(centre);
  brute->FaceTowards(centre + Vector3(1.0f, 0.0f, 0.0f));
  auto around = [&](float degrees) {
    const float a = degrees * 0.017453292f;
    return centre + Vector3(std::cos(a), std::sin(a), 0.0f) * 2.6f;
  };
  // It notices him first, standing in front of it.
  for (int i = 0; i < 60; ++i) {
    PutHero(around(0.0f));
    Step();
    brute->PrepareRender();
  }
  ASSERT_GT(FacingCosine(*brute, around(0.0f)), 0.99f);
  std::set<int32_t> labels;
  auto walkRound = [&](float from, float to) {
    for (int i = 0; i <= 12; ++i) {
      PutHero(around(from + (to - from) * static_cast<float>(i) / 12.0f));
      Step();
      brute->PrepareRender();
    }
    for (int i = 0; i < 60; ++i) {
      PutHero(around(to));
      Step();
      brute->PrepareRender();
      if (const CharacterState* now = brute->GetStateMachine()->GetState(-1)) labels.insert(now->GetStateLabel());
    }
  };
  walkRound(0.0f, 80.0f);
  EXPECT_GT(FacingCosine(*brute, around(80.0f)), 0.97f) << "it turned left to him";
  walkRound(80.0f, 0.0f);
  EXPECT_GT(FacingCosine(*brute, around(0.0f)), 0.97f) << "and back to the right";
  EXPECT_TRUE(labels.count(53) || labels.count(54)) << "by its turns on the spot";
  Vector3 now;
  brute->GetCharacterPosition(now);
  EXPECT_LT(std::hypot(now.x - centre.x, now.y - centre.y), 1.0f) << "where it stood";
}

// Facing a grunt does not guard the hero: its blows land while he stands, and only his block
// state (label 9, the block button held) turns them aside, blow after blow.
TEST_F(DemoArena, OnlyTheHerosBlockStateTurnsAsideAGruntsBlows) {
  Random::Seed(11);
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  Npc* grunt = FirstGruntFacedByTheHero();
  ASSERT_NE(grunt, nullptr);
  Vector3 at;
  grunt->GetCharacterPosition(at);
  // Steps with the drawn frame's posing, which carries the club with the hand; counts the
  // grunt's swings (its attack state, label 43, entered).
  auto play = [&](int steps, bool guard) {
    int swings = 0;
    bool swinging = false;
    for (int i = 0; i < steps; ++i) {
      g_hero->FaceTowards(at);
      if (guard && HeroLabel() != 9) g_hero->GetStateMachine()->QueueInput(2, 2, 0);
      Step();
      for (int32_t n = 0; n < NPCSpawnMgr::kNpcCount; ++n)
        if (spawns->GetNpcPool().IsUsed(n)) spawns->GetNpcPool().Item(n)->PrepareRender();
      const CharacterState* now = grunt->GetStateMachine()->GetState(-1);
      const bool attacking = now && now->GetStateLabel() == 43;
      if (attacking && !swinging) ++swings;
      swinging = attacking;
    }
    return swings;
  };
  const float full = g_hero->m_health;
  for (int i = 0; i < 500 && g_hero->m_health == full; ++i) play(1, false);
  EXPECT_LT(g_hero->m_health, full) << "a blow from the grunt he faces lands";
  EXPECT_EQ(HeroLabel(), 1) << "he stands, unguarded";
  play(25, true);
  ASSERT_EQ(HeroLabel(), 9);
  const float guarded = g_hero->m_health;
  EXPECT_GE(play(250, true), 2);
  EXPECT_EQ(g_hero->m_health, guarded) << "every blow falls on the guard";
  EXPECT_EQ(HeroLabel(), 9) << "the guard holds after each blow";
}

// The hero's lifting swing (a swipe up during his first swing) throws the grunt he faces up into
// its lifted state and catches it on his sword's point: the blade carries it through the air
// until it lets go, and the grunt lands and fights on.
TEST_F(DemoArena, TheLiftingSwingThrowsAGruntUpOnTheSword) {
  Random::Seed(11);
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  Npc* grunt = FirstGruntFacedByTheHero();
  ASSERT_NE(grunt, nullptr);
  // The drawn frame poses the bodies, and the sword and the club in their hands with them.
  auto poseBoth = [&] {
    g_hero->PrepareRender();
    grunt->PrepareRender();
  };
  Vector3 at;
  grunt->GetCharacterPosition(at);
  const float ground = at.z;
  g_hero->FaceTowards(at);
  CharacterStateMachine* machine = g_hero->GetStateMachine();
  // A tap, then the swipe up as the swing's window for it opens.
  machine->QueueInput(0, 1, 0);
  machine->ProcessInputMarkers(false);
  Step();
  poseBoth();
  ASSERT_EQ(HeroLabel(), 43);
  for (int i = 0; i < 10 && HeroLabel() != 46; ++i) {
    machine->QueueInput(8, 1, 0);
    machine->ProcessInputMarkers(false);
    Step();
    poseBoth();
  }
  ASSERT_EQ(HeroLabel(), 46);
  float highest = ground;
  bool lifted = false;
  WeaponInstance* blade = nullptr;
  for (int i = 0; i < 30; ++i) {
    Step();
    poseBoth();
    grunt->GetCharacterPosition(at);
    highest = std::max(highest, at.z);
    const CharacterState* now = grunt->GetStateMachine()->GetState(-1);
    lifted = lifted || (now && now->GetStateLabel() == 7);
    if (grunt->m_carryingWeapon) blade = grunt->m_carryingWeapon;
  }
  EXPECT_TRUE(lifted);
  ASSERT_NE(blade, nullptr) << "never carried on the blade";
  EXPECT_EQ(blade->GetWeaponId(), 140);
  EXPECT_GT(highest, ground + 1.0f);
  // Once the blade lets go the grunt falls back to the ground.
  for (int i = 0; i < 150 && (grunt->m_carryingWeapon || !grunt->GetMovementController().HasFooting()); ++i) {
    Step();
    poseBoth();
  }
  EXPECT_EQ(grunt->m_carryingWeapon, nullptr);
  EXPECT_TRUE(grunt->GetMovementController().HasFooting());
  EXPECT_FALSE(grunt->m_dead);
}

// The laser turret stands east of the road and looks north, away from the road the hero walks:
// its beams burn more than a fight leaves room for. It wakes when he walks into its field.
TEST_F(DemoArena, TheTurretGuardsTheFieldNorthOfTheArena) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  auto* turret = dynamic_cast<LaserTurret*>(GetLevelObjectById(184));
  ASSERT_NE(turret, nullptr);
  for (int i = 0; i < 100; ++i) Step();
  EXPECT_EQ(turret->GetState(), LaserTurret::kRest);
  g_hero->GetModelInstance().SetPosition(Vector3(-4.0f, 10.0f, 0.0f));  // on the road beside it
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(turret->GetState(), LaserTurret::kRest);
  g_hero->GetModelInstance().SetPosition(Vector3(8.0f, 17.0f, 0.0f));
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(turret->GetState(), LaserTurret::kLocking);
}

// A SPAWN_ marker takes a pooled NPC of the definition its value names (table index in bits 0-9,
// the owner's dummy group in bits 10-19) and queues it for release; a plain character's index
// spawns nothing, nor does a full pool.
TEST_F(DemoArena, ASpawnMarkerReleasesAPooledNpcAtItsOwner) {
  GameplayState* state = LoadAndPlay(1);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  ASSERT_NE(spawns, nullptr);
  ASSERT_NE(g_hero, nullptr);
  ObjectTable<CharacterDef>* defs = ObjectTable<CharacterDef>::Get();
  ASSERT_NE(defs, nullptr);
  int32_t grunt = -1, hero = -1;
  for (int32_t i = 0; i < defs->Count(); ++i) {
    if (defs->At(i) == defs->Find(88)) grunt = i;
    if (defs->At(i) == defs->Find(87)) hero = i;
  }
  ASSERT_GE(grunt, 0);
  ASSERT_GE(hero, 0);
  const size_t queued = spawns->GetReleaseQueue().size();
  EXPECT_EQ(CharacterStateMachine::SpawnFromMarker(*g_hero, hero), nullptr);
  // A group the hero's model does not have: the NPC appears where the hero stands.
  Npc* npc = CharacterStateMachine::SpawnFromMarker(*g_hero, grunt | (27 << 10));
  ASSERT_NE(npc, nullptr);
  EXPECT_TRUE(npc->IsEnabled());
  EXPECT_TRUE(npc->m_spawnedOutside);
  EXPECT_EQ(npc->GetDefinition(), defs->At(grunt));
  EXPECT_EQ(spawns->GetReleaseQueue().size(), queued + 1);
  EXPECT_EQ(spawns->GetReleaseQueue().back(), npc);
  Vector3 at, heroAt;
  npc->GetCharacterPosition(at);
  g_hero->GetCharacterPosition(heroAt);
  EXPECT_LE(std::fabs(at.x - heroAt.x) + std::fabs(at.y - heroAt.y), 0.01f);
  for (int32_t i = 0; i < NPCSpawnMgr::kNpcCount; ++i) spawns->GetNpcPool().Mark(i);
  EXPECT_EQ(CharacterStateMachine::SpawnFromMarker(*g_hero, grunt), nullptr) << "a full pool";
}

}  // namespace
}  // namespace npcs_test
