// The projectile pool: acquisition, the step that frees ended projectiles, and the clear-out.
#include "game/characters/ProjectilePool.h"

namespace {
ProjectilePool* s_pool = nullptr;
}  // namespace

ProjectilePool* ProjectilePool::Get() {
  if (!s_pool) s_pool = new ProjectilePool();
  return s_pool;
}

ProjectilePool* ProjectilePool::Peek() { return s_pool; }

void ProjectilePool::Destroy() {
  delete s_pool;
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

void ProjectilePool::Update(int32_t dtMs) {
  for (Projectile& p : m_projectiles) {
    if (p.IsFree()) continue;
    p.Update(dtMs);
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
    p.Release();
  }
}

int32_t ProjectilePool::CountBusy() const {
  int32_t n = 0;
  for (const Projectile& p : m_projectiles) n += p.IsFree() ? 0 : 1;
  return n;
}
