// CollectableDef: one kind of pickup of the level file (record type 192): stat orbs, upgrade
// gems and the twelve signs. It is a ModelBlock: the record's embedded "Model" is read into the
// definition itself and names the pickup's model. The rest is what the orbs, the profile, the
// orb progress and the achievements read; the link pass resolves the light, the trail and the
// collect sound.
#pragma once
#include <cstdint>

#include "game/level/ModelBlock.h"

class LevelNode;
class LevelLight;
class SoundDef;

class CollectableDef final : public ModelBlock {
 public:
  enum Type : int32_t { kStatPickup = 0, kUpgrade = 1, kSign = 2 };

  CollectableDef() = default;
  // The model block's own keys, read from an embedded "Model" record.
  using ModelBlock::Load;
  // Reads the record id, the embedded "Model" and the keys below, the type-specific ones only for
  // their type; an absent key leaves its field as it was.
  void Load(const LevelNode* record);
  // "Light" (object id), "TrailData" (TrailDef id), "TrailWidth" (stored halved) and the collect
  // sound; forgets the record. A second call does nothing.
  using ModelBlock::Link;
  void Link();
  // The link pass of every definition in the collectable table.
  static void LinkAll();

  int32_t m_material = 0;                   // "Material"
  int32_t m_emitter = -1;                   // "Emitter": particle emitter object cloned onto each orb
  int32_t m_id = -1;
  int32_t m_collectableType = kStatPickup;  // "CollectableType"
  int32_t m_stat = 0;                       // "Stat" (type 0): 0 health, 1 mana, 2 currency orbs
  int32_t m_impactRef = 0;                  // "ImpactRef" (type 0)
  int32_t m_value = 0;                      // "Value" (type 0): amount added
  int32_t m_statUpgrade = 0;                // "StatUpgrade" (type 1): 0 health, 1 mana
  int32_t m_gemsUpgrade = 0;                // "GemsUpgrade" (type 1): gems per set
  int32_t m_valueUpgrade = 0;               // "ValueUpgrade" (type 1): bonus per completed set
  int32_t m_orbBoost = 0;                   // "OrbBoost" (type 2)
  int32_t m_valueBoost = 0;                 // "ValueBoost" (type 2)
  int32_t m_sign = -1;                      // "Sign": 0 to 11
  int32_t m_signGroup = 0;                  // "SignGroup"
  int32_t m_collectSound = 0;               // "CollectSound" (type 0): SoundDef id
  LevelLight* m_light = nullptr;            // "Light": each orb's dynamic light; not owned
  int32_t m_trailData = -1;                 // "TrailData": TrailDef id, -1 none
  float m_trailHalfWidth = 0.0f;            // "TrailWidth" x 0.5
  const LevelNode* m_node = nullptr;        // the record until Link
  SoundDef* m_collectSoundDef = nullptr;    // not owned
};
