// The hero's weapons: weapon-set requests, element props and hurts and the hit chain's tiers, the
// meteor crown, the orb account on the HUD, a state's weapon set and the orbs a kill pays.
#include <gtest/gtest.h>

#include "MainCharacterTestFixture.h"

namespace main_character_test {
namespace {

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
}  // namespace main_character_test
