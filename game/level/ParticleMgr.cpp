// The particle pool: allocation, the per-frame flight and ground phases, and releases.
#include "game/level/ParticleMgr.h"

#include <algorithm>
#include <new>

#include "core/Platform.h"

#include "game/collision/collision/CollisionWorld.h"
#include "game/level/ParticleEmitter.h"

// Runs each particle from allocation through flight and ground time to release. Allocate fills a
// free record and counts it on its emitter; Update then moves it, lets SnapToGround settle it when
// its flight ends with ground time left, and frees it once both timers are below 1. The emitter's
// live count rises in Allocate and falls wherever a record is deactivated, so the two must stay
// paired.
ParticleMgr* ParticleMgr::Get() {
  if (!s_instance) s_instance = new (std::nothrow) ParticleMgr();
  return s_instance;
}

void ParticleMgr::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

ParticleMgr::ParticleMgr()
    : m_indices(new (std::nothrow) uint16_t[kIndexCount]), m_positions(3), m_uvs(2), m_colors(1) {
  for (int32_t i = 0; i < kCacheSize; ++i) m_freeCache[i] = i;
  if (m_indices) {
    for (int32_t q = 0; q < kPoolSize; ++q) {
      const uint16_t v = static_cast<uint16_t>(q * 4);
      // Both triangles share the diagonal from corner 0 to corner 3; q = 1 gives 4, 7, 5 and 4, 6,
      // 7. The largest index, 3999, fits 16 bits.
      const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 3), static_cast<uint16_t>(v + 1),
                                v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)};
      std::copy(quad, quad + 6, &m_indices[q * 6]);
    }
  } else {
    Log("particles: out of memory for the index array; particles are not drawn");
  }
  // Must follow the index fill, since the vertex data takes this array. A failure here is not
  // final: Draw tries again.
  CreateRenderObjects();
}


Particle* ParticleMgr::Allocate(const Vector3& position, Material* material, ParticleEmitter* emitter, uint16_t type) {
  int32_t index = -1;
  // Cached indices are inactive records and -1 marks an empty slot. The scan below runs only once
  // the cache is empty, so it cannot hand out an index still cached.
  for (int32_t& cached : m_freeCache) {
    if (cached >= 0) {
      index = cached;
      cached = -1;
      break;
    }
  }
  if (index < 0) {
    for (int32_t i = 0; i < kPoolSize; ++i) {
      if (!m_pool[i].active) {
        index = i;
        break;
      }
    }
    if (index < 0) return nullptr;
  }
  Particle& p = m_pool[index];
  p = Particle();
  p.emitter = emitter;
  p.emitterRotation = emitter ? emitter->GetRotationMatrix() : nullptr;
  p.type = type;
  p.position = position;
  p.material = material;
  p.active = true;
  if (emitter && type < ParticleEmitter::kTypeCount) {
    const ParticleEmitter::TypeDefinition& def = emitter->GetType(type);
    p.keyCount = def.keyCount;
    p.keys = def.keys;
    p.currentKey = def.keys;
    p.textureKeyCount = def.textureKeyCount;
    p.textureKeys = def.textureKeys;
    p.currentTextureKey = def.textureKeys;
  }
  // Filling the whole history keeps the first directional angles from being measured from a stale
  // point.
  p.history[0] = p.history[1] = p.history[2] = position;
  if (emitter) ++emitter->m_liveParticles;
  if (index > m_highestUsed) m_highestUsed = index;
  return &p;
}

