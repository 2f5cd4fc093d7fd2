// The hero's death and revival, mounting and riding: the death sound and the health kept, riding
// with the last set, a ride path's speed and labels, a mount killed under him, the AI-off marker
// and a revival found in the saddle.
#include <gtest/gtest.h>

#include "MainCharacterTestFixture.h"

namespace main_character_test {
namespace {

TEST_F(MainCharacterTest, DeathPlaysItsSoundAndRevivalKeepsAtLeastThreeQuartersOfHealth) {
  // The file is on disk before LoadSounds is called, and both come before Die, because the check
  // below expects an active slot straight after the death, with no update in between.
  ASSERT_TRUE(Write(m_dir + "/s/s108", sound_test::StereoWav(3200)));
  mgr->LoadSounds();
  m_hero->Die(0);
  EXPECT_TRUE(m_hero->m_dead);
  bool played = false;
  // The sound may land in any of the 20 slots, so the scan does not rely on a position. A slot
  // counts when it is active and holds the death sound; a leftover number in an idle slot is not
  // enough.
  for (int slot = 0; slot < 20; ++slot) {
    const SoundMgr::Slot s = mgr->GetSlot(slot);
    played = played || (s.active && s.sound == MainCharacter::kDeathSound);
  }
  EXPECT_TRUE(played);
  struct Case {
    // left is the health at the moment of Revive, after the health expected from it. Three
    // quarters of 200 is 150, so 10 is raised to 150, while 180 already lies above that and is
    // kept.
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
  // The request for set 1 still stands at this point. Applying it must not replace the riding set,
  // which is index 2, the last of the fixture's three.
  m_hero->ApplyRequestedWeaponSet();
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 2) << "the riding set stays while riding";
  EXPECT_EQ(m_hero->m_setBeforeMounting, 1);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetGaugeMode(), 1);
  m_button.Set(TouchButton::kPressBegan);
  // 25 steps of 40 ms make exactly 1000 ms, which does not yet dismount; the 26th step brings 1040
  // ms and does.
  for (int i = 0; i < 25; ++i) m_hero->UpdateRideControls(40);
  EXPECT_EQ(m_hero->GetMount(), &creature) << "1000 ms are not more than 1000";
  m_hero->UpdateRideControls(40);
  EXPECT_EQ(m_hero->GetMount(), nullptr);
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 1);
  EXPECT_EQ(GamePlayUI::GetInstance()->GetGaugeMode(), 0);
  // The button's dismount ends on label 2. It does not take event 16, which leads from the ride
  // states of kMachine to label 0.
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
  // The sub-label read here is the state's RideLabel from kMachine, and 6 is the label handed to
  // Mount. The state's own StateLabel is 20.
  ASSERT_EQ(m_hero->GetStateMachine()->GetState(-1)->GetSubLabel(), 6);
  EXPECT_FLOAT_EQ(m_hero->m_rideProgress, 1.0f);
  m_hero->UpdateRide(100);
  EXPECT_NEAR(m_hero->m_rideProgress, 1.2f, 1e-5f) << "2.0 over 1000 ms: 0.002 per ms";
  EXPECT_NEAR(creature.GetMotionState().m_motionScale, 1.2f, 1e-5f);
  // Ten more steps of 100 ms at 0.002 per ms would add 2.0 to the 1.2 reached so far. The value
  // stops at 2.0, the speed given to Mount.
  for (int i = 0; i < 10; ++i) m_hero->UpdateRide(100);
  EXPECT_FLOAT_EQ(m_hero->m_rideProgress, 2.0f);

  // The stick right at level 2 switches to ride label 9 keeping the animation's phase.
  m_hero->GetModelInstance().SetAnimationTime(430);
  // The distance of the finger picks the level: 35 pixels give level 2 and the fast state, 25
  // further down give level 1 and the slow one.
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
  // The ramp is back at its starting value, so a later ride does not begin at the speed this one
  // had reached.
  EXPECT_FLOAT_EQ(m_hero->m_rideProgress, 1.0f);
}

TEST_F(MainCharacterTest, AMountKilledUnderTheHeroThrowsItOffAsAFullDismount) {
  Dummy& creature = AddDummy(Vector3(0, -3, 0));
  m_hero->SetWeaponSet(1);
  m_hero->Mount(&creature, 6, 0, nullptr, 2.0f, 1000.0f);
  ASSERT_EQ(m_hero->GetMount(), &creature);
  ASSERT_TRUE(m_hero->GetShadows().m_held);
  BoxCollider* body = m_hero->GetMovementController().GetBodyCollider();
  ASSERT_NE(body, nullptr);
  // While riding, the hero's body collider is off and its shadows are held. The dismount has to
  // undo both, which the checks after the hit confirm.
  ASSERT_EQ(body->m_active, 0);
  // Read before the hit, as the place the hero is compared with afterwards. The fixture puts this
  // node 1.5 along z from the creature's root.
  const Vector3 seat = creature.GetModelInstance().GetDummyWorldPosition(15, 0);  // "Dummy_Ride"
  // The damage equals the creature's whole health, so one hit kills it. No update runs before the
  // checks, so the hero has to be thrown off within this call.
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
  // Set by hand for this test; TearDown puts the global back to null so that it does not outlive
  // the hero.
  g_hero = m_hero.get();
  Dummy& creature = AddDummy(Vector3(0, -3, 0));
  m_hero->Mount(&creature, 6, 0, nullptr, 2.0f, 1000.0f);
  ASSERT_EQ(m_hero->GetMount(), &creature);
  MovementController& own = m_hero->GetMovementController();
  MovementController& ridden = creature.GetMovementController();
  ASSERT_TRUE(own.IsSeparationEnabled());
  ASSERT_TRUE(ridden.IsSeparationEnabled());
  // Switched on first, so that the false expected below can come from the marker and not from an
  // earlier setting.
  SetAIEnabled(true);
  CharacterStateMachine* machine = m_hero->GetStateMachine();
  // ChangeState takes the position in kMachine counted from 0, not the label: this state is number
  // 12 and has label 23. Inserting a state ahead of it would make the test enter another one.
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
  // This single call has to clear the death, take the hero off the mount, turn its body collider
  // on again and bring back set 1. No update runs before the checks.
  m_hero->Revive();
  EXPECT_FALSE(m_hero->m_dead);
  EXPECT_FALSE(m_hero->GetShadows().m_held) << "revived, the movement shows them again";
  EXPECT_EQ(m_hero->GetMount(), nullptr);
  EXPECT_EQ(creature.m_rider, nullptr);
  EXPECT_EQ(Label(), 0) << "standing in the set's default state";
  EXPECT_EQ(m_hero->GetMovementController().GetBodyCollider()->m_active, 1);
  EXPECT_EQ(m_hero->GetWeaponSets().GetCurrentSet(), 1) << "the set from before the ride";
}

}  // namespace
}  // namespace main_character_test
