// Shared set-up of the hero's tests: a real model and a real state machine, HUD controls whose
// events a test sets, a character to aim at, and the hero made fresh on label 0 with three sets.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CharacterFixture.h"
#include "anim/AnimFixtures.h"
#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AISwitch.h"
#include "game/characters/CharacterState.h"
#include "game/characters/MCDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/WeaponDef.h"
#include "game/level/PathCurve.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/SwipeArea.h"
#include "game/interface/input/VirtualStick.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"
#include "game/level/PlacementBlock.h"
#include "sound/SoundTestUtil.h"
#include "tools/bake/writers/ModelWriter.h"

namespace main_character_test {

// Tests reach these states in two ways: SetStateByLabel goes by StateLabel, ChangeState by
// position from 0, so a new state belongs at the end. "on 16 -> still" is a transition taken on
// event 16. The 7 in the first line is the number SetUp also gives to InstallBodyAndMachine and to
// the definition, and the three have to agree.
const char* const kMachine = R"(
machine hero 7
state still
  attr StateType 0
  attr StateLabel 0
  on 16 -> still
  anim 1
state walk
  attr StateType 0
  attr StateLabel 1
  input 3 0 -> still
  anim 1
    track JOYIN_move
      event 0 1000 5
state look
  attr StateType 0
  attr StateLabel 2
  anim 1
    track JOYIN_look
      event 0 1000 7
state glide
  attr StateType 18
  attr StateLabel 5
  input 4 0 -> glide
  input 5 0 -> glide
  anim 1
state change
  attr StateType 6
  attr StateLabel 6
  anim 1
state guard
  attr StateType 0
  attr StateLabel 7
  on 3 -> guard
  anim 1
    track HURT_guard
      event 0 1000 2
state alert
  attr StateType 0
  attr StateLabel 8
  on 14 -> still
  anim 1
state pickup
  attr StateType 0
  attr StateLabel 9
  attr WeaponToChange 50
  anim 1
state climb
  attr StateType 13
  attr StateLabel 14
  anim 1
state ride
  attr StateType 19
  attr StateLabel 20
  attr RideLabel 6
  on 16 -> still
  anim 1
state ride_slow_right
  attr StateType 19
  attr StateLabel 21
  attr RideLabel 7
  on 16 -> still
  anim 1
state ride_fast_right
  attr StateType 19
  attr StateLabel 22
  attr RideLabel 9
  on 16 -> still
  anim 1
state quiet
  attr StateType 0
  attr StateLabel 23
  anim 1
    track AIOFF_all
      event 0 1000 0
)";

// HUD controls whose events a test sets, as the touch manager's fingers would.
class ScriptedStick : public VirtualStick {
 public:
  // Held with the finger (dx, dy) pixels from where it landed (screen y down).
  void Hold(int32_t dx, int32_t dy, uint32_t extra = 0) {
    UpdateKnob(dx, dy);
    // The events are assigned, not added to, so extra bits from an earlier Hold are gone.
    m_events = kHeld | extra;
  }
  // Changes the events alone. After Set(0) the stick is no longer held, but the knob stays where
  // the last Hold put it.
  void Set(uint32_t events) { m_events = events; }
};
class ScriptedSwipe : public SwipeArea {
 public:
  void Set(uint32_t events) { m_events = events; }
};
class ScriptedButton : public TouchButton {
 public:
  // Nothing in these classes clears the events after a step. A test that sets a press once keeps
  // it through a whole loop of updates, until the next Set.
  void Set(uint32_t events) { m_events = events; }
};

// A character the hero may aim at (record type 86, so no NPC definition is read).
class Dummy : public Character {
 public:
  // Set in the constructor, so the type is known before AddDummy loads the character and gives it
  // the hero's own m_def as its definition.
  Dummy() { m_classId = kHeroRecordType; }
};