// Inlined into the update loop, which runs it for every live particle each frame.
inline __attribute__((always_inline)) void ParticleMgr::UpdateParticle(Particle& p, int32_t dtMs, float dtSeconds) {
  if (p.life < 1) {
    if (p.groundTimeLeft > 0) p.groundTimeLeft -= dtMs;
    return;
  }
  if (p.keepHistory) {
    p.history[2] = p.history[1];
    p.history[1] = p.history[0];
    p.history[0] = p.position;
  }
  p.keyTimer -= dtMs;
  if (p.keyTimer <= 0) {
    // Multiplying by 20 and shifting by 10 approximates a division by 50. A timer of -16 gives
    // 1320 >> 10 = 1 step and returns to 34; at 0 or -1 the result is 0 steps, so the key holds
    // until a later update.
    const int32_t steps = ((50 - p.keyTimer) * 20) >> 10;
    p.keyTimer += steps * 50;
    if (p.keyCount > 0 && p.keys) {
      p.keyIndex += steps;
      // Running past the end restarts at key 0 and drops the excess steps.
      if (p.keyIndex >= p.keyCount) p.keyIndex = 0;
      p.currentKey = &p.keys[p.keyIndex];
      const Vector3 forces = p.emitterRotation ? MatrixTransformVector(p.emitterRotation, p.currentKey->forces)
                                               : p.currentKey->forces;
      p.acceleration = forces + p.emitterForce;
    }
    if (p.textureKeyCount > 0 && p.textureKeys) {
      p.textureKeyIndex += steps;
      if (p.textureKeyIndex >= p.textureKeyCount) p.textureKeyIndex = 0;
      p.currentTextureKey = &p.textureKeys[p.textureKeyIndex];
    }
  }
  if (p.spinning) p.angle += p.angleSpeed * dtSeconds;
  // The position moves by the old velocity before the acceleration changes it.
  p.position = p.position + p.velocity * dtSeconds;
  p.velocity = p.velocity + p.acceleration * (p.forceScale * dtSeconds);
  p.life -= dtMs;
  if (p.life <= 0 && p.groundTimeLeft >= 1) SnapToGround(p);
}

void ParticleMgr::Update(int32_t dtMs) {
  const float dtSeconds = static_cast<float>(dtMs) * 0.001f;
  int32_t lastActive = -1;
  for (int32_t i = 0; i <= m_highestUsed && i < kPoolSize; ++i) {
    Particle& p = m_pool[i];
    if (!p.active) continue;
    UpdateParticle(p, dtMs, dtSeconds);
    if (p.life < 1 && p.groundTimeLeft < 1) {
      if (p.emitter) --p.emitter->m_liveParticles;
      p.active = false;
      // With no empty slot the index is simply not cached; Allocate's scan can still find it.
      for (int32_t& cached : m_freeCache) {
        if (cached == -1) {
          cached = i;
          break;
        }
      }
      continue;
    }
    lastActive = i;
  }
  m_highestUsed = lastActive;
}

void ParticleMgr::ClearParticles(const Material* material) {
  for (int32_t i = 0; i <= m_highestUsed && i < kPoolSize; ++i) {
    Particle& p = m_pool[i];
    if (!p.active || (material && p.material != material)) continue;
    // The record stays active, so Update does the freeing and the emitter's count.
    p.life = 0;
    p.groundTimeLeft = 0;
  }
}

// Walks the whole pool and leaves the cache and highest index alone; the next Update lowers that
// bound. A null emitter releases the particles that have none.
void ParticleMgr::ReleaseEmitterParticles(ParticleEmitter* emitter) {
  for (Particle& p : m_pool) {
    if (!p.active || p.emitter != emitter) continue;
    p.active = false;
    if (emitter) --emitter->m_liveParticles;
  }
}

void ParticleMgr::SnapToGround(Particle& particle) {
  CollisionWorld* world = CollisionWorld::GetInstance();
  if (world) {
    CollisionQuery query;
    query.m_surfaceMask = SurfaceFlags::kDefaultQueryMask;
    query.m_typeMask = 0xFFFF;
    // Starting above the particle also finds ground it has already sunk into: at z = 5 the ray
    // runs from 25 to -15.
    query.m_centre = particle.position + Vector3(0.0f, 0.0f, kGroundProbeAbove);
    query.m_direction = Vector3(0.0f, 0.0f, -1.0f);
    query.m_length = kGroundProbeLength;
    CollisionResult result;
    if (world->RayCast(query, result)) {
      particle.position = result.m_hitPoint + Vector3(0.0f, 0.0f, kGroundLift);
      particle.groundNormal = result.m_hitDetail.m_normal;
      // Drawing fades alpha by time left over this total.
      particle.groundTimeTotal = particle.groundTimeLeft;
      return;
    }
  }
  // No ground within the ray: the particle dies at the next update.
  particle.life = 0;
  particle.groundTimeLeft = 0;
  particle.groundTimeTotal = 0;
}

int32_t ParticleMgr::CountActive() const {
  int32_t n = 0;
  for (const Particle& p : m_pool) n += p.active ? 1 : 0;
  return n;
}
