// The parts of the projectile state machine that need no flight: start, state changes, the end
// that waits for one draw, Stop and Release.
#include "game/characters/Projectile.h"

void Projectile::Acquire(Character* owner, ProjectileDef* attack, ImpactDef* impact, int32_t weaponSet) {
  m_attack = attack;
  m_owner = owner;
  m_hitBit = -1;
  m_impact = impact;
  m_weaponSet = weaponSet;
  m_target = nullptr;
  m_modelSlot = -1;
}

void Projectile::Start() {
  for (float& v : m_velocity) v = 0.0f;
  m_travelEmitter = -1;
  m_travelLight = -1;
  m_returning = false;
  m_wallTestDistance = 0.0f;
  m_state = kSpawn;
  m_step = 0;
  m_impactTime = 0;
}

void Projectile::SetState(int32_t state) {
  m_state = state;
  m_step = 0;
}

void Projectile::Update(int32_t dtMs) {
  (void)dtMs;
  if (m_state == kEnd && m_drawn) Stop();
}

void Projectile::Draw() {
  // The facing vector of the rotation: the negated second row of its matrix.
  const float x = m_rotation[0], y = m_rotation[1], z = m_rotation[2], w = m_rotation[3];
  m_facing[0] = -2.0f * x * y - 2.0f * z * w;
  m_facing[1] = 2.0f * (x * x + z * z) - 1.0f;
  m_facing[2] = 2.0f * x * w - 2.0f * y * z;
  m_drawn = true;
}

void Projectile::Stop() {
  m_state = kFree;
  m_drawn = false;
}

void Projectile::Release() {
  m_modelSlot = -1;
  m_travelEmitter = -1;
  m_travelLight = -1;
}

void Projectile::SetPosition(const float (&p)[3]) {
  for (int i = 0; i < 3; ++i) m_position[i] = p[i];
}

void Projectile::SetRotation(const float (&q)[4]) {
  for (int i = 0; i < 4; ++i) m_rotation[i] = q[i];
}
