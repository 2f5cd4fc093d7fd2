// The hero on a real model and a real state machine, driven through scripted HUD controls: the
// input codes its controls queue, the stick's turn and speed, auto-aim, the approach to a target,
// rail flight, weapon-set requests, element props, the hit chain, the meteor crown, death,
// revival, mounting and riding.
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

namespace {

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
    m_events = kHeld | extra;
  }
  void Set(uint32_t events) { m_events = events; }
};
class ScriptedSwipe : public SwipeArea {
 public:
  void Set(uint32_t events) { m_events = events; }
};
class ScriptedButton : public TouchButton {
 public:
  void Set(uint32_t events) { m_events = events; }
};

// A character the hero may aim at (record type 86, so no NPC definition is read).
class Dummy : public Character {
 public:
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
    ride.position[2] = 1.5f;
    InstallBodyAndMachine({root, ride}, m_library, kMachine, 7);
    if (HasFatalFailure()) return;
    CollisionWorld::GetInstance();
    m_def.m_model.m_modelId = 1;
    m_def.m_stateMachine = 7;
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
    m_hero->SetStateByLabel(0, Character::kStateLabelTable);
    m_stick.Set(0);
    m_swipe.Set(0);
    m_button.Set(0);
    m_action.Set(0);
    m_weaponSetButton.Set(0);
  }
  static constexpr int32_t kCrownWeapon = 50;
  void TearDown() override {
    m_others.clear();
    m_hero.reset();
    g_hero = nullptr;
    ObjectTable<CollectableDef>::DestroyInstance();
    ObjectTable<WeaponDef>::DestroyInstance();
    GamePlayUI::DestroyInstance();
    CollisionWorld::DestroyInstance();
    PackedModelsTest::TearDown();
  }
  Dummy& AddDummy(const Vector3& at) {
    m_others.push_back(std::make_unique<Dummy>());
    Dummy& d = *m_others.back();
    d.LoadWithLibrary(nullptr, &m_library);
    d.SetDefinition(&m_def);
    d.Start();
    d.GetModelInstance().SetPosition(at);
    d.GetMovementController().PlaceColliders();
    return d;
  }
  int32_t Label() { return m_hero->GetStateMachine()->GetState(-1)->GetStateLabel(); }
  int32_t Input(int32_t slot) { return m_hero->GetStateMachine()->GetInput(slot); }
  void InState(int32_t label) {
    m_hero->SetStateByLabel(label, Character::kStateLabelTable);
    ASSERT_EQ(Label(), label);
  }

  StateMachineLibrary m_library;
  MCDef m_def;
  ScriptedStick m_stick;
  ScriptedSwipe m_swipe;
  ScriptedButton m_button, m_action, m_weaponSetButton;
  std::unique_ptr<MainCharacter> m_hero;
  std::vector<std::unique_ptr<Dummy>> m_others;
};

TEST_F(MainCharacterTest, ControlEventsQueueTheirInputCodes) {
  struct Case {
    const char* what;
    ScriptedButton* button;  // null: stick or swipe below
    int which;               // 0 stick (held at dx), 1 swipe
    uint32_t events;
    int32_t dx;
    int32_t slot, code;
  };
  ScriptedButton* none = nullptr;
  const Case cases[] = {
      {"stick held at 100 %", none, 0, 0, 35, 0, 5},
      {"stick held at 51 %", none, 0, 0, 25, 0, 4},
      {"stick held at 29 %", none, 0, 0, 19, 0, -1},
      {"stick held pointing down", none, 0, TouchButton::kDown, 35, 0, 9},
      {"stick released", none, 0, TouchButton::kReleased, -1, 0, 3},
      {"stick double tap", none, 0, TouchButton::kDoubleTap, -1, 0, 11},
      {"swipe tap", none, 1, TouchButton::kTap | TouchButton::kReleased, 0, 1, 0},
      {"swipe right", none, 1, TouchButton::kRight, 0, 1, 10},
      {"swipe up", none, 1, TouchButton::kUp, 0, 1, 8},
      {"swipe held without special attacks", none, 1, TouchButton::kHeld, 0, 1, -1},
      {"button pressed", &m_button, 2, TouchButton::kPressBegan, 0, 2, 2},
      {"button tapped", &m_button, 2, TouchButton::kTap | TouchButton::kReleased, 0, 2, 0},
      {"button held", &m_button, 2, TouchButton::kHeld, 0, 2, 1},
      {"action button released", &m_action, 2, TouchButton::kReleased, 0, 7, 3},
      {"weapon-set button pressed", &m_weaponSetButton, 2, TouchButton::kPressBegan, 0, 3, 2},
  };
  g_specialAttacksEnabled = 0;
  for (const Case& c : cases) {
    MakeHero();
    if (c.button) c.button->Set(c.events);
    else if (c.which == 1) m_swipe.Set(c.events);
    else if (c.dx >= 0) m_stick.Hold(c.dx, 0, c.events);
    else m_stick.Set(c.events);
    m_hero->HandleHudInput();
    EXPECT_EQ(Input(c.slot), c.code) << c.what;
  }
  // A held swipe queues the special-attack input only while special attacks are on and mana lasts.
  g_specialAttacksEnabled = 1;
  m_swipe.Set(TouchButton::kHeld);
  m_hero->HandleHudInput();
  EXPECT_EQ(Input(1), 1);
}

