// The hit computation: what one hit does to a character (damage for hero and difficulty, blocks
// and block breaking, the hurt reaction, stun, knock-back and lifts, the kill context), the
// melee swing's test of what a weapon's segment touches, and the NPC block stages.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class AttackDef;
class Character;
class Destructible;
class ImpactDef;
class WeaponInstance;
class WeaponSets;

// Who dealt the hit being taken: -1 none, 0 the hero's ordinary attack, 2 the hero's special
// attack (1 is riding damage). Set only around the TakeHit of a hit.
extern int32_t g_killKind;
extern int32_t g_killSpecialAttack;

// The block stages of an NPC definition with "enableBlock": block health is worn down by blocked
// hits; passing 0 moves to the next stage and its weapon set.
struct BlockStageDef {
  bool enableBlock = false;
  float blockHP1 = 0.0f;
  int32_t weaponSwitch1 = 0;
  float blockHP2 = 0.0f;
  int32_t weaponSwitch2 = 0;
  float blockHP3 = 0.0f;
};

class BlockStages {
 public:
  void Reset(const BlockStageDef& def) {
    m_stage = 0;
    m_health = def.blockHP1;
  }
  // The weapon set to switch to, or -1 when no stage was passed.
  int32_t Consume(const BlockStageDef& def, float damage);
  void End() {
    m_stage = 3;
    m_health = 0.0f;
  }
  int32_t GetStage() const { return m_stage; }
  float GetHealth() const { return m_health; }

 private:
  int32_t m_stage = 0;
  float m_health = 0.0f;
};

class HitComputation {
 public:
  // One hit of the sets' owner on the victim.
  static void ApplyHit(WeaponSets& sets, Character* victim, AttackDef* attack, ImpactDef* impact,
                       const Vector3& point, const Quaternion& rotation, WeaponInstance* hitInfo, bool splash);
  // The melee test of one weapon whose collision dummies stand at p0 and p1 this step.
  static void TestWeaponHits(WeaponSets& sets, AttackDef* attack, ImpactDef* impact, Character* target,
                             WeaponInstance* weapon, const Vector3& p0, const Vector3& p1, float sweepRadius);
  // The live characters other than the owner whose test point lies within tolerance of the
  // segment p0-p1, among those within radius of the owner and not on its team.
  static void QueryWeaponSweep(Character* owner, const Vector3& p0, const Vector3& p1, float radius,
                               std::vector<Character*>& out);
  // The enabled destructible props whose collision sphere reaches within radius of the centre.
  static void QueryDestructibles(const Vector3& centre, float radius, std::vector<Destructible*>& out);
  // A weapon's hit on an idle destructible that has not taken this swing yet; true when it counts
  // as landed.
  static bool HitDestructible(WeaponSets& sets, Destructible* prop, AttackDef* attack, ImpactDef* impact,
                              const Vector3& point, const Quaternion& rotation);
  // The live characters other than the owner within radius of the centre, in list order.
  static void QuerySphere(Character* owner, const Vector3& centre, float radius, std::vector<Character*>& out);
};
