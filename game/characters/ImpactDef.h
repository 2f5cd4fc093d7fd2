// ImpactDef (record type 155): the visual answer to a hit: a particle effect (a template
// emitter object, "ImpactEmmiter"), a flash of light (a template light object, "ImpactLight")
// and a short-lived effect model ("ImpactModel", with "ImpactMaterial") played through the
// effect-model pool. Definitions live in their object table by record id from level load to
// level end; Spawn and SpawnAtDummy (ImpactEffects.cpp) put the parts at a point.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/ModelBlock.h"

class DummyRecord;
class LevelLight;
class LevelNode;
class ParticleEmitterObject;

class ImpactDef {
 public:
  static constexpr int32_t kRecordType = 155;

  ImpactDef() = default;
  ~ImpactDef() = default;
  ImpactDef(const ImpactDef&) = delete;
  ImpactDef& operator=(const ImpactDef&) = delete;

  // Registers the kind and its link step with the level object factory.
  static void RegisterLevelKind();
  // Links every definition of the table (the factory's impact link step).
  static void LinkAll();

  // Keeps the record (until Link) and reads the "ImpactModel" block.
  void Load(LevelNode& record);
  // Reads the material, resolves the emitter and light objects by id (an id that names no object
  // of the right kind gives none, logged) and preloads the effect model. Forgets the record.
  void Link();

  // Spawns the emitter, the light and, with withModel, the model at the position and rotation,
  // recording them as the last spawn. Returns the model's slot; -1 when the impact-effects
  // switch is off (the record is left as it was), for no impact, without the model, or when no
  // slot was free.
  static int32_t Spawn(ImpactDef* impact, const Vector3& position, const Quaternion& rotation, bool withModel);
  // Spawn with the model at the dummy's node: its world position as it stands and the rotation
  // of its world matrix, which the dummy caches (cache bit 0 cleared). -1 without a dummy or node.
  static int32_t SpawnAtDummy(ImpactDef* impact, DummyRecord* dummy);

  LevelNode* m_node = nullptr;  // the level file's record, kept from Load until Link
  ModelBlock m_model;
  int32_t m_material = -1;
  ParticleEmitterObject* m_emitter = nullptr;
  LevelLight* m_light = nullptr;
};

class Character;

// A character hit's impact: the parts appear halfway between the hit point and the victim's
// target point; the particles stick to the victim's model node nearest to the hit while they
// play (when it has a free effect slot). Nothing while the hit-impact switch is off.
void SpawnHitImpactEffects(Character* victim, ImpactDef* impact, const Vector3& hitPoint, const Quaternion& rotation);

// Flips the hit-impact switch (on at start) and returns its address for the debug menu.
uint8_t* ToggleImpactEffects();
bool AreHitImpactEffectsOn();
