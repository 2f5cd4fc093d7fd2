// Runtime emitters: cloning, placement, the key cycle, emission and the distance level.
#include "game/level/ParticleEmitter.h"

#include <new>

#include "core/Random.h"
#include "game/level/ParticleMgr.h"

// Turns borrowed key tables and particle templates into pool particles. The setters store
// pointers, placement and quality; Update then advances the cycle time, picks the current key,
// adds the particles it owes to an accumulator and spends that one particle at a time through
// ChooseType and the pool. A new rotation only marks the matrix stale, and Update rebuilds it
// before turning vectors. UpdateLod sets the level that thins out later counts. Key tables and
// templates must outlive the emitter and its clones, because only their addresses are kept.
int32_t ParticleEmitter::QualityLevelFor(int32_t option, int32_t deviceClass) {
  const bool first = deviceClass == 1, second = deviceClass == 2;
  switch (option) {
    case 0: return first ? 2 : 0;
    case 1: return first ? 2 : (second ? 1 : 0);
    case 2: return first || second ? 1 : 0;
    case 3: return first || second ? 2 : 0;
    default: return 0;
  }
}

// Members not copied here start at their defaults in the copy: cycle time, elapsed time,
// accumulator, finished flag, and the force, size and count scales.
ParticleEmitter* ParticleEmitter::Clone() const {
  ParticleEmitter* copy = new (std::nothrow) ParticleEmitter();
  if (!copy) return nullptr;
  for (int i = 0; i < kTypeCount; ++i) copy->m_types[i] = m_types[i];
  copy->m_typeCount = m_typeCount;
  copy->m_keyCount = m_keyCount;
  copy->m_keys = m_keys;
  copy->m_boxMin = m_boxMin;
  copy->m_boxMax = m_boxMax;
  copy->m_size = m_size;
  copy->m_rotation = m_rotation;
  copy->m_position = m_position;
  copy->m_loopCounter = m_loopCounter;
  copy->m_deleteWhenFinished = m_deleteWhenFinished;
  copy->m_emitting = m_emitting;
  copy->m_lodEnabled = m_lodEnabled;
  copy->m_owner = m_owner;
  copy->m_qualityLevel = m_qualityLevel;
  // The matrix itself is not copied, so the clone's first emission has to rebuild it from the
  // copied rotation.
  copy->m_rotationDirty = true;
  return copy;
}

// The box ignores rotation: size 4 at position 10 spans 8 to 12 on that axis.
void ParticleEmitter::RecentreBox() {
  const Vector3 half = m_size * 0.5f;
  m_boxMin = m_position - half;
  m_boxMax = m_position + half;
}

void ParticleEmitter::SetPosition(const Vector3& position) {
  m_position = position;
  RecentreBox();
}

void ParticleEmitter::SetSize(const Vector3& size) {
  m_size = size;
  RecentreBox();
}

void ParticleEmitter::SetRotation(const Quaternion& rotation) {
  m_rotation = rotation;
  m_rotationDirty = true;
}

// A null table or a count below 1 is stored as count 0, which keeps Update from indexing the keys.
void ParticleEmitter::SetKeys(int32_t count, const EmitterKey* keys) {
  m_keyCount = keys && count > 0 ? count : 0;
  m_keys = keys;
}

void ParticleEmitter::SetTypeDefinition(int type, const Particle* templateParticle, int32_t percent) {
  if (type < 0 || type >= kTypeCount) return;
  m_types[type].templateParticle = templateParticle;
  m_types[type].percent = percent;
}

void ParticleEmitter::SetTypeKeys(int type, int32_t count, const ParticleKey* keys) {
  if (type < 0 || type >= kTypeCount) return;
  m_types[type].keyCount = keys && count > 0 ? count : 0;
  m_types[type].keys = keys;
}

void ParticleEmitter::SetTypeTextureKeys(int type, int32_t count, const ParticleTextureKey* keys) {
  if (type < 0 || type >= kTypeCount) return;
  m_types[type].textureKeyCount = keys && count > 0 ? count : 0;
  m_types[type].textureKeys = keys;
}

void ParticleEmitter::SetDeviceOption(int32_t option, int32_t deviceClass) {
  m_qualityLevel = QualityLevelFor(option, deviceClass);
}

// Expects a unit quaternion; another length would also scale the turned vectors. The translation
// elements stay zero because Turn is used for directions and offsets.
void ParticleEmitter::RebuildRotation() {
  const float x = m_rotation.x, y = m_rotation.y, z = m_rotation.z, w = m_rotation.w;
  float* m = m_rotationMatrix;
  m[0] = 1 - 2 * y * y - 2 * z * z;
  m[4] = 2 * x * y + 2 * z * w;
  m[8] = 2 * x * z - 2 * y * w;
  m[1] = 2 * x * y - 2 * z * w;
  m[5] = 1 - 2 * x * x - 2 * z * z;
  m[9] = 2 * y * z + 2 * x * w;
  m[2] = 2 * x * z + 2 * y * w;
  m[6] = 2 * y * z - 2 * x * w;
  m[10] = 1 - 2 * x * x - 2 * y * y;
  m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
  m[15] = 1.0f;
  m_rotationDirty = false;
}

int ParticleEmitter::ChooseType(bool eachTypeOnce) {
  // The accumulator falls by one per particle, so with three types it reads 3, 2, 1 and yields
  // types 2, 1, 0.
  if (eachTypeOnce) return static_cast<int>(m_accumulator) - 1;
  if (m_typeCount == 1) return 0;
  if (m_typeCount <= 0) {
    m_finished = true;
    return -1;
  }
  // The draw runs from 0 to 127. With shares 50, 30 and 20, values 0 to 50 pick type 0, 51 to 80
  // type 1, and the rest type 2.
  const int32_t r = Random::NextInt() & 127;
  if (m_typeCount >= 3 && r > m_types[0].percent + m_types[1].percent) return 2;
  return r > m_types[0].percent ? 1 : 0;
}

