// AttackDef: one attack a weapon performs (an entry of a weapon definition's "AttackPool"): what
// it does to a victim and which impact it spawns. This holds the values the hits and projectiles
// read; the AI's range test, loading and linking arrive with the weapon definitions.
#pragma once
#include <cstdint>

class ImpactDef;

class AttackDef {
 public:
  AttackDef() = default;
  virtual ~AttackDef() = default;
  AttackDef(const AttackDef&) = delete;
  AttackDef& operator=(const AttackDef&) = delete;

  virtual bool IsProjectile() const { return false; }

  int32_t m_id = 0;
  float m_attackRange = 0.0f;
  bool m_autoManeouver = false;
  int32_t m_targetOnGround = 0;
  int32_t m_targetOnAir = 0;
  float m_linkRadius = 0.0f;
  int32_t m_liftActionType = 0;
  float m_extraPush = 0.0f;
  float m_damage = 0.0f;
  bool m_blockBreaker = false;
  bool m_hitOnlyTarget = false;
  bool m_splash = false;
  float m_splashRadius = 0.0f;
  float m_splashAngle = 0.0f;
  int32_t m_splashDamage = 0;
  ImpactDef* m_impact = nullptr;  // not owned
  bool m_parasitizeTarget = false;
  float m_speedReduction = 0.0f;
  float m_parasiteDamage = 0.0f;
  bool m_forceStateIfInvulnerable = false;
  int32_t m_forcedState = 0;
  bool m_changeToNextWeaponSet = false;
  // The state's special-attack values: "IsSpecialAttack" and "SpecialAttack".
};
