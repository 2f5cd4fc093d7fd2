// The hero's controls on a real model and a real state machine: the input codes its HUD controls
// queue, the stick's turn and speed, auto-aim and the approach to a target, and rail flight.
#include <gtest/gtest.h>

#include "MainCharacterTestFixture.h"

namespace main_character_test {
namespace {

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

}  // namespace
}  // namespace main_character_test