TEST_F(MainCharacterTest, StickSpeedsFollowTheMagnitudeLevels) {
  struct Case {
    int32_t dx, dy;
    float speed;  // -1: left as it was
  };
  // The magnitude is the squared knob distance over 35 squared: 19 px give 29 %, (12, 15) 30 %,
  // 25 px 51 %, 35 px 100 %.
  const Case cases[] = {{19, 0, -1.0f}, {12, 15, 0.0f}, {25, 0, 3.0f * 21 * 0.02f}, {35, 0, 6.0f}};
  InState(1);
  for (const Case& c : cases) {
    m_hero->GetMotionState().m_forwardSpeed = 7.0f;
    m_stick.Hold(c.dx, c.dy);
    m_hero->UpdateStickMovement();
    EXPECT_NEAR(m_hero->GetMotionState().m_forwardSpeed, c.speed < 0 ? 7.0f : c.speed, 1e-5f) << c.dx;
  }
  // After a catch the landing counter holds the stick for the next two state entries.
  m_hero->GetMovementController().m_settleCounter = 2;
  m_hero->GetMotionState().m_forwardSpeed = 7.0f;
  for (int entries = 0; entries < 3; ++entries) {
    m_hero->UpdateStickMovement();
    EXPECT_EQ(m_hero->GetMotionState().m_forwardSpeed, entries < 2 ? 7.0f : 6.0f) << entries;
    InState(1);
  }
  // Released, or in a state whose JOYIN_ marker forbids moving, the hero stands.
  m_stick.Set(0);
  m_hero->UpdateStickMovement();
  EXPECT_EQ(m_hero->GetMotionState().m_forwardSpeed, 0.0f);
  InState(2);
  m_stick.Hold(35, 0);
  m_hero->UpdateStickMovement();
  EXPECT_EQ(m_hero->GetMotionState().m_forwardSpeed, 0.0f);
  // It still turns there. A camera of yaw 0 looks along -y with -x on its right: the stick up
  // faces the hero away from the camera, the stick right to the camera's right.
  struct Turn {
    int32_t dx, dy;
    Vector3 facing;
  };
  for (Turn t : {Turn{35, 0, Vector3(-1, 0, 0)}, Turn{0, -35, Vector3(0, -1, 0)}, Turn{-35, 0, Vector3(1, 0, 0)}}) {
    m_stick.Hold(t.dx, t.dy);
    m_hero->UpdateStickMovement();
    Quaternion r;
    m_hero->GetRotation(r);
    const Vector3 f = MainCharacter::FacingVector(r);
    EXPECT_NEAR(f.x, t.facing.x, 1e-4f) << t.dx << " " << t.dy;
    EXPECT_NEAR(f.y, t.facing.y, 1e-4f) << t.dx << " " << t.dy;
  }
}

TEST_F(MainCharacterTest, AStateWithFlag400QueuesTheStickAgainOnlyAfterARelease) {
  InState(5);
  ASSERT_TRUE(m_hero->GetStateMachine()->GetState(-1)->GetFlags() & 0x400);
  std::vector<bool> taken;
  for (uint32_t held : {1u, 1u, 0u, 1u}) {
    if (held) m_stick.Hold(35, 0);
    else m_stick.Set(TouchButton::kReleased);
    const bool armed = m_hero->m_stickRearmed;
    m_hero->HandleHudInput();
    taken.push_back(held && armed);
  }
  EXPECT_EQ(taken, (std::vector<bool>{true, false, false, true}));
}

TEST_F(MainCharacterTest, AutoAimPrefersTheConeAndTakesTheNearestBehindOnlyWithAnIdleStick) {
  // Set 1 holds a weapon aiming 10 units ahead within 60 degrees; the hero faces -y.
  m_hero->GetWeaponSets().SwitchSet(1, true);
  m_hero->SetStateByLabel(0, Character::kStateLabelTable);
  CharacterState* state = m_hero->GetStateMachine()->GetState(-1);
  Dummy& far = AddDummy(Vector3(0, -4, 0));       // on the axis: score 4
  Dummy& aside = AddDummy(Vector3(0.5f, -2, 0));  // 14 degrees off: score 2 + 0.5
  Dummy& behind = AddDummy(Vector3(0, 1.5f, 0));
  AddDummy(Vector3(0, 12, 0));  // out of reach
  CollisionWorld::GetInstance()->Build();
  EXPECT_EQ(m_hero->FindAttackTarget(state, true), &aside);
  aside.SetEnabled(false);
  EXPECT_EQ(m_hero->FindAttackTarget(state, true), &far);
  far.SetEnabled(false);
  EXPECT_EQ(m_hero->FindAttackTarget(state, true), &behind) << "nothing ahead, the stick idle";
  m_stick.Hold(35, 0);
  EXPECT_EQ(m_hero->FindAttackTarget(state, true), nullptr) << "the stick in use";
  m_stick.Set(0);
  // Destructibles only when characters are not wanted.
  EXPECT_EQ(m_hero->FindAttackTarget(state, false), nullptr);
  EXPECT_EQ(m_hero->FindNearestTarget(), &behind);
}

