// ParticleMgr: the level's fixed pool of 1000 particles. Emitters take records from it (a
// 60-entry cache of freed indices first, else a scan), it moves the live ones each frame along
// their keys, and frees those whose flight and ground time are over. Updates walk only up to the
// highest index in use. Drawing the particles as batched quads is not part of the pool yet.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/ParticleTypes.h"

class Material;

class ParticleMgr {
 public:
  static constexpr int32_t kPoolSize = 1000;
  static constexpr int32_t kCacheSize = 60;

  // The singleton, created on first use; null when out of memory.
  static ParticleMgr* Get();
  static ParticleMgr* Peek() { return s_instance; }
  static void Destroy();

  // A fresh record of the emitter's type at the position; null when the pool is full.
  Particle* Allocate(const Vector3& position, Material* material, ParticleEmitter* emitter, uint16_t type);
  void Update(int32_t dtMs);
  // Ends every live particle (only those of the material when one is given) at the next update.
  void ClearParticles(const Material* material);
  // Deactivates every particle of the emitter at once.
  void ReleaseEmitterParticles(ParticleEmitter* emitter);
  // The ground probe: a ray straight down from this far above the particle, this long; the
  // particle then lies this far above the hit.
  static constexpr float kGroundProbeAbove = 20.0f;
  static constexpr float kGroundProbeLength = 40.0f;
  static constexpr float kGroundLift = 0.11f;

  // Lays the particle on the collision world's ground below it (its normal kept, its ground
  // time started). Without ground within the probe the particle dies at the next update.
  void SnapToGround(Particle& particle);

  const Particle& At(int32_t index) const { return m_pool[index]; }
  int32_t GetHighestUsed() const { return m_highestUsed; }
  int32_t CountActive() const;

 private:
  ParticleMgr();
  void UpdateParticle(Particle& p, int32_t dtMs, float dtSeconds);

  Particle m_pool[kPoolSize];
  int32_t m_freeCache[kCacheSize] = {};
  int32_t m_highestUsed = -1;
  static inline ParticleMgr* s_instance = nullptr;
};
