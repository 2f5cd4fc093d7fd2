// ProjectileDef: an attack whose "AttackPool" entry names a projectile record ("Projectile"): the
// attack's values plus the projectile data it launches and the scale of its arrival radius.
#pragma once
#include <cstdint>

#include "game/characters/AttackDef.h"

class LevelNode;
class ProjectileData;

class ProjectileDef : public AttackDef {
 public:
  bool IsProjectile() const override { return true; }
  bool IsProjectileKind() const override { return true; }
  // The attack's keys, then "Projectile".
  void Load(LevelNode& entry) override;
  // The attack's link, then the projectile data by id; an id that names no record leaves none
  // (not launchable).
  void Link() override;

  int32_t m_projectileId = -1;
  ProjectileData* m_data = nullptr;  // in the projectile data table
  float m_radiusScale = 1.0f;
};