TEST_F(MainCharacterTest, NeitherTheAimNorTheNearestTargetIsEverACorpseOrOneWornToNothing) {
  m_hero->GetWeaponSets().SwitchSet(1, true);
  m_hero->SetStateByLabel(0, Character::kStateLabelTable);
  CharacterState* state = m_hero->GetStateMachine()->GetState(-1);
  Dummy& corpse = AddDummy(Vector3(0, -2, 0));   // on the axis, the best score
  Dummy& spent = AddDummy(Vector3(0, -3, 0));    // worn to 0 by a hit that could not kill
  Dummy& behind = AddDummy(Vector3(0, 1.5f, 0));  // dead, the nearest of all
  Dummy& live = AddDummy(Vector3(0.5f, -5, 0));
  CollisionWorld::GetInstance()->Build();
  corpse.TakeHit(nullptr, corpse.m_health, true);
  behind.TakeHit(nullptr, behind.m_health, true);
  spent.TakeHit(nullptr, spent.m_health, false);
  ASSERT_TRUE(corpse.m_dead && behind.m_dead);
  ASSERT_FALSE(spent.m_dead);
  EXPECT_EQ(m_hero->FindAttackTarget(state, true), &live);
  EXPECT_EQ(m_hero->FindNearestTarget(), &live);
  live.SetEnabled(false);
  EXPECT_EQ(m_hero->FindAttackTarget(state, true), nullptr) << "the stick idle, and still none behind";
  EXPECT_EQ(m_hero->FindNearestTarget(), nullptr);
}

TEST_F(MainCharacterTest, TheApproachClosesToContactInHalfTheAnimation) {
  Dummy& target = AddDummy(Vector3(0, -5, 0));
  m_hero->m_target = &target;
  m_hero->m_approachingTarget = true;
  m_hero->ApproachTarget();
  ASSERT_TRUE(m_hero->m_externalVelocityActive);
  // Both bodies are 0.8 x 0.8 x 2 boxes: half diagonal |(0.8, 0.8, 2)| / 2 each.
  const float r = Vector3(0.8f, 0.8f, 2.0f).Length() * 0.5f;
  const float gap = 5.0f - 2.0f * r;
  // The animation lasts 1000 ms: the gap closes in 500.
  EXPECT_NEAR(m_hero->m_externalVelocity.y, -gap * 1000.0f / 500.0f, 1e-3f);
  EXPECT_NEAR(m_hero->m_externalVelocity.x, 0.0f, 1e-5f);
  // Leaving the attack state ends the approach.
  m_hero->ReleaseHitBit();
  EXPECT_FALSE(m_hero->m_approachingTarget);
  EXPECT_FALSE(m_hero->m_externalVelocityActive);
  EXPECT_EQ(m_hero->m_target, nullptr);
}

TEST_F(MainCharacterTest, RailFlightDeceleratesAcceleratesAndADashAgainstTheDriftStopsIt) {
  ASSERT_NE(m_hero->GetPlacement(), nullptr);
  MainCharacter::FlyParams fly;
  fly.maxSpeed = 10.0f;
  fly.minAcceleration = 20.0f;
  fly.maxAcceleration = 40.0f;
  fly.deceleration = 5.0f;
  fly.maxRoll = 30;
  fly.maxPitch = 20;
  fly.dashAcceleration = 100.0f;
  fly.dashMaxSpeed = 20.0f;
  fly.dashDuration = 400;
  m_hero->SetFlyParams(fly, 4.0f, 3.0f, 50.0f, 40.0f);
  const PlacementBlock& placement = *m_hero->GetPlacement();
  EXPECT_EQ(placement.m_offsetLimits, Vector3(4.0f, 0.0f, 3.0f));
  EXPECT_EQ(placement.m_sidePercent, 50);

  // Drifting right at 4 units a second, no stick: 5 per second less speed.
  m_hero->m_flightVelocity[0] = 4.0f;
  m_stick.Set(0);
  m_hero->UpdateFlight(100);
  EXPECT_NEAR(m_hero->m_flightVelocity[0], 3.5f, 1e-5f);
  EXPECT_NEAR(placement.m_pathOffset.x, 0.35f, 1e-5f);
  EXPECT_NEAR(placement.m_rollAngle, 3.5f * 30.0f / 10.0f * 0.017453292f, 1e-5f);

  // The stick fully left: the acceleration is the maximum at 100 %.
  m_stick.Hold(-35, 0);
  m_hero->UpdateFlight(100);
  EXPECT_NEAR(m_hero->m_flightVelocity[0], 3.5f - 0.5f - 4.0f, 1e-4f);

  // A dash to the right against a drift to the left stops the drift first.
  m_hero->m_flightVelocity[0] = -3.0f;
  m_stick.Hold(35, 0);
  m_swipe.Set(TouchButton::kPressBegan);
  m_hero->UpdateFlight(40);
  EXPECT_EQ(m_hero->m_dashTimer, 400);
  EXPECT_EQ(m_hero->m_flightVelocity[0], 0.0f);
  // The dash then pushes right, stick or not, and ends with no speed after its duration.
  m_swipe.Set(0);
  m_stick.Set(0);
  m_hero->UpdateFlight(40);
  EXPECT_GT(m_hero->m_flightVelocity[0], 0.0f);
  for (int i = 0; i < 10; ++i) m_hero->UpdateFlight(40);
  EXPECT_EQ(m_hero->m_dashTimer, 0);
  EXPECT_EQ(m_hero->m_flightVelocity[0], 0.0f);

  // No dash from a standstill.
  m_swipe.Set(TouchButton::kPressBegan);
  m_stick.Set(0);
  m_hero->UpdateFlight(40);
  EXPECT_EQ(m_hero->m_dashTimer, 0);
}

