// ParticleDef and ParticleEmitterObject (record type 92). A ParticleDef block describes one kind
// of particle: material, life, ground time, orientation switches and its size/alpha/forces and
// texture-rectangle keys, 50 ms apart. An emitter object places an emitter (placement "Position"),
// holds its emission keys and up to three particle kinds chosen by percentage, and owns one
// runtime ParticleEmitter, its template. A non-template object runs that emitter for the whole
// level; a template is only cloned by Spawn and SpawnOriented (impacts, projectiles, props ...).
// Both sample their animation tables once, at load, into keys 50 ms apart: key k holds the values
// after (k + 1) x 50 ms, so the runtime never evaluates an animation.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/ModelObject.h"
#include "game/level/ParticleTypes.h"
#include "game/level/PropertyAnimation.h"

class Material;
class ParticleEmitter;

// The engine material a particle draws with for a level material id; null when the registry has
// none. The one place particles ask the material registry.
Material* LookupParticleMaterial(int32_t materialId);

class ParticleDef final : public DefinitionBlock, public PropertyAnimationTarget {
 public:
  ParticleDef() = default;
  ~ParticleDef() = default;
  ParticleDef(const ParticleDef&) = delete;
  ParticleDef& operator=(const ParticleDef&) = delete;

  void Load(const LevelNode& record) override;
  // Writes a sampled value into the key being sampled; the "ParticleN/" prefix's number does not
  // matter. False for a track name it does not know.
  bool SetAnimatedParameter(const PropertyAnimationTrack& track, const void* value);
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override {
    return SetAnimatedParameter(track, value);
  }

  Particle m_template;  // material, life, ground time (groundTimeLeft) and the switches
  int32_t m_materialId = 0;
  std::vector<ParticleKey> m_keys;
  std::vector<ParticleTextureKey> m_textureKeys;
  int32_t m_currentKey = 0;  // the key being sampled, loading only
};

class ParticleEmitterObject : public ModelObject, public PropertyAnimationTarget, public ModelRedirect {
 public:
  static constexpr int32_t kRecordType = 92;

  ParticleEmitterObject();
  ~ParticleEmitterObject() override;

  // Registers the kind with the level object factory.
  static void RegisterLevelKind();

  void Start() override;
  void SetEnabled(bool enabled) override;
  // Follows an attached or path-running placement with the template emitter.
  void Update(int32_t dtMs) override;
  void Load(LevelNode* record) override;
  void PrepareRender() override {}
  // Writes a sampled emission value into the key being sampled ("NumParticles" quartered from 2
  // up, angles in degrees). False for a track name it does not know.
  bool SetAnimatedParameter(const PropertyAnimationTrack& track, const void* value);
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override {
    return SetAnimatedParameter(track, value);
  }

  // A clone of the template at the position, emitting, deleted when finished, with the loop
  // count (0 endless, -n passes, n ms), added to the emitter manager. Its index; -1 when nothing
  // was created.
  int32_t Spawn(const Vector3& position, int32_t loopCount);
  // As Spawn, turned by the rotation.
  int32_t SpawnOriented(const Vector3& position, const Quaternion& rotation, int32_t loopCount);
  // The model component's transform, visibility and cell-mask calls come here too, so the
  // visibility cells hide and show the emitter like a model. The template's position with its emission box recentred.
  void SetEmitterPosition(const Vector3& position) override;
  void SetEmitterRotation(const Quaternion& rotation) override;
  Vector3 GetEmitterPosition() const override;
  Quaternion GetEmitterRotation() const override;
  void SetEmitterVisible(bool visible) override;
  void SetEmitterHidden(bool hidden) override;
  // The component's cell mask: the cells that hold the template's emission box.
  void UpdateEmitterCells() override;

  ParticleEmitter* GetTemplate() const { return m_emitter; }
  bool IsTemplate() const { return m_isTemplate; }
  const std::vector<EmitterKey>& GetKeys() const { return m_keys; }
  const ParticleDef* GetDefinition(int i) const { return i >= 0 && i < 3 ? m_defs[i] : nullptr; }
  float GetPercent(int i) const { return i >= 0 && i < 3 ? m_percents[i] : 0.0f; }

 private:
  void ApplyEmitRule();

  std::vector<EmitterKey> m_keys;
  int32_t m_currentKey = 0;  // the key being sampled, loading only
  ParticleEmitter* m_emitter = nullptr;  // owned until handed to the emitter manager
  bool m_registered = false;
  ParticleDef* m_defs[3] = {nullptr, nullptr, nullptr};
  float m_percents[3] = {0.0f, 0.0f, 0.0f};
  bool m_isTemplate = false;
};
