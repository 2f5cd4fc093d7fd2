// Fighters for the hit tests: characters with a real model (root-motion dummies included) and a
// running state machine compiled from source, listed as the level's characters.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/AnimFixtures.h"
#include "core/PackArchive.h"
#include "game/application/DebugMenu.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/AttackDef.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/HitComputation.h"
#include "game/characters/NPCDef.h"
#include "game/characters/WeaponDef.h"
#include "game/interface/menus/CheatState.h"
#include "game/level/GameplayData.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/ModelCache.h"
#include "states/StatesFixture.h"
#include "support/ModelPacks.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace hits_test {

// Machine 7 has an air death (label 33); machine 8 has none but a fatality death (label 39).
inline const char* const kFighterStates = R"(
machine fighter 7
state idle
  attr StateType 0
  attr StateLabel 0
  on 3 -> hurt
  anim 1
state hurt
  attr StateType 8
  attr HurtLabel 2
  on 5 -> idle
  anim 1
state knocked
  attr StateType 8
  attr HurtLabel 5
  anim 1
state death
  attr StateType 0
  attr StateLabel 3
  anim 1
state airdeath
  attr StateType 0
  attr StateLabel 33
  anim 1
state guard
  attr StateType 0
  attr StateLabel 4
  on 3 -> hurt
  anim 1
    track HURT_block
      event 0 5000 fields 2 0 0
state ghost
  attr StateType 0
  attr StateLabel 6
  anim 1
    track HURT_invulnerable
      event 0 5000 fields 1 0 0
state dazed
  attr StateType 0
  attr StateLabel 7
  anim 1
    track HURT_stun
      event 0 5000 fields 3 10 0
state steady
  attr StateType 0
  attr StateLabel 8
  anim 1
    track HURT_immune
      event 0 5000 fields 0 0 0
state special
  attr StateType 1
  attr StateLabel 9
  attr IsSpecialAttack 1
  attr SpecialAttack 2
  anim 1
state catch
  attr StateType 0
  attr StateLabel 19
  anim 1
state coral
  attr StateType 0
  attr StateLabel 11
  anim 1
    track CORAL_ring
      event 0 1000 0
state swing
  attr StateType 1
  attr StateLabel 12
  attr WeaponAttack 0
  anim 1
    track Attack
      event 100 300 5
state linker
  attr StateType 1
  attr StateLabel 13
  attr WeaponAttack 0
  anim 1
    track Attack
      event 100 300 5
    track WLINK_carry
      event 100 200 0
machine plain 8
state idle
  attr StateType 0
  attr StateLabel 0
  anim 1
state death
  attr StateType 0
  attr StateLabel 3
  anim 1
state finisher
  attr StateType 20
  attr StateLabel 10
  anim 1
state finished
  attr StateType 0
  attr StateLabel 39
  anim 1
)";

// A Character whose virtual hooks answer from public fields. A test sets slots, bonus, multiplier
// or stageDef before an attack, and reads killed, blockedAttacks or switchedTo after it.
class Fighter : public Character {
 public:
  // Each fighter carries its own definition: the hero's kind for the hero, an NPC's otherwise.
  explicit Fighter(int32_t recordType) {
    // The record type picks the definition built below, and GetKind derives its answer from it on
    // each call.
    m_classId = recordType;
    m_team = recordType == kHeroRecordType ? 0 : 1;
    if (recordType == kHeroRecordType) ownDef = std::make_unique<CharacterDef>(CharacterDef::kMCDefType);
    else ownDef = std::make_unique<NPCDef>(nullptr);
    ownDef->m_health = 100.0f;
    // Only a raw pointer is handed over; ownDef keeps the ownership, so replacing ownDef later
    // would need another SetDefinition.
    SetDefinition(ownDef.get());
    SetEnabled(true);
  }
  // Null for a hero, whose plain CharacterDef must not be cast down. Tests that write through the
  // result without a check need a fighter made by Npc().
  NPCDef* NpcDefinition() { return ownDef->IsNpcDef() ? static_cast<NPCDef*>(ownDef.get()) : nullptr; }
  bool CanBePushLifted() const override { return true; }
  // Returns the field without lowering it, so one setting grants slot after slot until a test
  // writes 0.
  int32_t TakeProjectileSlot() override { return slots; }
  int32_t GetKind() const override { return m_classId == kHeroRecordType ? kKindHero : kKindNpc; }
  // Copies the kill globals at the moment of the call, before a later hit can change them. The
  // counter goes up on each call, so a death reported twice shows as 2.
  void OnKilled() override {
    ++killed;
    killKind = g_killKind;
    killSpecial = g_killSpecialAttack;
  }
  void OnAttackBlocked() override { ++blockedAttacks; }
  float GetHitTierBonusDamage() const override { return bonus; }
  float GetDamageMultiplier() const override { return multiplier; }
  // A negative result from Consume means no weapon set to change to. switchedTo then keeps its
  // earlier value and the caller gets false; set 0 is a real answer and counts as a switch.
  bool ConsumeBlockHealth(float damage) override {
    const int32_t set = stages.Consume(stageDef, damage);
    if (set >= 0) switchedTo = set;
    return set >= 0;
  }
  void EndBlockStages() override { stages.End(); }
  // Index -1 asks for the current state. The result is used unchecked, so the machine must already
  // be in a state, as Make leaves it.
  int32_t Label() { return GetStateMachine()->GetState(-1)->GetStateLabel(); }
  void Place(const Vector3& p) { m_model.SetPosition(p); }

