// ParticleEmitter: one running particle effect. It walks its emitter keys (one per 51.2 ms of
// its cycle), owes particles by distribution time or in one burst, picks one of up to three
// particle types by percentage, and asks the particle pool for each particle. Its loop counter
// is 0 for endless, negative for passes still to run, positive for ms still to run; a finished
// emitter emits nothing more. Keys and type definitions are borrowed from the emitter object.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/ParticleTypes.h"

class ParticleEmitterObject;

class ParticleEmitter {
 public:
  static constexpr int kTypeCount = 3;

  struct TypeDefinition {
    int32_t keyCount = 0;
    const ParticleKey* keys = nullptr;
    int32_t textureKeyCount = 0;
    const ParticleTextureKey* textureKeys = nullptr;
    const Particle* templateParticle = nullptr;  // null: no definition
    int32_t percent = 0;
  };

  ParticleEmitter() = default;
  ParticleEmitter(const ParticleEmitter&) = delete;
  ParticleEmitter& operator=(const ParticleEmitter&) = delete;

  // Quality level (0 full, 1 reduced, 2 off) of a "DeviceOptin" option on a device class.
  static int32_t QualityLevelFor(int32_t option, int32_t deviceClass);

  // A copy of this template with its run state reset; null when out of memory.
  ParticleEmitter* Clone() const;
  void SetPosition(const Vector3& position);
  void SetSize(const Vector3& size);
  void SetRotation(const Quaternion& rotation);
  void SetEmitting(bool emitting) { m_emitting = emitting; }
  void SetKeys(int32_t count, const EmitterKey* keys);
  void SetTypeDefinition(int type, const Particle* templateParticle, int32_t percent);
  void SetTypeKeys(int type, int32_t count, const ParticleKey* keys);
  void SetTypeTextureKeys(int type, int32_t count, const ParticleTextureKey* keys);
  void SetTypeCount(int32_t count) { m_typeCount = count; }
  // Quality level from the option on the device class (the application's by default).
  void SetDeviceOption(int32_t option, int32_t deviceClass);

  void Update(int32_t dtMs);
  // The emission level from the squared distance to the camera position.
  void UpdateLod(const Vector3& cameraPosition);
  // Deactivates this emitter's particles in the pool.
  void ReleaseParticles();

  const Vector3& GetPosition() const { return m_position; }
  const Quaternion& GetRotation() const { return m_rotation; }
  const Vector3& GetSize() const { return m_size; }
  const Vector3& GetBoxMin() const { return m_boxMin; }
  const Vector3& GetBoxMax() const { return m_boxMax; }
  const float* GetRotationMatrix() const { return m_rotationMatrix; }
  const TypeDefinition& GetType(int type) const { return m_types[type]; }
  int32_t GetTypeCount() const { return m_typeCount; }
  bool IsFinished() const { return m_finished; }
  bool IsEmitting() const { return m_emitting; }
  int32_t GetLiveParticles() const { return m_liveParticles; }
  int32_t GetLodLevel() const { return m_lodLevel; }
  // Given by the emitter manager when it takes the emitter; 0 before.
  uint64_t GetSerial() const { return m_serial; }

  ParticleEmitterObject* m_owner = nullptr;
  int32_t m_elapsed = 0;
  bool m_deleteWhenFinished = false;
  int32_t m_loopCounter = 0;
  bool m_finished = false;
  float m_forceScale = 1.0f;
  float m_sizeScale = 1.0f;
  bool m_lodEnabled = true;
  int32_t m_lodLevel = 0;
  int32_t m_cycleTime = 0;
  float m_accumulator = 0.0f;
  int32_t m_liveParticles = 0;  // kept by the particle pool
  float m_countScale = 1.0f;
  int32_t m_qualityLevel = 0;

 private:
  void RecentreBox();
  void RebuildRotation();
  Vector3 Turn(const Vector3& v) const { return MatrixTransformVector(m_rotationMatrix, v); }
  // The type of the next particle; -1 ends this update's emission.
  int ChooseType(bool eachTypeOnce);

  TypeDefinition m_types[kTypeCount];
  Vector3 m_position;
  Quaternion m_rotation;
  Vector3 m_size;
  float m_rotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool m_rotationDirty = false;
  int32_t m_keyCount = 0;
  const EmitterKey* m_keys = nullptr;
  bool m_emitting = false;
  int32_t m_typeCount = 0;
  Vector3 m_boxMin{-1.0f, -1.0f, -1.0f};
  Vector3 m_boxMax{1.0f, 1.0f, 1.0f};
  uint64_t m_serial = 0;
  friend class EmmiterMgr;
};
