// The projectile pool: acquisition, the step that frees ended projectiles, and the clear-out.
#include "game/characters/ProjectilePool.h"

#include "game/application/MathHelpers.h"
#include "game/characters/Character.h"
#include "game/characters/ProjectileDef.h"

namespace {
// Hands out projectiles from a fixed array in one shared pool and runs them until they end. A
// launch checks the attack, takes a free slot, sets its rotation, mode and position, starts it and
// gives it a first step. From then on Update steps the busy slots and releases those that finish.
// Slots are reused, so a pointer returned by a launch may later belong to another flight.
ProjectilePool* s_pool = nullptr;
}  // namespace

ProjectilePool* ProjectilePool::Get() {
  if (!s_pool) s_pool = new ProjectilePool();
  return s_pool;
}

ProjectilePool* ProjectilePool::Peek() { return s_pool; }

void ProjectilePool::Destroy() {
  delete s_pool;
  // Clearing the pointer lets the next Get build a fresh pool, and Peek returns null until then.
  s_pool = nullptr;
}

Projectile* ProjectilePool::Acquire(Character* owner, ProjectileDef* attack, ImpactDef* impact, int32_t weaponSet) {
  for (Projectile& p : m_projectiles) {
    if (!p.IsFree()) continue;
    p.Acquire(owner, attack, impact, weaponSet);
    return &p;
  }
  return nullptr;
}

namespace {

Quaternion Facing(const Vector3& from, const Vector3& to) {
  Quaternion q;
  DirectionToRotation(q, nullptr, nullptr, to - from, Vector3(0.0f, 0.0f, 1.0f));
  return q;
}

bool Launchable(const ProjectileDef* attack) { return attack && attack->m_data; }

}  // namespace

Projectile* ProjectilePool::Begin(Projectile* p, int32_t mode, const Vector3& from, const Quaternion& rotation) {
  // Lets the launches pass Acquire's result straight in: a full pool ends as a null launch.
  if (!p) return nullptr;
  p->SetRotation(rotation);
  p->SetLaunchMode(mode);
  p->SetPosition(from);
  // Start and the 1 ms step work on what the slot holds, so rotation, mode and position are set
  // before them.
  p->Start();
  p->Update(1);
  return p;
}

Projectile* ProjectilePool::Launch(Character* owner, ProjectileDef* attack, ImpactDef* impact, const Vector3& from,
                                   Character* target, int32_t weaponSet, const Quaternion* rotation,
                                   const Vector3* aimPoint) {
  if (!Launchable(attack)) return nullptr;
  Projectile* p = Acquire(owner, attack, impact, weaponSet);
  if (!p) return nullptr;
  Quaternion turn;
  if (rotation) {
    turn = *rotation;
  } else if (aimPoint) {
    turn = Facing(from, *aimPoint);
  } else if (target) {
    turn = Facing(from, target->GetTargetPoint());
  }
  // Set even when a rotation or an aim point decided the turn, and before Begin, which already
  // runs the first step.
  p->SetTarget(target);
  return Begin(p, Projectile::kAtTarget, from, turn);
}

Projectile* ProjectilePool::LaunchTowards(Character* owner, ProjectileDef* attack, const Vector3& from,
                                          const Vector3& destination, int32_t weaponSet) {
  if (!Launchable(attack)) return nullptr;
  return Begin(Acquire(owner, attack, nullptr, weaponSet), Projectile::kTowardsPoint, from, Facing(from, destination));
}

Projectile* ProjectilePool::LaunchWithRotation(Character* owner, ProjectileDef* attack, const Vector3& from,
                                               const Quaternion& rotation, int32_t weaponSet) {
  if (!Launchable(attack)) return nullptr;
  return Begin(Acquire(owner, attack, nullptr, weaponSet), Projectile::kWithRotation, from, rotation);
}

void ProjectilePool::Update(int32_t dtMs) {
  for (Projectile& p : m_projectiles) {
    if (p.IsFree()) continue;
    p.Update(dtMs);
    // Tested again because the step may have ended the flight; the next Update would skip the free
    // slot without releasing it.
    if (p.IsFree()) p.Release();
  }
}

void ProjectilePool::Draw() {
  for (Projectile& p : m_projectiles) {
    if (!p.IsFree()) p.Draw();
  }
}

void ProjectilePool::RemoveAll() {
  for (Projectile& p : m_projectiles) {
    if (p.IsFree()) continue;
    p.Stop();
    // Released here for the same reason: Update passes over slots that are already free.
    p.Release();
  }
}

int32_t ProjectilePool::CountBusy() const {
  int32_t n = 0;
  for (const Projectile& p : m_projectiles) n += p.IsFree() ? 0 : 1;
  return n;
}
