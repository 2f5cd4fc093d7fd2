// Attack definitions: the keys an attack pool entry gives (splash and parasite keys only when
// switched on), the link to its impact, and the range and angle test.
#include <cmath>

#include "game/characters/AttackDef.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectileDef.h"
#include "tests/weapons/WeaponsFixture.h"

namespace weapons_test {
namespace {

// The two entries share label 3, so a search by label has a duplicate to settle. Entry 7 carries
// splash and parasite values with their switches off, entry 8 has them on, and the forced state is
// switched the other way round.
const char* kSource = R"(
struct 1221 Entry
  int AttackLabel
  int AttackClass
  int Weight
  float AttackRange
  float AttackRangeMin
  float AttackAngle
  int Damage
  bool Splash
  float SplashRadius
  int SplashDamage
  int ImpactRef
  bool ParasitizeTarget
  int ParasiteDamage
  bool ForceStateIfInvulnerable
  int ForcedState
end

class 162 WeaponDef
  nodes AttackPool Entry
end

object 140 WeaponDef "Blade"
  AttackPool [
    { id 7
      AttackLabel 3
      AttackClass 2
      Weight 4
      AttackRange 5
      AttackRangeMin 1
      AttackAngle 90
      Damage 12
      Splash false
      SplashRadius 9
      SplashDamage 9
      ImpactRef 33
      ParasitizeTarget false
      ParasiteDamage 5
      ForceStateIfInvulnerable true
      ForcedState 6
    }
    { id 8
      AttackLabel 3
      AttackClass 1
      Weight 1
      AttackRange 2
      AttackRangeMin 0
      AttackAngle 360
      Damage 3
      Splash true
      SplashRadius 4
      SplashDamage 6
      ImpactRef 99
      ParasitizeTarget true
      ParasiteDamage 2
      ForceStateIfInvulnerable false
      ForcedState 6
    }
  ]
end
)";

using AttackDefTest = WeaponsTest;

TEST_F(AttackDefTest, EntriesReadTheirKeysAndSplashOnlyWhenSplashing) {
  Records records(kSource);
  ASSERT_TRUE(records.ok);
  // The impact must be in the table before the weapons are added, so that the link from entry 7
  // can find it. Nothing is stored under 99, the id entry 8 names.
  auto* impact = new ImpactDef();
  ObjectTable<ImpactDef>::GetOrCreate()->Add(impact, 33);
  AddWeapons(records, 0, 1);
  WeaponDef* def = WeaponDef::Find(140);
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->GetAttackCount(), 2);

  const AttackDef& plain = *def->GetAttack(0);
  EXPECT_EQ(plain.m_id, 7);
  EXPECT_EQ(plain.m_attackClass, 2);
  EXPECT_EQ(plain.m_weight, 4);
  // Angles are written in degrees and kept in radians: 90 becomes about 1.5708.
  EXPECT_FLOAT_EQ(plain.m_attackAngle, 90 * 0.017453292f);
  EXPECT_FLOAT_EQ(plain.m_damage, 12.0f);
  EXPECT_EQ(plain.m_splashRadius, 0.0f);  // present but not splashing
  EXPECT_EQ(plain.m_splashDamage, 0);
  EXPECT_EQ(plain.m_parasiteDamage, 0.0f);
  // Kept because this entry switches the forcing on; entry 8 has the same 6 but reads as 0.
  EXPECT_EQ(plain.m_forcedState, 6);
  // The source has no key for a script, so this is the value an entry gets without one.
  EXPECT_EQ(plain.m_script, -1);
  EXPECT_EQ(plain.m_impact, impact);
  EXPECT_EQ(plain.m_node, nullptr);

  const AttackDef& splash = *def->GetAttack(1);
  EXPECT_FLOAT_EQ(splash.m_splashRadius, 4.0f);
  EXPECT_EQ(splash.m_splashDamage, 6);
  EXPECT_FLOAT_EQ(splash.m_parasiteDamage, 2.0f);
  EXPECT_EQ(splash.m_forcedState, 0);  // not forcing
  EXPECT_EQ(splash.m_impact, nullptr);  // impact 99 does not exist
  EXPECT_FALSE(splash.IsProjectile());