class MainCharacterTest : public characters_test::PackedModelsTest {
 protected:
  void SetUp() override {
    PackedModelsTest::SetUp();
    bake::NodeRecord root;
    root.name = "Bone";
    bake::NodeRecord ride;
    ride.name = "Dummy_Ride";
    ride.dummy = true;
    ride.parentIndex = 0;
    // The seat is a child of the root, 1.5 along z. Tests of a dismount compare the hero's
    // position with this point.
    ride.position[2] = 1.5f;
    InstallBodyAndMachine({root, ride}, m_library, kMachine, 7);
    // A fatal failure in a helper returns from that helper alone, so SetUp has to ask for it and
    // stop before it builds a hero without a model.
    if (HasFatalFailure()) return;
    // The result is not used. The call makes sure the world exists before the first character with
    // colliders is made.
    CollisionWorld::GetInstance();
    m_def.m_model.m_modelId = 1;
    m_def.m_stateMachine = 7;
    // Several expected numbers rest on this value: the 150 a revival restores, and the 190 left
    // after 100 ms of burning at 0.1 per ms.
    m_def.m_health = 200.0f;
    m_def.m_mana = 100;
    m_def.m_walkSpeed = 3.0f;
    m_def.m_runSpeed = 6.0f;
    m_def.m_collision.m_size = Vector3(0.8f, 0.8f, 2.0f);
    m_def.m_damageBox.m_size = Vector3(0.8f, 0.8f, 2.0f);
    m_def.m_hitTimer = 1500;
    m_def.m_hitCountTiers = {{5, 1, 2, 3, 0.1f, 11}, {10, 4, 5, 6, 0.25f, 12}};
    m_def.m_fireHurtTime = 3000;
    m_def.m_fireHurtDamage = 2;
    m_def.m_frostHurtTime = 2000;
    m_def.m_frostHurtTimePgt = 0.5f;
    m_def.m_numMeteors = 4;
    m_def.m_meteorModel.m_modelId = 1;
    m_def.m_meteorCrownWeapon = kCrownWeapon;
    for (int32_t& cost : m_def.m_meteorTimeCost) cost = 500;
    m_def.m_affectedByFire = true;
    auto* weapon = new WeaponDef();
    weapon->m_id = kCrownWeapon;
    weapon->m_autoAimRange = 10.0f;
    weapon->m_autoAimAngleRange = 60.0f;
    // The weapon has to be in the table before MakeHero, which puts it into set 1 by its id alone.
    ObjectTable<WeaponDef>::GetOrCreate()->Add(weapon, kCrownWeapon);
    MakeHero();
  }
  // A fresh hero on the machine's label-0 state with three empty sets (the last is the riding
  // set) and the crown's weapon in set 1.
  void MakeHero() {
    Character::ClearHitBitPool();
    m_hero = std::make_unique<MainCharacter>();
    m_hero->LoadWithLibrary(nullptr, &m_library);
    m_hero->SetDefinition(&m_def);
    m_hero->SetInputControls(&m_stick, &m_swipe, &m_button, &m_action, &m_weaponSetButton);
    m_hero->Start();
    WeaponSets& sets = m_hero->GetWeaponSets();
    sets.AllocSets(3);
    sets.AllocUpgrades(3);
    sets.AddWeapon(1, kCrownWeapon, -1, -1);
    sets.SwitchSet(0, true);
    // Comes after the switch to set 0, so a test starts on label 0 whatever state the switch left.
    m_hero->SetStateByLabel(0, Character::kStateLabelTable);
    m_stick.Set(0);
    m_swipe.Set(0);
    m_button.Set(0);
    m_action.Set(0);
    m_weaponSetButton.Set(0);
  }
  // kMachine's pickup state repeats this number as text in WeaponToChange, so the two have to be
  // changed together.
  static constexpr int32_t kCrownWeapon = 50;
  void TearDown() override {
    // The characters go first, while the tables, the HUD and the collision world they were built
    // on still exist. The singletons are then destroyed so that the next test starts with new
    // ones, and the base class, set up first, is torn down last.
    m_others.clear();
    m_hero.reset();
    g_hero = nullptr;
    ObjectTable<CollectableDef>::DestroyInstance();
    ObjectTable<WeaponDef>::DestroyInstance();
    GamePlayUI::DestroyInstance();
    CollisionWorld::DestroyInstance();
    PackedModelsTest::TearDown();
  }
  // The vector holds pointers, so the returned reference stays valid when more dummies are added.
  // It ends with TearDown.
  Dummy& AddDummy(const Vector3& at) {
    m_others.push_back(std::make_unique<Dummy>());
    Dummy& d = *m_others.back();
    d.LoadWithLibrary(nullptr, &m_library);
    d.SetDefinition(&m_def);
    d.Start();
    d.GetModelInstance().SetPosition(at);
    // The position is set on the model after Start, so the colliders have to be moved there
    // explicitly.
    d.GetMovementController().PlaceColliders();
    return d;
  }
  // GetState(-1) is the current state. The result is its StateLabel, not its position in the
  // machine.
  int32_t Label() { return m_hero->GetStateMachine()->GetState(-1)->GetStateLabel(); }
  int32_t Input(int32_t slot) { return m_hero->GetStateMachine()->GetInput(slot); }
  // The assertion ends this helper alone; the calling test goes on after a failure.
  void InState(int32_t label) {
    m_hero->SetStateByLabel(label, Character::kStateLabelTable);
    ASSERT_EQ(Label(), label);
  }

  StateMachineLibrary m_library;
  // The hero and the dummies get a pointer to this one definition. A test can therefore change it
  // after MakeHero, as the frost test does with m_affectedByFrost.
  MCDef m_def;
  ScriptedStick m_stick;
  ScriptedSwipe m_swipe;
  ScriptedButton m_button, m_action, m_weaponSetButton;
  std::unique_ptr<MainCharacter> m_hero;
  std::vector<std::unique_ptr<Dummy>> m_others;
};

}  // namespace main_character_test
