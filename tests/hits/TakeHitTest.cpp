// Taking hits: damage with the debug options and cheats, death once with its label, a rider
// thrown off, one swing's bit, and the burn, frost and parasite timelines.
#include <algorithm>
#include <random>

#include "HitsFixture.h"
#include "game/characters/BossHelpers.h"
#include "game/application/GameplayState.h"
#include "game/characters/AttackDef.h"
#include "game/level/PropDef.h"
#include "game/level/PropMgr.h"

namespace hits_test {
namespace {

TEST_F(HitsTest, TakeHitTable) {
  struct Row {
    const char* name;
    bool heroAttacks;
    bool heroVictim;
    uint8_t noDamage;
    uint8_t instantKill;
    int32_t cheat;  // -1 none
    float health;
    float damage;
    float expectHealth;
    bool expectDead;
  };
  const Row rows[] = {
      {"plain", false, false, 0, 0, -1, 100.0f, 30.0f, 70.0f, false},
      {"exactly the remaining health kills", false, false, 0, 0, -1, 30.0f, 30.0f, 0.0f, true},
      {"instant kill from the hero", true, false, 0, 1, -1, 500.0f, 1.0f, 0.0f, true},
      {"no damage wins over instant kill", true, false, 1, 1, -1, 500.0f, 40.0f, 500.0f, false},
      {"debug options need the hero as attacker", false, false, 1, 1, -1, 100.0f, 40.0f, 60.0f, false},
      {"cheat 3 spares the hero", false, true, 0, 0, 3, 100.0f, 40.0f, 100.0f, false},
      {"cheat 6 spares the hero", false, true, 0, 0, 6, 100.0f, 40.0f, 100.0f, false},
      {"cheats spare only the hero", false, false, 0, 0, 3, 100.0f, 40.0f, 60.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CheatState::DestroyInstance();
    if (row.cheat >= 0) CheatState::GetInstance()->SetFlag(row.cheat, 1);
    g_debugNoDamage = row.noDamage;
    g_debugInstantKill = row.instantKill;
    Fighter* attacker = row.heroAttacks ? Hero() : Npc();
    Fighter* victim = row.heroVictim ? Hero() : Npc();
    attacker->OnAttackStarted();
    victim->m_health = row.health;
    victim->TakeHit(attacker, row.damage, true);
    EXPECT_FLOAT_EQ(victim->m_health, row.expectHealth);
    EXPECT_EQ(victim->m_dead, row.expectDead);
    EXPECT_EQ(victim->m_lastAttacker, attacker);
    // The swing is recorded even when the damage came to nothing.
    EXPECT_TRUE(victim->WasHitBy(attacker->GetHitBit()));
    attacker->ReleaseHitBit();
  }
}

TEST_F(HitsTest, DeathRunsOnceAndPicksItsLabel) {
  Fighter* airborne = Npc();  // nothing below it: off the ground, and its machine has label 33
  airborne->TakeHit(nullptr, 150.0f, true);
  EXPECT_TRUE(airborne->m_dead);
  EXPECT_EQ(airborne->Label(), 33);
  airborne->TakeHit(nullptr, 10.0f, true);
  EXPECT_EQ(airborne->killed, 1);  // no second death
  EXPECT_FLOAT_EQ(airborne->m_health, 0.0f);

  Fighter* plain = Make(Character::kNpcRecordType, 8);
  plain->TakeHit(nullptr, 100.0f, true);
  EXPECT_EQ(plain->Label(), 3);

  Fighter* finished = Make(Character::kNpcRecordType, 8);
  finished->SetStateByLabel(10, Character::kStateLabelTable);
  ASSERT_EQ(finished->GetStateType(), 20);
  finished->TakeHit(nullptr, 100.0f, true);
  EXPECT_EQ(finished->Label(), 39);

  Fighter* spared = Npc();
  spared->TakeHit(nullptr, 200.0f, false);
  EXPECT_FLOAT_EQ(spared->m_health, 0.0f);
  EXPECT_FALSE(spared->m_dead);
  EXPECT_EQ(spared->killed, 0);
}

TEST_F(HitsTest, AKilledMountThrowsItsRiderOff) {
  Fighter* mount = Npc();
  Fighter* rider = Hero();
  mount->Place(Vector3(4.0f, 5.0f, 0.0f));
  mount->SetRider(rider);
  rider->SetMount(mount);
  mount->m_rideActor = 2;  // a hurt of such a mount counts as the hero's
  const int32_t hurtBefore = CountMainCharacterHurt();
  mount->TakeHit(rider, 100.0f, true);
  EXPECT_EQ(CountMainCharacterHurt(), hurtBefore + 2);
  EXPECT_TRUE(mount->m_dead);
  EXPECT_EQ(mount->GetRider(), nullptr);
  EXPECT_EQ(rider->GetMount(), nullptr);
  EXPECT_EQ(rider->m_rideActor, -1);
  EXPECT_FALSE(rider->m_dead);
  EXPECT_FLOAT_EQ(rider->m_health, 100.0f);
}

TEST_F(HitsTest, OneSwingHitsOnceAndIsForgottenTheStepAfterRelease) {
  Fighter* attacker = Npc();
  Fighter* victim = Hero();
  attacker->OnAttackStarted();
  const int32_t bit = attacker->GetHitBit();
  ASSERT_GE(bit, 0);
  EXPECT_TRUE(victim->CanBeHit(bit));
  victim->TakeHit(attacker, 10.0f, true);
  EXPECT_FALSE(victim->CanBeHit(bit));
  victim->Update(40);
  EXPECT_FALSE(victim->CanBeHit(bit));  // still swinging
  EXPECT_TRUE(victim->CanBeHit(-1));
  attacker->ReleaseHitBit();
  EXPECT_EQ(attacker->GetHitBit(), -1);
  EXPECT_TRUE(victim->WasHitBy(bit));  // until the victim's next step
  victim->Update(40);
  EXPECT_FALSE(victim->WasHitBy(bit));
  EXPECT_TRUE(victim->CanBeHit(bit));
  // A new swing takes a new bit, set in the pool.
  attacker->OnAttackStarted();
  const int32_t next = attacker->GetHitBit();
  EXPECT_NE(next, bit);
  EXPECT_NE(Character::HitBitPool().words[next >> 5] & (1u << (next & 31)), 0u);
  attacker->ReleaseHitBit();

  // An attack that hands over to the next set does so when it ends, while a next set exists.
  AttackDef handOver;
  handOver.m_changeToNextWeaponSet = true;
  attacker->m_currentAttack = &handOver;
  attacker->GetWeaponSets().AllocSets(2);
  attacker->GetWeaponSets().SwitchSet(0, true);
  attacker->OnAttackEnded();
  EXPECT_EQ(attacker->GetWeaponSets().GetCurrentSet(), 1);
  attacker->OnAttackEnded();
  EXPECT_EQ(attacker->GetWeaponSets().GetCurrentSet(), 1);
  attacker->m_currentAttack = nullptr;

  // Invulnerable and disabled characters cannot be hit.
  victim->SetStateByLabel(6, Character::kStateLabelTable);
  EXPECT_FALSE(victim->CanBeHit(-1));
  victim->SetStateByLabel(0, Character::kStateLabelTable);
  victim->SetEnabled(false);
  EXPECT_FALSE(victim->CanBeHit(-1));
}

// The step skips the hit-by words while no bit can be set there; over random marks, pool
// changes, clears and steps the set must hold exactly what marking and masking by the pool give.
TEST_F(HitsTest, HitBySetFollowsMarksAndThePoolOverRandomSequences) {
  Fighter* victim = Npc();
  SlotBitset& pool = Character::HitBitPool();
  const int32_t bits = victim->m_hitBy.bitCount;
  ASSERT_GT(bits, 32);
  std::mt19937 rng(20261218u);
  for (int32_t run = 0; run < 20; ++run) {
    Character::ClearHitBitPool();
    ClearHitBySet(*victim);
    std::vector<uint8_t> expected(static_cast<size_t>(bits), 0);
    for (int32_t op = 0; op < 300; ++op) {
      const int32_t bit = static_cast<int32_t>(rng() % static_cast<uint32_t>(bits + 8)) - 4;
      const uint32_t kind = rng() % 10;
      if (kind < 3) {
        victim->MarkHitBy(bit);
        if (bit >= 0 && bit < bits) expected[static_cast<size_t>(bit)] = 1;
      } else if (kind < 5 && bit >= 0 && bit < pool.bitCount) {
        pool.words[bit >> 5] |= 1u << (bit & 31);
      } else if (kind < 7 && bit >= 0 && bit < pool.bitCount) {
        pool.words[bit >> 5] &= ~(1u << (bit & 31));
      } else if (kind == 7 && rng() % 8 == 0) {
        ClearHitBySet(*victim);
        std::fill(expected.begin(), expected.end(), 0);
      } else {
        victim->ForgetReleasedHitBits();
        for (int32_t b = 0; b < bits; ++b) {
          const bool held = b < pool.bitCount && (pool.words[b >> 5] & (1u << (b & 31))) != 0;
          if (!held) expected[static_cast<size_t>(b)] = 0;
        }
      }
      for (int32_t b = 0; b < bits; ++b) {
        ASSERT_EQ(victim->WasHitBy(b), expected[static_cast<size_t>(b)] != 0) << "run " << run << " op " << op << " bit " << b;
      }
    }
  }
  Character::ClearHitBitPool();
}

TEST_F(HitsTest, BurnTimeline) {
  GameplayData::Get()->m_modifiers = {DifficultyModifier::Neutral()};
  GameplayData::Get()->m_modifiers[0].fireDamageMod = 2.0f;
  Fighter* f = Npc();
  f->StartBurn(1000, 30.0f);
  EXPECT_EQ(f->m_burnTime, 0);  // not affected by fire
  f->ownDef->m_affectedByFire = true;
  f->StartBurn(1010, 30.0f);
  ObjectTable<PropDef>::GetOrCreate()->Add(new PropDef(), 5);
  f->AttachProp(5, 3);  // the flames
  float before = f->m_health;
  std::vector<float> steps;
  std::vector<bool> burning;
  for (int i = 0; i < 30; ++i) {
    f->UpdateBurn(40);
    steps.push_back(before - f->m_health);
    burning.push_back(f->GetProp(3) != nullptr);
    before = f->m_health;
  }
  // The flames go with the last of the burn.
  EXPECT_TRUE(burning[24]);
  EXPECT_FALSE(burning[25]);
  EXPECT_NEAR(100.0f - f->m_health, 60.0f, 1e-3f);  // FireDamageMod x damage in all
  EXPECT_NEAR(steps[0], 60.0f * 40.0f / 1010.0f, 1e-4f);
  EXPECT_NEAR(steps[25], 60.0f * 10.0f / 1010.0f, 1e-4f);  // the last step: only what was left
  EXPECT_FLOAT_EQ(steps[26], 0.0f);
  EXPECT_EQ(f->m_burnTime, 0);
  // A burn of no time deals nothing.
  f->StartBurn(0, 30.0f);
  f->UpdateBurn(40);
  EXPECT_NEAR(100.0f - f->m_health, 60.0f, 1e-3f);
  PropMgr::Destroy();
  ObjectTable<PropDef>::DestroyInstance();
}

TEST_F(HitsTest, FrostTimeline) {
  GameplayData::Get()->m_modifiers = {DifficultyModifier::Neutral()};
  GameplayData::Get()->m_modifiers[0].frostDurationMod = 1.5f;
  Fighter* f = Npc();
  f->ownDef->m_affectedByFrost = true;
  f->StartFrost(100, 0.5f);
  EXPECT_EQ(f->m_frostTime, 150);
  ObjectTable<PropDef>::GetOrCreate()->Add(new PropDef(), 5);
  f->AttachProp(5, 4);  // the ice
  std::vector<int32_t> dts;
  std::vector<bool> frozen;
  for (int i = 0; i < 6; ++i) {
    int32_t dt = 40;
    f->UpdateFrost(dt);
    dts.push_back(dt);
    frozen.push_back(f->GetProp(4) != nullptr);
  }
  EXPECT_EQ(dts, (std::vector<int32_t>{20, 20, 20, 20, 40, 40}));
  EXPECT_EQ(frozen, (std::vector<bool>{true, true, true, false, false, false}));  // gone when the frost is
  PropMgr::Destroy();
  ObjectTable<PropDef>::DestroyInstance();
  Fighter* immune = Npc();
  immune->StartFrost(100, 0.5f);
  int32_t dt = 40;
  immune->UpdateFrost(dt);
  EXPECT_EQ(dt, 40);
}

TEST_F(HitsTest, ParasitesDrainAndSlow) {
  Fighter* host = Hero();
  Fighter* a = Npc();
  Fighter* b = Npc();
  host->AddParasite(a, 60.0f, 5.0f);
  host->AddParasite(b, 70.0f, 7.0f);
  host->UpdateParasites(600);
  EXPECT_FLOAT_EQ(host->GetMotionState().m_speedFactor, 0.0f);  // clamped, not -0.3
  EXPECT_FLOAT_EQ(host->m_health, 100.0f);
  host->UpdateParasites(600);
  EXPECT_FLOAT_EQ(host->m_health, 88.0f);
  host->RemoveParasitesOf(a);
  ASSERT_EQ(host->m_parasites.size(), 1u);
  // Letting go kills the parasite.
  host->ClearParasites();
  EXPECT_TRUE(host->m_parasites.empty());
  EXPECT_TRUE(b->m_dead);
}

TEST_F(HitsTest, CoralRingGrowsToItsFullRange) {
  GameplayData::Get()->m_coralMaxRange = 8;
  Fighter* f = Npc();
  Fighter* target = Hero();
  target->Place(Vector3(50.0f, 0.0f, 0.0f));  // far outside the ring
  f->m_target = target;
  f->SetStateByLabel(11, Character::kStateLabelTable);
  f->UpdateCoral(40);
  ASSERT_EQ(f->m_coralState, 0);
  EXPECT_EQ(f->m_coralDuration, 1000);
  for (int i = 0; i < 10; ++i) f->UpdateCoral(40);
  EXPECT_NEAR(f->m_coralRadius, 8.0f * 0.4f, 1e-4f);
  for (int i = 0; i < 15; ++i) f->UpdateCoral(40);
  EXPECT_NEAR(f->m_coralRadius, 8.0f, 1e-4f);  // full range at 1000 ms
  EXPECT_EQ(f->m_coralState, 0);
  f->m_target->m_stunTime = 300;
  f->UpdateCoral(40);
  EXPECT_EQ(f->m_coralState, -1);
  EXPECT_EQ(f->m_target->m_stunTime, 0);  // the ring's end frees its target
}

}  // namespace
}  // namespace hits_test
