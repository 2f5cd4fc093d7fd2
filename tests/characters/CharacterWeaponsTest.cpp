// A character whose definition names weapon sets: the sets built at start, the weapon markers of
// its current state reaching the weapons in the step, the weapons counting down in the step, and
// an attack state's damage events starting swings, and warnings and weapon links dropped with the
// state left.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CharacterFixture.h"
#include "anim/AnimFixtures.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/characters/ClawPathMover.h"
#include "game/level/GameplayData.h"
#include "game/characters/MCDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponSets.h"
#include "game/level/TrailPool.h"
#include "states/StatesFixture.h"
#include "tests/weapons/WeaponsFixture.h"
#include "tools/bake/writers/ModelWriter.h"

namespace {

// In an event line the first number is the start time, the second the length and the third a value
// for the track: idle's detach starts at 100 and lasts 200, and slash's damage event carries swing
// id 5. Idle has a WLINK_ track and slash has none, a difference the last test depends on.
const char* const kMachine = R"(
machine body 7
state idle
  attr StateType 0
  attr StateLabel 0
  anim 1
    track WWNG_
      event 40 20 0
    track WDETACHED_
      event 100 200 0
    track WLINK_
      event 0 50 0
state slash
  attr StateType 1
  attr StateLabel 3
  attr WeaponAttack 0
  anim 1
    track Attack
      event 100 200 5
)";

// The tests fetch these objects by position, not by id: node 0 is the sword, node 1 Hero, node 2
// Twin, so a record inserted in front shifts them all. Hero's entry has no Set and lands in set 0;
// Twin's second entry gives set 1 a state machine but no weapon.
const char* const kLevel = R"(
struct 1220 Record
  int Set
  int Weapon
  int Dummy
  int HideDummy
  int StateMachine
end

class 162 WeaponDef
  int Level1DmgOrbs
end

class 73 MCDef
  nodes Weapons Record
end

object 140 WeaponDef "Sword"
end

object 87 MCDef "Hero"
  Weapons [
    { id 0
      Weapon 140
      Dummy 9
      HideDummy 4
    }
  ]
end

object 88 MCDef "Twin"
  Weapons [
    { id 0
      Weapon 140
      Dummy 9
      HideDummy 4
    }
    { id 1
      Set 1
      StateMachine 7
    }
  ]
end
)";

// Overrides nothing but the kind, so what the tests observe is Character's own behaviour.
class Armed : public Character {
 public:
  int32_t GetKind() const override { return kKindPlain; }
};

class CharacterWeaponsTest : public characters_test::PackedModelsTest {
 protected:
  // The order matters: the packs and machine 7 must be in place before the character loads, and
  // the sword must be in the table before Start turns weapon id 140 into a weapon.
  void SetUp() override {
    PackedModelsTest::SetUp();
    bake::ModelRecord model;
    bake::NodeRecord root;
    root.name = "Bone";
    model.nodes = {root};
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(model));
    bake::PackWriter anims;
    anims.Add("Step", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    InstallPacks(models, anims);
    // A failed ASSERT inside a helper leaves just that helper, so SetUp has to check for it and
    // stop by itself.
    if (HasFatalFailure()) return;
    LoadMachines(m_library, kMachine, 7);
    if (HasFatalFailure()) return;

    m_level = std::make_unique<weapons_test::Records>(kLevel);
    ASSERT_TRUE(m_level->ok);
    auto* sword = new WeaponDef();
    sword->Load(m_level->Node(0));
    ObjectTable<WeaponDef>::GetOrCreate()->Add(sword, m_level->Node(0).m_id);
    WeaponDef::LinkAll();
    m_def.Load(&m_level->Node(1));
    // This level's MCDef class declares nothing but Weapons, so model, machine and health are set
    // by hand, after Load so that it cannot overwrite them.
    m_def.m_model.m_modelId = 1;
    m_def.m_stateMachine = 7;
    m_def.m_health = 100.0f;
    // The pool is static and outlives a test, so bits taken by an earlier test are given back
    // before this one starts.
    Character::ClearHitBitPool();

    m_character = std::make_unique<Armed>();
    m_character->LoadWithLibrary(nullptr, &m_library);
    m_character->SetDefinition(&m_def);
    m_character->Start();
  }
  void TearDown() override {
    // The character goes first, while the weapon definitions its sets were built from are still in
    // the table.
    m_character.reset();
    ObjectTable<WeaponDef>::DestroyInstance();
    TrailPool::Destroy();
    PackedModelsTest::TearDown();
  }

  StateMachineLibrary m_library;
  std::unique_ptr<weapons_test::Records> m_level;
  MCDef m_def;
  std::unique_ptr<Armed> m_character;
};

TEST_F(CharacterWeaponsTest, ASetsMachineRunsOnTheDefinitionsSharedGraphForThatSet) {
  // Declared before the character so that it is destroyed after it: the character's set machine
  // runs on a graph this definition holds.
  MCDef twin;
  twin.Load(&m_level->Node(2));
  twin.m_model.m_modelId = 1;
  twin.m_stateMachine = 7;
  Armed character;
  character.LoadWithLibrary(nullptr, &m_library);
  character.SetDefinition(&twin);
  character.Start();
  WeaponSets& sets = character.GetWeaponSets();
  ASSERT_EQ(sets.GetSetCount(), 2);
  EXPECT_EQ(sets.GetSetMachine(0), nullptr);  // set 0 runs on the character's own
  ASSERT_NE(sets.GetSetMachine(1), nullptr);
  ASSERT_NE(twin.GetSetGraph(1), nullptr);
  EXPECT_EQ(sets.GetSetMachine(1)->GetGraph(), twin.GetSetGraph(1));
  sets.SwitchSet(1, true);
  EXPECT_EQ(character.GetStateMachine(), sets.GetSetMachine(1));
  EXPECT_EQ(character.GetStateMachine()->GetState(-1)->GetStateLabel(), 0);  // its default state
  sets.AllocSets(0);
}