TEST_F(MainCharacterTest, AWeaponSetRequestWaitsForThreeQuartersOfAChangeAnimation) {
  InState(6);
  m_hero->GetModelInstance().SetAnimationTime(700);
  m_hero->SetWeaponSet(1);
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 0);
  EXPECT_EQ(m_hero->GetWeaponSet(), 1) << "the pending request is what the profile keeps";
  m_hero->GetModelInstance().SetAnimationTime(750);
  m_hero->ApplyRequestedWeaponSet();
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 0) << "75 % is not past 75 %";
  m_hero->GetModelInstance().SetAnimationTime(760);
  m_hero->ApplyRequestedWeaponSet();
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 1);
  EXPECT_EQ(Label(), 6) << "the state of the label is entered again";
  // A set the hero lacks is dropped, not reported for ever.
  m_hero->SetWeaponSet(7);
  EXPECT_EQ(m_hero->GetWeaponSet(), 1);
}

TEST_F(MainCharacterTest, ElementsPutTheirPropsAndHurtsOnTargetsAndTheHitChainFindsItsTier) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
  for (int32_t id = 0; id < 3; ++id) {
    auto* def = new CollectableDef();
    def->m_id = 300 + id;
    def->m_signGroup = MainCharacter::kFire;
    table->Add(def, 300 + id);
  }
  m_def.m_propIds[MCDef::kEnemyBurningProp] = 41;
  m_def.m_propIds[MCDef::kEnemyFrostProp] = 42;
  EXPECT_EQ(m_hero->GetEnemyBurningProp(), 0) << "no fire in the set yet";
  for (int32_t slot = 0; slot < 3; ++slot) m_hero->GetWeaponSets().SetUpgradeSlot(0, slot, 300 + slot);
  EXPECT_EQ(m_hero->GetEnemyBurningProp(), 41);
  EXPECT_EQ(m_hero->GetEnemyFrostProp(), 0);

  Dummy& target = AddDummy(Vector3(0, -2, 0));
  struct Row {
    int hits;
    float bonus;
    int32_t red;
  };
  // A chain of 4 has no tier, 5 to 9 the 5-hit tier, 10 on the 10-hit one.
  const Row rows[] = {{4, 0.0f, 0}, {5, 0.1f, 1}, {7, 0.1f, 1}, {10, 0.25f, 4}};
  int done = 0;
  for (const Row& r : rows) {
    for (; done < r.hits; ++done) m_hero->OnHitLanded(&target, nullptr);
    EXPECT_FLOAT_EQ(m_hero->GetHitTierBonusDamage(), r.bonus) << r.hits;
    EXPECT_EQ(m_hero->GetHitTierRed(), r.red) << r.hits;
  }
  EXPECT_EQ(target.m_burnTime, 3000);
  EXPECT_FLOAT_EQ(target.m_burnDamage, 2.0f / 3000.0f) << "per ms";
  EXPECT_EQ(target.m_frostTime, 0);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetCounterValue(), 10);
  // The tier reached shows in the reward panel for 5000 ms: text, extra orbs, bonus damage.
  const GamePlayUI::RewardRecord& reward = GamePlayUI::GetInstance()->GetReward();
  EXPECT_EQ(GamePlayUI::GetInstance()->GetRewardPanelTime(), 5000);
  EXPECT_EQ(reward.textId, 12);
  EXPECT_EQ(reward.amounts[0], 4);
  EXPECT_EQ(reward.amounts[1], 5);
  EXPECT_EQ(reward.amounts[2], 6);
  EXPECT_EQ(reward.bonus, 0) << "a bonus below one percent shows no bonus line";
  // "HitTimer" without a hit ends the chain.
  m_hero->Update(1500);
  EXPECT_EQ(m_hero->m_hitChainCount, 0);
}