  // Starts at a value that neither outcome gives, so both the 0 and the -1 below must have been
  // written by FindAttack.
  int32_t index = -2;
  // Both entries have label 3, and the first in pool order wins. Label 4 has no entry, which gives
  // null and index -1.
  EXPECT_EQ(def->FindAttack(3, &index), &plain);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(def->FindAttack(4, &index), nullptr);
  EXPECT_EQ(index, -1);
}

// Entries naming a projectile record (0 or more) become projectile attacks.
const char* kRangedSource = R"(
struct 1221 Entry
  int AttackLabel
  int Damage
  int Projectile
end

class 162 WeaponDef
  nodes AttackPool Entry
end

object 150 WeaponDef "Bow"
  AttackPool [
    { id 1
      AttackLabel 0
      Damage 4
      Projectile 12
    }
    { id 2
      AttackLabel 1
      Damage 5
      Projectile -1
    }
    { id 3
      AttackLabel 2
      Damage 6
      Projectile 0
    }
    { id 4
      AttackLabel 3
      Damage 7
    }
  ]
end
)";

TEST_F(AttackDefTest, EntriesNamingAProjectileBecomeProjectileAttacks) {
  Records records(kRangedSource);
  ASSERT_TRUE(records.ok);
  // Only record 12 exists. The entry with Projectile 0 therefore becomes a projectile attack with
  // no data behind it.
  auto* arrow = new ProjectileData();
  ObjectTable<ProjectileData>::GetOrCreate()->Add(arrow, 12);
  AddWeapons(records, 0, 1);
  WeaponDef* def = WeaponDef::Find(150);
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->GetAttackCount(), 4);
  struct Row {
    int32_t label;
    bool projectile;
    int32_t projectileId;
    ProjectileData* data;
    float damage;
  };
  // The sign of the Projectile key decides the kind: 12 and 0 make projectile attacks, -1 a plain
  // one. The fourth entry has no such key and behaves as if it were -1.
  const Row rows[] = {{0, true, 12, arrow, 4.0f}, {1, false, -1, nullptr, 5.0f}, {2, true, 0, nullptr, 6.0f},
                      {3, false, -1, nullptr, 7.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    AttackDef* attack = def->FindAttack(row.label);
    ASSERT_NE(attack, nullptr);
    EXPECT_FLOAT_EQ(attack->m_damage, row.damage);  // the attack's own keys are read either way
    EXPECT_EQ(attack->IsProjectile(), row.projectile);
    EXPECT_EQ(attack->IsProjectileKind(), row.projectile);
    // Plain attacks are not ProjectileDef objects, so the cast below is valid only past this line.
    if (!row.projectile) continue;
    const auto* ranged = static_cast<ProjectileDef*>(attack);
    EXPECT_EQ(ranged->m_projectileId, row.projectileId);
    EXPECT_EQ(ranged->m_data, row.data);  // 0 names no record here: nothing to launch
    EXPECT_FLOAT_EQ(ranged->m_radiusScale, 1.0f);
  }
  // Drops the table with record 12, so that later tests do not find it.
  ObjectTable<ProjectileData>::DestroyInstance();
}