  std::unique_ptr<CharacterDef> ownDef;
  int32_t killed = 0;
  // Both values stay at -9 until OnKilled runs, which shows that no kill was reported.
  int32_t killKind = -9;
  int32_t killSpecial = -9;
  int32_t blockedAttacks = 0;
  float bonus = 0.0f;
  float multiplier = 1.0f;
  BlockStageDef stageDef;
  BlockStages stages;
  int32_t switchedTo = -1;
  int32_t slots = 1;
};

// Owns the fighters, the packs and the state library for one test; CharacterList only points at
// the fighters. Derived fixtures that add weapons empty the weapon sets before this TearDown and
// destroy the weapon table after it.
class HitsTest : public states_test::BundleTest {
 protected:
  // A weapon of the blade model (its collision dummies 2 apart along -y, 1 up), the attack its
  // one entry for label 0; both owned by the weapon definition table.
  static AttackDef* AddBladeWeapon(int32_t id, AttackDef* attack) {
    auto* def = new WeaponDef();
    def->m_id = id;
    def->m_model.m_modelId = 2;
    def->m_collision = true;
    def->m_colDummy0 = 6;  // "Dummy_Damage01"
    def->m_colDummy1 = 7;  // "Dummy_Damage02"
    // The two lists are filled together, so index 0 of one belongs to index 0 of the other.
    def->m_attackLabels.push_back(0);
    def->m_attacks.push_back(attack);
    ObjectTable<WeaponDef>::GetOrCreate()->Add(def, id);
    return attack;
  }

  void SetUp() override {
    BundleTest::SetUp();
    bake::ModelRecord model;
    bake::NodeRecord root;
    root.name = "Bone";
    bake::NodeRecord start;
    start.name = "Position_Dummy";
    start.dummy = true;
    // Children of the bone. The dummies copied from this one keep its parent and its dummy flag,
    // and change just the name and position.
    start.parentIndex = 0;
    bake::NodeRecord final = start;
    final.name = "FinalPosition_Dummy";
    // With the 2 up this puts the dummy sqrt(9 + 4) = sqrt(13) from the start, the reach by which
    // the lunge test divides.
    final.position[1] = -3.0f;
    final.position[2] = 2.0f;
    bake::NodeRecord movement = start;
    movement.name = "Movement_Dummy";
    movement.position[1] = -1.0f;
    // The root has to stay first, because parentIndex 0 refers to its place in this list.
    model.nodes = {root, start, final, movement};
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(model));
    // Model 2: a blade whose collision dummies stand 2 apart along -y, one unit up.
    bake::ModelRecord blade;
    bake::NodeRecord hilt = root;
    hilt.name = "Blade";
    bake::NodeRecord tip0 = start;
    tip0.name = "Dummy_Damage01";
    tip0.position[2] = 1.0f;
    bake::NodeRecord tip1 = tip0;
    tip1.name = "Dummy_Damage02";
    // Copied from tip0, so it keeps the height of 1. On the movement dummy at y -1, the blade of a
    // fighter at the origin runs from (0, -1, 1) to (0, -3, 1).
    tip1.position[1] = -2.0f;
    blade.nodes = {hilt, tip0, tip1};
    models.Add("Blade", bake::BuildModel(blade));
    ASSERT_TRUE(models.WriteTo(Dir() + "/models"));
    bake::PackWriter anims;
    // Both keys hold zeros, so the pose is the same at any time and the tests can work out dummy
    // positions by hand.
    anims.Add("Still", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(anims.WriteTo(Dir() + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    ASSERT_TRUE(WriteBundleFile("states_game", states_test::Compile(kFighterStates)));
    ASSERT_TRUE(m_library.Read("states_game", 0));
    // Both machines are marked after the first read and before the reload. A machine added to
    // kFighterStates for Make needs its mark here too.
    m_library.MarkUsed(7);
    m_library.MarkUsed(8);
    ASSERT_TRUE(m_library.Reload("states_game"));
    g_debugNoDamage = 0;
    g_debugInstantKill = 0;
    g_difficulty = 0;
  }
  void TearDown() override {
    // The list holds raw pointers, so it is emptied before the fighters it points at are
    // destroyed.
    CharacterList.clear();
    m_fighters.clear();
    GameplayData::Destroy();
    CheatState::DestroyInstance();
    g_debugNoDamage = 0;
    g_debugInstantKill = 0;
    AnimationCache::Clear();
    // The pack is a member of this fixture and goes away with it, so the static cache must let go
    // of it here.
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    BundleTest::TearDown();
  }

  // A fighter in its idle state with 100 health, listed as a level character.
  Fighter* Make(int32_t recordType, int32_t machine = 7) {
    // The vector holds pointers, so a fighter stays at its address when later calls make the
    // vector grow.
    m_fighters.push_back(std::make_unique<Fighter>(recordType));
    Fighter* f = m_fighters.back().get();
    EXPECT_TRUE(f->GetModelInstance().LoadModel(1));
    f->GetStateMachine()->Init(f, &m_library, machine);
    // Index 0 is idle in both machines because it is written first in each; keep it first when
    // adding states.
    f->GetStateMachine()->ChangeState(0, true, true);
    f->m_health = 100.0f;
    // A height of 2 puts the body point 1 above the feet: the claw test places its victim at z 1.5
    // to get 2.5.
    f->m_collisionSize = Vector3(1.0f, 1.0f, 2.0f);
    CharacterList.push_back(f);
    return f;
  }
  Fighter* Hero() { return Make(Character::kHeroRecordType); }
  Fighter* Npc() { return Make(Character::kNpcRecordType); }

  PackArchive m_models;
  PackArchive m_anims;
  StateMachineLibrary m_library;
  std::vector<std::unique_ptr<Fighter>> m_fighters;
};

}  // namespace hits_test