TEST_F(MainCharacterTest, TheMeteorCrownCirclesBlocksAndLimitsProjectiles) {
  ASSERT_EQ(m_hero->GetMeteorCount(), 4);
  EXPECT_EQ(m_hero->TakeProjectileSlot(), 1) << "no crown, no limit";
  m_hero->GetWeaponSets().SwitchSet(1, true);
  m_hero->SetStateByLabel(0, Character::kStateLabelTable);
  m_hero->UpdateMeteors(0);
  ASSERT_TRUE(m_hero->IsCrownActive());
  // The hero at the origin: the crown's centre is 1.2 above it. With the default spread of 90
  // degrees meteor 0 sits at spread +45 degrees and spin 0, meteor 1 at -67.5 degrees and spin 90.
  const Vector3 m0 = m_hero->GetMeteor(0)->GetPosition();
  EXPECT_NEAR(m0.x, 0.0f, 1e-4f);
  EXPECT_NEAR(m0.y, 1.5f, 1e-4f);
  EXPECT_NEAR(m0.z, 1.2f, 1e-4f);
  const Vector3 m1 = m_hero->GetMeteor(1)->GetPosition();
  EXPECT_NEAR(m1.x, 1.5f * std::sin(1.1780972f), 1e-4f);
  EXPECT_NEAR(m1.y, 0.0f, 1e-4f);
  EXPECT_NEAR(m1.z, 1.2f - 1.5f * std::cos(1.1780972f), 1e-4f);
  // Blocking draws the meteors onto a ring of radius 0.4987 across the facing, 0.9646 ahead.
  InState(7);
  for (int i = 0; i < 25; ++i) m_hero->UpdateMeteors(40);
  EXPECT_EQ(m_hero->GetCrownBlend(), 1000);
  for (int32_t i = 0; i < 4; ++i) {
    const Vector3 p = m_hero->GetMeteor(i)->GetPosition();
    EXPECT_NEAR(p.y, -0.9646f, 1e-3f) << i;
    EXPECT_NEAR(std::hypot(p.x, p.z - 1.2f), 0.4987f, 1e-3f) << i;
  }

  // Four projectiles take the four meteors; the fifth waits for the first to regrow.
  EXPECT_EQ(m_hero->TakeProjectileSlot(), 1);
  m_hero->UpdateMeteors(100);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_hero->TakeProjectileSlot(), 1);
  EXPECT_FALSE(m_hero->GetMeteor(0)->IsVisible());
  EXPECT_EQ(m_hero->TakeProjectileSlot(), 0);
  m_hero->UpdateMeteors(399);
  EXPECT_EQ(m_hero->TakeProjectileSlot(), 0);
  m_hero->UpdateMeteors(1);
  EXPECT_TRUE(m_hero->GetMeteor(0)->IsVisible());
  EXPECT_EQ(m_hero->TakeProjectileSlot(), 1);
  EXPECT_EQ(m_hero->GetMeteorTimer(0), 500);
}

TEST_F(MainCharacterTest, DeathPlaysItsSoundAndRevivalKeepsAtLeastThreeQuartersOfHealth) {
  ASSERT_TRUE(Write(m_dir + "/s/s108", sound_test::StereoWav(3200)));
  mgr->LoadSounds();
  m_hero->Die(0);
  EXPECT_TRUE(m_hero->m_dead);
  bool played = false;
  for (int slot = 0; slot < 20; ++slot) {
    const SoundMgr::Slot s = mgr->GetSlot(slot);
    played = played || (s.active && s.sound == MainCharacter::kDeathSound);
  }
  EXPECT_TRUE(played);
  struct Case {
    float left, after;
  };
  // Maximum health 200.
  for (Case c : {Case{10.0f, 150.0f}, Case{180.0f, 180.0f}}) {
    m_hero->m_dead = true;
    m_hero->m_health = c.left;
    m_hero->Revive();
    EXPECT_FALSE(m_hero->m_dead);
    EXPECT_FLOAT_EQ(m_hero->m_health, c.after);
  }
}

TEST_F(MainCharacterTest, MountingRidesWithTheLastSetAndTheButtonDismountsAfterASecond) {
  Dummy& creature = AddDummy(Vector3(0, -3, 0));
  m_hero->SetWeaponSet(1);  // a standing request, as the profile leaves one
  ASSERT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 1);
  m_hero->Mount(&creature, 6, 0, nullptr, 2.0f, 1000.0f);
  ASSERT_EQ(m_hero->GetMount(), &creature);
  m_hero->ApplyRequestedWeaponSet();
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 2) << "the riding set stays while riding";
  EXPECT_EQ(m_hero->m_setBeforeMounting, 1);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetGaugeMode(), 1);
  m_button.Set(TouchButton::kPressBegan);
  for (int i = 0; i < 25; ++i) m_hero->UpdateRideControls(40);
  EXPECT_EQ(m_hero->GetMount(), &creature) << "1000 ms are not more than 1000";
  m_hero->UpdateRideControls(40);
  EXPECT_EQ(m_hero->GetMount(), nullptr);
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 1);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetGaugeMode(), 0);
  EXPECT_EQ(Label(), 2);
  // Without a mount a dismount request does nothing.
  m_hero->RequestDismount(true, true);
  EXPECT_EQ(Label(), 2);
}