TEST_F(AttackDefTest, RangeIsMinInclusiveMaxExclusiveAndTheAngleStrict) {
  AttackDef attack;
  attack.m_attackRangeMin = 1.0f;
  attack.m_attackRange = 4.0f;
  // The angle is the full width of the cone, so 90 degrees allows less than 45 to either side of
  // the facing direction.
  attack.m_attackAngle = 90 * 0.017453292f;
  Standing attacker(Vector3(0, 0, 0));  // identity faces -y
  struct Case {
    Vector3 at;
    bool in;
  } cases[] = {
      {Vector3(0, -1, 0), true},      // exactly at the minimum
      {Vector3(0, -4, 0), false},     // exactly at the maximum
      {Vector3(0, -3.99f, 0), true},  //
      {Vector3(0, -0.99f, 0), false},
      {Vector3(2, -2.01f, 0), true},   // just inside 45 degrees
      {Vector3(2, -1.99f, 0), false},  // just outside
      {Vector3(0, 2, 0), false},       // behind
  };
  // At (2, -2.01) the distance is about 2.84 and the angle about 44.9 degrees, so the target is
  // in. At (2, -1.99) the angle is about 45.1 degrees and it is out, although the distance still
  // fits. (0, 2) also has a fitting distance and fails by its angle alone.
  for (const Case& c : cases) {
    Standing target(c.at);
    EXPECT_EQ(attack.InAttackRange(attacker, target), c.in) << c.at.x << " " << c.at.y;
  }

  // A full circle accepts everything but the exact opposite direction.
  attack.m_attackAngle = 360 * 0.017453292f;
  // Half of the full circle is pi. The target behind stands at exactly pi and fails the strict
  // comparison, while the one at the side is at 90 degrees.
  Standing behind(Vector3(0, 2, 0)), side(Vector3(2, 0, 0));
  EXPECT_FALSE(attack.InAttackRange(attacker, behind));
  EXPECT_TRUE(attack.InAttackRange(attacker, side));

  // Range 0 takes nothing; two characters at one point count as opposite.
  attack.m_attackRange = 0.0f;
  attack.m_attackRangeMin = 0.0f;
  // With both limits at 0 the maximum is still exclusive, so no distance can fit.
  EXPECT_FALSE(attack.InAttackRange(attacker, side));
  attack.m_attackRange = 1.0f;
  // The distance of 0 meets the minimum of 0 and lies below 1, so the angle alone decides. It
  // counts as pi, which is refused at a full circle and accepted once half the angle is 3.5.
  Standing same(Vector3(0, 0, 0));
  EXPECT_FALSE(attack.InAttackRange(attacker, same));
  attack.m_attackAngle = 7.0f;  // half of it beyond pi
  EXPECT_TRUE(attack.InAttackRange(attacker, same));
}

TEST_F(AttackDefTest, UpgradeLevelsProgressAndOrbsToGo) {
  WeaponDef def;
  const int32_t t[5] = {10, 20, 40, 80, 160};
  // The thresholds are totals, not steps: level 1 takes 20 orbs altogether, not 20 more after
  // level 0.
  for (int i = 0; i < 5; ++i) def.m_damageOrbs[i] = t[i];
  struct Case {
    int32_t orbs, level;
    float progress;
    int32_t toGo;
  } cases[] = {{0, -1, 0.0f, 10}, {5, -1, 0.5f, 5}, {10, 0, 0.0f, 10}, {30, 1, 0.5f, 10},
               {159, 3, 79.0f / 80.0f, 1}, {160, 4, 1.0f, 0}, {500, 4, 1.0f, 0}};
  // With 30 orbs the threshold 20 is reached and 40 is next: level 1, progress (30 - 20) / (40 -
  // 20) = 0.5, 10 to go. Below the first threshold the level is -1 and progress runs from 0, so 5
  // orbs give 5 / 10. From 160 on, the level stays 4, progress stays 1 and nothing is left to go.
  for (const Case& c : cases) {
    EXPECT_EQ(def.GetLevel(c.orbs, false), c.level) << c.orbs;
    EXPECT_FLOAT_EQ(def.GetProgress(c.orbs, false), c.progress) << c.orbs;
    EXPECT_EQ(def.GetOrbsToNextLevel(c.orbs, false), c.toGo) << c.orbs;
  }
  // The most orbs that count is the last threshold.
  EXPECT_EQ(def.GetMaxOrbs(false), 160);
  // No magic thresholds: every count reaches all five.
  EXPECT_EQ(def.GetLevel(0, true), 4);
  // Even a count below zero gives full progress here, since no threshold is left to reach.
  EXPECT_FLOAT_EQ(def.GetProgress(-3, true), 1.0f);
}

}  // namespace
}  // namespace weapons_test