void ParticleEmitter::Update(int32_t dtMs) {
  if (m_finished || m_qualityLevel == 2) return;
  m_cycleTime += dtMs;
  // Dividing by 1024 after multiplying by 20 gives 51.2 ms per key: 512 ms is key 10.
  int32_t keyIndex = (m_cycleTime * 20) >> 10;
  if (keyIndex >= m_keyCount) {
    m_cycleTime = 0;
    keyIndex = 0;
    // A negative counter rises by one per wrap, so -2 finishes on the second wrap, before that
    // update emits anything.
    if (m_loopCounter < 0 && ++m_loopCounter == 0) {
      m_finished = true;
      return;
    }
  }
  if (m_emitting && m_typeCount >= 1 && m_keys && keyIndex < m_keyCount) {
    const EmitterKey& key = m_keys[keyIndex];
    int32_t n = static_cast<int32_t>(static_cast<float>(key.count) * m_countScale);
    // Level 1 halves the count and level 3 quarters it, so 10 becomes 5 or 2.
    if (n >= 1 && m_lodLevel >= 1) n /= m_lodLevel + 1;
    if (n < 0) n = 0;
    const bool burst = !(key.distributionTime > 0.0f);
    if (!burst) {
      // With 10 particles over 500 ms, a 50 ms step adds 1. Fractions carry over to later updates.
      m_accumulator += static_cast<float>(n) * static_cast<float>(dtMs) / key.distributionTime;
    } else {
      m_accumulator += static_cast<float>(n);
      // The flag is checked only on entry, so the burst below is still emitted in this update.
      m_finished = true;
    }
    if (m_rotationDirty) RebuildRotation();
    ParticleMgr* pool = ParticleMgr::Get();
    // A burst of exactly one particle per type emits each type once, the last first.
    const bool eachTypeOnce = burst && m_accumulator == static_cast<float>(m_typeCount);
    // A debt of 0.2 already emits one particle and leaves -0.8, which later updates must make up
    // first.
    while (m_accumulator > 0.0f) {
      const int type = ChooseType(eachTypeOnce);
      if (type < 0 || type >= kTypeCount) break;
      const Particle* templateParticle = m_types[type].templateParticle;
      if (!templateParticle) {
        m_finished = true;
        break;
      }
      if (templateParticle->life < 1) break;
      Particle* p = pool ? pool->Allocate(m_position, templateParticle->material, this, static_cast<uint16_t>(type))
                         : nullptr;
      if (p) {
        p->emitterForce = Turn(key.forces);
        const Vector3 offset = Turn(key.randomOffset * m_countScale);
        p->position = p->position + Vector3(Random::NextSigned() * offset.x, Random::NextSigned() * offset.y,
                                            Random::NextSigned() * offset.z);
        p->velocity = Turn(key.direction);
        const Vector3 spread = Turn(key.randomDirection);
        p->velocity = p->velocity + Vector3(Random::NextSigned() * spread.x, Random::NextSigned() * spread.y,
                                            Random::NextSigned() * spread.z);
        p->angle = Random::NextSigned() * key.initialAngle;
        p->angleSpeed = Random::NextSigned() * key.angleSpeed;
        p->life = templateParticle->life;
        p->groundTimeLeft = templateParticle->groundTimeLeft;
        p->bornOnGround = templateParticle->bornOnGround;
        p->faceCamera = templateParticle->faceCamera;
        p->isLine = templateParticle->isLine;
        p->modulateAlpha = templateParticle->modulateAlpha;
        p->useDirectionalAngle = templateParticle->useDirectionalAngle;
        p->keepHistory = p->useDirectionalAngle || p->isLine;
        p->spinning = p->angleSpeed != 0.0f;
        p->forceScale = m_forceScale;
        p->sizeScale = m_sizeScale;
        p->history[0] = p->history[1] = p->history[2] = p->position;
        if (p->bornOnGround) pool->SnapToGround(*p);
      }
      // The debt shrinks even if the pool gave no particle; otherwise a full pool would keep this
      // loop running.
      m_accumulator -= 1.0f;
    }
  }
  // A positive counter is time left: 120 ms with 50 ms steps ends on the third update.
  if (m_loopCounter > 0) {
    m_loopCounter -= dtMs;
    if (m_loopCounter <= 0) m_finished = true;
  }
  m_elapsed += dtMs;
}

void ParticleEmitter::UpdateLod(const Vector3& cameraPosition) {
  if (!m_emitting || m_typeCount < 1) return;
  m_lodLevel = 0;
  if (m_lodEnabled && m_qualityLevel != 2) {
    // Distances stay squared. At full quality, a zero-sized emitter 50 units away gives 2500,
    // which passes 1600 and yields level 2, so counts are divided by 3.
    const float d = (m_position - cameraPosition).LengthSquared() - m_size.LengthSquared();
    const float threshold = m_qualityLevel == 1 ? 400.0f : 1600.0f;
    const float divisor = m_qualityLevel == 1 ? 225.0f : 900.0f;
    if (d >= threshold) m_lodLevel = static_cast<int32_t>(d / divisor);
  }
  // Applies even with distance levels switched off, so reduced quality at least halves the counts.
  if (m_qualityLevel == 1) m_lodLevel += 1;
}

void ParticleEmitter::ReleaseParticles() {
  if (ParticleMgr* pool = ParticleMgr::Peek()) pool->ReleaseEmitterParticles(this);
}