TEST_F(CharacterWeaponsTest, StartBuildsTheDefinitionsSetsAndTakesUpTheFirst) {
  WeaponSets& sets = m_character->GetWeaponSets();
  EXPECT_EQ(sets.GetOwner(), m_character.get());
  ASSERT_EQ(sets.GetSetCount(), 1);
  EXPECT_EQ(sets.GetCurrentSet(), 0);
  ASSERT_EQ(sets.GetCurrentWeaponCount(), 1);
  EXPECT_EQ(sets.GetWeapon(0)->GetWeaponId(), 140);
  EXPECT_TRUE(sets.GetWeapon(0)->IsModelAttached());

  // A second start rebuilds rather than appends.
  m_character->Start();
  EXPECT_EQ(sets.GetSetCount(), 1);
  EXPECT_EQ(sets.GetCurrentWeaponCount(), 1);
  EXPECT_EQ(m_character->GetClawPathMover(), nullptr);

  // Holding the gameplay data's right claw brings a claw path mover, which steps with it.
  GameplayData::Get()->m_rightClaw = 140;
  m_character->Start();
  ASSERT_NE(m_character->GetClawPathMover(), nullptr);
  EXPECT_EQ(m_character->GetClawPathMover()->GetState(), ClawPathMover::kIdle);
  m_character->Update(10);
  // Without the gameplay data no weapon counts as the right claw, so the next Start drops the
  // mover. It also keeps the setting from reaching later tests.
  GameplayData::Destroy();
  m_character->Start();
  EXPECT_EQ(m_character->GetClawPathMover(), nullptr);
}

TEST_F(CharacterWeaponsTest, TheStepDispatchesMarkersToTheWeaponsAndUpdatesThem) {
  WeaponSets& sets = m_character->GetWeaponSets();
  ASSERT_EQ(sets.GetCurrentWeaponCount(), 1);
  WeaponInstance* sword = sets.GetWeapon(0);
  m_character->GetModelInstance().PlayAnimation(1, true, true, 0);
  bool warned = false;
  int32_t detachedAt = -1;
  int32_t timerAfter = 0;
  // Sixteen steps of 10 cover 0 to 160: past the warning window, 40 to 60, and past the detach at
  // 100, but not to the detach's end. The first positive timer is kept, which is 200 less the one
  // step already counted, so 190.
  for (int32_t t = 0; t < 160; t += 10) {
    m_character->Update(10);
    warned = warned || sword->IsWarning();
    if (detachedAt < 0 && sword->GetDetachTimer() > 0) {
      detachedAt = t;
      timerAfter = sword->GetDetachTimer();
    }
  }
  EXPECT_TRUE(warned);
  EXPECT_FALSE(sword->IsWarning());  // the window has passed
  ASSERT_GE(detachedAt, 0);
  EXPECT_FALSE(sword->IsModelAttached());
  // The weapon's own update ran in the same step as the detach event: the timer already counts.
  EXPECT_EQ(timerAfter, 190);
  const int32_t left = sword->GetDetachTimer();
  // Runs just as many steps as the remaining time needs, so the model has to be back as soon as
  // the timer runs out.
  for (int32_t t = 0; t < left; t += 10) m_character->Update(10);
  EXPECT_TRUE(sword->IsModelAttached());
}

TEST_F(CharacterWeaponsTest, AnAttackStatesDamageEventStartsASwing) {
  WeaponSets& sets = m_character->GetWeaponSets();
  ASSERT_EQ(sets.GetCurrentWeaponCount(), 1);
  sets.GetWeapon(0)->SetWarning(true);
  sets.GetWeapon(0)->SetCarrying(true);
  m_character->SetStateByLabel(3, Character::kStateLabelTable);
  EXPECT_FALSE(sets.GetWeapon(0)->IsWarning());  // left with the state that raised it
  // The weapon-link state left lets go of what its weapons carried; one without links does not.
  EXPECT_FALSE(sets.GetWeapon(0)->IsCarrying());
  sets.GetWeapon(0)->SetCarrying(true);
  m_character->SetStateByLabel(0, Character::kStateLabelTable);
  EXPECT_TRUE(sets.GetWeapon(0)->IsCarrying());
  m_character->SetStateByLabel(3, Character::kStateLabelTable);
  ASSERT_EQ(m_character->GetStateMachine()->GetCurrentIndex(), 1);
  // Restarts the animation so that event times count from zero here, whatever the state changes
  // above did.
  m_character->GetModelInstance().PlayAnimation(1, true, true, 0);
  EXPECT_EQ(sets.GetHitBit(), -1);
  // Fifteen steps reach 150, inside the damage event that runs from 100 to 300, so the swing is
  // still open and holds its hit bit when checked.
  for (int32_t t = 0; t < 150; t += 10) m_character->Update(10);
  EXPECT_EQ(sets.GetSwingId(), 5);
  EXPECT_GE(sets.GetHitBit(), 0);
}

}  // namespace