TEST_F(MainCharacterTest, ARidePathRampsTheSpeedAndTheStickSwitchesRideLabelsInPhase) {
  Dummy& creature = AddDummy(Vector3(0, 0, 0));
  PathCurve path;
  for (float x : {0.0f, 10.0f, 20.0f}) path.AddPoint(Vector3(x, 0, 0));
  path.Build();
  m_hero->Mount(&creature, 6, 0, &path, 2.0f, 1000.0f);
  ASSERT_EQ(m_hero->GetStateMachine()->GetState(-1)->GetSubLabel(), 6);
  EXPECT_FLOAT_EQ(m_hero->m_rideProgress, 1.0f);
  m_hero->UpdateRide(100);
  EXPECT_NEAR(m_hero->m_rideProgress, 1.2f, 1e-5f) << "2.0 over 1000 ms: 0.002 per ms";
  EXPECT_NEAR(creature.GetMotionState().m_motionScale, 1.2f, 1e-5f);
  for (int i = 0; i < 10; ++i) m_hero->UpdateRide(100);
  EXPECT_FLOAT_EQ(m_hero->m_rideProgress, 2.0f);

  // The stick right at level 2 switches to ride label 9 keeping the animation's phase.
  m_hero->GetModelInstance().SetAnimationTime(430);
  m_stick.Hold(35, 0);
  m_hero->UpdateRide(40);
  EXPECT_EQ(m_hero->GetStateMachine()->GetState(-1)->GetSubLabel(), 9);
  EXPECT_EQ(m_hero->GetModelInstance().GetAnimationTime(), 430);
  EXPECT_EQ(creature.GetModelInstance().GetAnimationTime(), 430);
  // Level 1 to the right: label 7.
  m_stick.Hold(25, 0);
  m_hero->UpdateRide(40);
  EXPECT_EQ(m_hero->GetStateMachine()->GetState(-1)->GetSubLabel(), 7);
  // A contact ends the ride along the path with event 16.
  m_hero->RequestDismount(false, true);
  EXPECT_EQ(Label(), 0);
  EXPECT_FLOAT_EQ(m_hero->m_rideProgress, 1.0f);
}

TEST_F(MainCharacterTest, OrbsShowOnTheHudAndSpendingTakesNoMoreThanTheHeroHasOrTheSetTakes) {
  m_hero->SetOrbs(10);
  m_hero->AddOrbs(5);
  EXPECT_EQ(m_hero->GetOrbs(), 15);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetOrbPanelTime(), 5000);
  // Set 1's weapon tops out at 10 damage orbs.
  WeaponDef* weapon = WeaponDef::Find(kCrownWeapon);
  ASSERT_NE(weapon, nullptr);
  for (int32_t level = 0; level < WeaponDef::kLevels; ++level) weapon->m_damageOrbs[level] = 2 * (level + 1);
  WeaponSets& sets = m_hero->GetWeaponSets();
  struct Case {
    int32_t ask, heroAfter, setAfter;
  };
  // 4 fit; of 100 asked only the hero's 11 are offered and 6 fit; a negative ask spends nothing.
  for (Case c : {Case{4, 11, 4}, Case{100, 5, 10}, Case{-3, 5, 10}}) {
    m_hero->SpendOrbsOnDamage(1, c.ask);
    EXPECT_EQ(m_hero->GetOrbs(), c.heroAfter) << c.ask;
    EXPECT_EQ(sets.GetDamageOrbs(1), c.setAfter) << c.ask;
  }
}

TEST_F(MainCharacterTest, ACheckpointLoadKeepsThePresentHealthAndManaAsWholeNumbers) {
  m_hero->m_health = 120.0f;
  m_hero->m_manaRestoreDelay = 700;
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(m_hero->SaveState(out));
  m_hero->m_health = 37.6f;
  m_hero->m_mana = 12.9f;
  m_hero->m_manaRestoreDelay = 0;
  InState(7);
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, out.Tell(), out.Data());
  ASSERT_TRUE(m_hero->LoadState(in));
  EXPECT_EQ(m_hero->m_health, 37.0f);
  EXPECT_EQ(m_hero->m_mana, 12.0f);
  EXPECT_EQ(m_hero->m_manaRestoreDelay, 700);
  EXPECT_EQ(Label(), 1);
  // A record cut short is refused.
  MemoryStream cut;
  cut.Open(MemoryStream::kModeRead, out.Tell() - 2, out.Data());
  EXPECT_FALSE(m_hero->LoadState(cut));
}

TEST_F(MainCharacterTest, AStunnedHeroIgnoresItsControlsAndOutOfCombatComesAfterFiveSeconds) {
  m_hero->m_stunTime = 200;
  m_stick.Hold(35, 0);
  m_hero->Update(40);
  EXPECT_EQ(Input(0), -1);
  EXPECT_TRUE(GamePlayUI::GetInstance()->AreControlsFrozen());
  m_hero->m_stunTime = 0;
  m_hero->Update(40);
  EXPECT_EQ(Input(0), 5);
  EXPECT_FALSE(GamePlayUI::GetInstance()->AreControlsFrozen());

  // A state with a transition on event 14 waits 5000 ms from its entry while no enemy is near.
  m_stick.Set(0);
  InState(8);
  for (int i = 0; i < 124; ++i) m_hero->Update(40);
  EXPECT_EQ(Label(), 8);
  m_hero->Update(40);
  EXPECT_EQ(Label(), 0);
}

