// ProjectilePool: the level's 50 projectiles, created with the pool on first use and kept until
// the level ends. A launch takes the first free one (none free: the launch is dropped); the pool's
// update steps the busy ones and releases those that became free.
#pragma once
#include <cstdint>

#include "game/characters/Projectile.h"

class ProjectilePool {
 public:
  static constexpr int32_t kSize = 50;

  // The pool, created on first use.
  static ProjectilePool* Get();
  static ProjectilePool* Peek();
  // Deletes the pool and its projectiles (level end).
  static void Destroy();

  // The first free projectile (index order), taken for the launch; null when all 50 are busy.
  // It counts as busy once the launch has started it (Projectile::Start).
  Projectile* Acquire(Character* owner, ProjectileDef* attack, ImpactDef* impact, int32_t weaponSet);
  // At the target (launch mode 1): turned by the rotation, else towards the aim point, else
  // towards the target's target point. Null when the attack has no data or no projectile is free.
  Projectile* Launch(Character* owner, ProjectileDef* attack, ImpactDef* impact, const Vector3& from,
                     Character* target, int32_t weaponSet, const Quaternion* rotation, const Vector3* aimPoint);
  // Towards a point (launch mode 0): flies until its range or a hit ends it.
  Projectile* LaunchTowards(Character* owner, ProjectileDef* attack, const Vector3& from, const Vector3& destination,
                            int32_t weaponSet);
  // With a rotation (launch mode 2).
  Projectile* LaunchWithRotation(Character* owner, ProjectileDef* attack, const Vector3& from,
                                 const Quaternion& rotation, int32_t weaponSet);
  // Each busy projectile steps; one that became free is released.
  void Update(int32_t dtMs);
  // Each busy projectile is drawn.
  void Draw();
  // Stops and releases every busy projectile (a checkpoint restore, the script's order).
  void RemoveAll();

  // Null outside 0..49.
  Projectile* GetProjectile(int32_t i) { return i >= 0 && i < kSize ? &m_projectiles[i] : nullptr; }
  int32_t CountBusy() const;

 private:
  Projectile* Begin(Projectile* p, int32_t mode, const Vector3& from, const Quaternion& rotation);

  Projectile m_projectiles[kSize];
};
