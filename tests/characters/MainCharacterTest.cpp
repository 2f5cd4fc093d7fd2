// The hero's own step and state: a checkpoint load's health and mana, a stunned hero's controls
// and the out-of-combat time, the damage factor of its set, burn and frost once a step, and the
// place a ledge climb leaves it.
#include <gtest/gtest.h>

#include "MainCharacterTestFixture.h"

namespace main_character_test {
namespace {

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

}  // namespace
}  // namespace main_character_test