TEST_F(MainCharacterTest, TheHerosDamageFactorFollowsItsSetsDamageLevel) {
  WeaponDef* weapon = WeaponDef::Find(kCrownWeapon);
  ASSERT_NE(weapon, nullptr);
  const int32_t orbs[WeaponDef::kLevels] = {0, 20, 50, 100, 200};
  const float mult[WeaponDef::kLevels] = {1.0f, 1.2f, 1.4f, 1.7f, 2.0f};
  for (int32_t level = 0; level < WeaponDef::kLevels; ++level) {
    weapon->m_damageOrbs[level] = orbs[level];
    weapon->m_damageMult[level] = mult[level];
  }
  EXPECT_FLOAT_EQ(m_hero->GetDamageMultiplier(), 1.0f) << "set 0 holds no weapon";
  m_hero->GetWeaponSets().SwitchSet(1, true);
  WeaponSets& sets = m_hero->GetWeaponSets();
  for (const auto& c : {std::pair<int32_t, float>{0, 1.0f}, {19, 1.0f}, {20, 1.2f}, {99, 1.4f}, {500, 2.0f}}) {
    sets.SetOrbs(1, c.first, 0);
    EXPECT_FLOAT_EQ(m_hero->GetDamageMultiplier(), c.second) << c.first;
  }
  // Below the first threshold the first level's factor holds.
  weapon->m_damageOrbs[0] = 5;
  sets.SetOrbs(1, 0, 0);
  EXPECT_FLOAT_EQ(m_hero->GetDamageMultiplier(), 1.0f);
}

TEST_F(MainCharacterTest, BurnAndFrostRunOnceAStepAndFrostSlowsTheStepOnce) {
  m_def.m_affectedByFrost = true;
  m_hero->m_burnTime = 1000;
  m_hero->m_burnDamage = 0.1f;  // per ms
  m_hero->Update(100);
  EXPECT_FLOAT_EQ(m_hero->m_health, 190.0f);
  EXPECT_EQ(m_hero->m_burnTime, 900);
  m_hero->m_frostTime = 1000;
  m_hero->m_frostFactor = 0.5f;
  m_hero->m_stunTime = 1000;
  m_hero->Update(100);
  EXPECT_EQ(m_hero->m_frostTime, 900);
  EXPECT_EQ(m_hero->m_stunTime, 950) << "the step runs at half speed, not a quarter";
}

TEST_F(MainCharacterTest, AMountKilledUnderTheHeroThrowsItOffAsAFullDismount) {
  Dummy& creature = AddDummy(Vector3(0, -3, 0));
  m_hero->SetWeaponSet(1);
  m_hero->Mount(&creature, 6, 0, nullptr, 2.0f, 1000.0f);
  ASSERT_EQ(m_hero->GetMount(), &creature);
  ASSERT_TRUE(m_hero->GetShadows().m_held);
  BoxCollider* body = m_hero->GetMovementController().GetBodyCollider();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->m_active, 0);
  const Vector3 seat = creature.GetModelInstance().GetDummyWorldPosition(15, 0);  // "Dummy_Ride"
  creature.TakeHit(nullptr, creature.m_health, true);
  EXPECT_TRUE(creature.m_dead);
  EXPECT_EQ(m_hero->GetMount(), nullptr);
  EXPECT_EQ(creature.m_rider, nullptr);
  EXPECT_EQ(body->m_active, 1);
  EXPECT_FALSE(m_hero->GetShadows().m_held);
  EXPECT_FALSE(creature.GetModelInstance().m_staticPose);
  EXPECT_EQ(creature.m_team, 1);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetGaugeMode(), 0);
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 1) << "the set from before the ride";
  Vector3 at = m_hero->GetModelInstance().GetPosition();
  EXPECT_NEAR((at - seat).Length(), 0.0f, 1e-4f) << "left where it sat";
}

TEST_F(MainCharacterTest, AnAiOffMarkerStopsTheHeroAndHisMountSeparatingUntilTheStateIsLeft) {
  g_hero = m_hero.get();
  Dummy& creature = AddDummy(Vector3(0, -3, 0));
  m_hero->Mount(&creature, 6, 0, nullptr, 2.0f, 1000.0f);
  ASSERT_EQ(m_hero->GetMount(), &creature);
  MovementController& own = m_hero->GetMovementController();
  MovementController& ridden = creature.GetMovementController();
  ASSERT_TRUE(own.IsSeparationEnabled());
  ASSERT_TRUE(ridden.IsSeparationEnabled());
  SetAIEnabled(true);
  CharacterStateMachine* machine = m_hero->GetStateMachine();
  machine->ChangeState(12, true, true);  // "quiet": AIOFF_ over its whole animation
  machine->Update(40);
  machine->Update(40);
  EXPECT_FALSE(IsAIEnabled());
  EXPECT_FALSE(own.IsSeparationEnabled());
  EXPECT_FALSE(ridden.IsSeparationEnabled());
  machine->ChangeState(0, true, true);
  EXPECT_TRUE(IsAIEnabled());
  EXPECT_TRUE(own.IsSeparationEnabled()) << "leaving the state gives the separation back";
  EXPECT_TRUE(ridden.IsSeparationEnabled());
}

