// Orb: one collectable instance (record type 194 when placed; otherwise one of OrbMgr's pool of
// 100), a model object described by a CollectableDef. This holds the set-up from the definition
// (its model block copied), the launch of a pool orb, the enabled and visible switches, Remove
// and the checkpoint state. Not here yet: the emitter, dynamic light and trail, homing, pickup
// and collection.
#pragma once
#include <cstdint>

#include "game/level/ModelObject.h"

class CollectableDef;

class Orb : public ModelObject {
 public:
  static constexpr int32_t kRecordType = 194;
  enum State : int32_t { kIdle = 0, kAttracted = 1, kPickupCountdown = 2, kCollected = 3 };

  Orb() { m_enabled = false; }

  // ModelObject::Load, then "OrbType" and "saveId".
  void Load(LevelNode* record) override;
  // A placed orb: set up from the definition named by "OrbType", at rest.
  void Start() override;
  // A pool orb from the definition with that id, at the position: enabled, shown and launched
  // (speed 15 to 30, a random direction with a small upward part). False (nothing changed) when
  // no collectable has the id.
  bool Setup(int32_t collectableId, const float (&position)[3]);
  // Disables and hides the orb; its effects end with it.
  void Remove();
  // A collected orb stays disabled.
  void SetEnabled(bool enabled) override;
  // A collected orb stays hidden.
  void SetVisible(bool visible);
  bool IsVisible() const { return m_model.IsVisible(); }
  // The model's position, or where the orb was put while it has no model.
  void GetPosition(float (&out)[3]) const override;
  // The state as four bytes, then the model object's state. A state outside 0 to 3 is skipped.
  bool SaveState(Stream& out) override;
  bool LoadState(Stream& in) override;

  int32_t GetCollectableId() const { return m_collectableId; }
  int32_t GetCollectableType() const { return m_collectableType; }
  int32_t GetState() const { return m_state; }
  int32_t GetStat() const { return m_stat; }
  int32_t GetSaveId() const { return m_saveId; }
  int32_t GetValue() const { return m_value; }
  float GetSpeed() const { return m_speed; }
  const float* GetMotionDirection() const { return m_motionDirection; }

 private:
  // Steps shared by Start and Setup: the definition's type, values and model block, then the model.
  void SetupFromDefinition(const CollectableDef& def);
  void PlaceAt(const Vector3& position);

  int32_t m_collectableType = 0;
  int32_t m_collectableId = -1;
  int32_t m_state = kIdle;
  float m_speed = 0.0f;
  float m_directionToHero[3] = {0.0f, 0.0f, 0.0f};
  float m_motionDirection[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_value = 0;
  int32_t m_stat = -1;
  int32_t m_saveId = -1;
  int32_t m_lightIndex = -1;
};
