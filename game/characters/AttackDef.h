// AttackDef: one attack a weapon can perform, an entry of a weapon definition's "AttackPool":
// when an AI may choose it (range, angle, weight, lock and cooldown), what it does to a victim
// (damage, splash, block breaking, knock-back, lift, hurt states, parasites, forced states) and
// the impact it spawns. Projectile attacks derive from it.
#pragma once
#include <cstdint>

class Character;
class ImpactDef;
class LevelNode;

class AttackDef {
 public:
  AttackDef() = default;
  virtual ~AttackDef() = default;
  AttackDef(const AttackDef&) = delete;
  AttackDef& operator=(const AttackDef&) = delete;

  // True for projectile attacks: the weapon set launches them instead of testing a melee hit.
  virtual bool IsProjectile() const { return false; }
  // Keeps the entry and its id, then reads the keys; a missing key leaves its field.
  virtual void Load(LevelNode& entry);
  // Forgets the entry and resolves ImpactRef in the impact definition table (null when none).
  virtual void Link();
  virtual bool IsProjectileKind() const { return false; }

  // Distance in [AttackRangeMin, AttackRange) and the angle from the attacker's facing to the
  // target below half of AttackAngle.
  bool InAttackRange(const Character& attacker, const Character& target) const;

  LevelNode* m_node = nullptr;  // kept from Load until Link
  bool m_available = false;
  int32_t m_id = 0;
  int32_t m_attackClass = 0;
  int32_t m_weight = 0;
  float m_attackRange = 0.0f;
  float m_attackRangeMin = 0.0f;
  float m_attackAngle = 0.0f;  // radians
  int32_t m_lockTimer = 0;
  int32_t m_cooldown = 0;
  bool m_autoManeouver = false;
  int32_t m_targetOnGround = 0;
  int32_t m_targetOnAir = 0;
  float m_linkRadius = 0.0f;
  int32_t m_liftActionType = 0;
  bool m_generateTarget = false;
  float m_extraPush = 0.0f;
  float m_damage = 0.0f;
  bool m_blockBreaker = false;
  bool m_hitOnlyTarget = false;
  bool m_splash = false;
  float m_splashRadius = 0.0f;
  float m_splashAngle = 0.0f;
  bool m_uniformSplashDamage = false;
  int32_t m_splashDamage = 0;
  int32_t m_impactRef = 0;
  ImpactDef* m_impact = nullptr;  // not owned
  int32_t m_script = -1;
  bool m_parasitizeTarget = false;
  float m_speedReduction = 0.0f;
  float m_parasiteDamage = 0.0f;
  bool m_forceStateIfInvulnerable = false;
  int32_t m_forcedState = 0;
  bool m_changeToNextWeaponSet = false;
  bool m_onlyIfAttackedBefore = false;
};