TEST_F(MainCharacterTest, ARevivedHeroFoundInTheSaddleGetsDownFirst) {
  Dummy& creature = AddDummy(Vector3(0, -3, 0));
  m_hero->SetWeaponSet(1);
  // Dead, and seated by a script after his death.
  m_hero->TakeHit(nullptr, m_hero->m_health, true);
  ASSERT_TRUE(m_hero->m_dead);
  EXPECT_TRUE(m_hero->GetShadows().m_held) << "the fallen hero's shadows are hidden";
  m_hero->Mount(&creature, 6, 0, nullptr, 2.0f, 1000.0f);
  ASSERT_EQ(m_hero->GetMount(), &creature);
  m_hero->Revive();
  EXPECT_FALSE(m_hero->m_dead);
  EXPECT_FALSE(m_hero->GetShadows().m_held) << "revived, the movement shows them again";
  EXPECT_EQ(m_hero->GetMount(), nullptr);
  EXPECT_EQ(creature.m_rider, nullptr);
  EXPECT_EQ(Label(), 0) << "standing in the set's default state";
  EXPECT_EQ(m_hero->GetMovementController().GetBodyCollider()->m_active, 1);
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 1) << "the set from before the ride";
}

TEST_F(MainCharacterTest, LeavingALedgeClimbPutsTheHeroOnTheLedgeAndOtherChangesKeepItInPlace) {
  MovementController& movement = m_hero->GetMovementController();
  const Vector3 before = movement.GetProbePoint();
  InState(1);
  EXPECT_NEAR((movement.GetProbePoint() - before).Length(), 0.0f, 1e-4f);
  InState(14);
  const Vector3 ledge = before + Vector3(0.0f, -1.0f, 2.0f);
  movement.m_anchor = ledge;
  InState(0);
  EXPECT_NEAR((movement.GetProbePoint() - ledge).Length(), 0.0f, 1e-4f);
}

TEST_F(MainCharacterTest, AStateNamingAWeaponTakesItsSetUntilAStateWithoutOne) {
  const int32_t available = g_weaponSetsAvailable;
  g_weaponSetsAvailable = 3;
  WeaponSets& sets = m_hero->GetWeaponSets();
  ASSERT_EQ(sets.GetCurrentSet(), 0);
  InState(9);  // "WeaponToChange" 50: the crown weapon of set 1
  EXPECT_EQ(sets.GetCurrentSet(), 1);
  EXPECT_EQ(sets.GetPreviousSet(), 0);
  InState(1);
  EXPECT_EQ(sets.GetCurrentSet(), 0) << "back to the set from before the change";
  EXPECT_EQ(sets.GetPreviousSet(), -1);
  InState(0);
  EXPECT_EQ(sets.GetCurrentSet(), 0);
  g_weaponSetsAvailable = 1;  // set 1 is not open yet: the state keeps the set
  InState(9);
  EXPECT_EQ(sets.GetCurrentSet(), 0);
  g_weaponSetsAvailable = available;
}

TEST_F(MainCharacterTest, AKillPaysTheHitChainTiersExtraOrbsAsTheLevelsThirdFirstAndSecondKinds) {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
  for (int32_t id = 0; id < 3; ++id) {
    auto* def = new CollectableDef();
    def->m_id = 400 + id;
    table->Add(def, 400 + id);
  }
  OrbMgr* orbs = OrbMgr::Get();
  g_hero = m_hero.get();
  Dummy& target = AddDummy(Vector3(0, -2, 0));
  auto count = [orbs](int32_t id) {
    int32_t n = 0;
    for (int32_t i = 0; i < OrbMgr::kPoolSize; ++i) {
      if (orbs->GetOrb(i)->IsEnabled() && orbs->GetOrb(i)->GetCollectableId() == id) ++n;
    }
    return n;
  };
  Npc early;
  for (int i = 0; i < 4; ++i) m_hero->OnHitLanded(&target, nullptr);
  early.OnKilled();
  EXPECT_EQ(orbs->CountEnabled(), 0) << "four hits reach no tier";
  m_hero->OnHitLanded(&target, nullptr);  // the 5-hit tier: 1 red, 2 green, 3 blue
  Npc victim;
  victim.OnKilled();
  EXPECT_EQ(count(402), 1);
  EXPECT_EQ(count(400), 2);
  EXPECT_EQ(count(401), 3);
  OrbMgr::Destroy();
}

}  // namespace
