// StatueObject (record type 243): a shrine the hero uses once. In front of it the action button
// sends the hero, weapons away, to a spot on the statue's model; an opening animation leads into
// a tap meter; a full meter plays the success animations and, after "EffectsTime", releases orbs,
// a particle effect and a sound at the gem while the statue's light fades. A failed try can be
// repeated; a hit during the walk, the opening or the meter fails it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/CollisionBlock.h"
#include "game/level/ModelObject.h"
#include "game/level/TriggerVolume.h"

class BoxCollider;
class DynamicLight;
class ParticleEmitterObject;

class StatueObject : public ModelObject {
 public:
  static constexpr int32_t kRecordType = 243;
  enum State : int32_t { kIdle = 0, kWalking = 1, kOpening = 2, kMinigame = 3, kSuccess = 4, kFailed = 5, kUsed = 6 };
  static constexpr int32_t kRewardSound = 306;
  static constexpr int32_t kHurtStateType = 8;

  StatueObject() = default;
  ~StatueObject() override;

  static void RegisterLevelKind();

  // The model object's keys, then the material, collision block, animations, dummy groups,
  // minigame settings and the "Orbs" entries.
  void Load(LevelNode* record) override;
  // Light at the gem, interaction volume in front, box collider, emitter and effects time.
  void Start() override;
  void Update(int32_t dtMs) override;
  // The idle statue's answer to its volume's result: an interaction by a grounded hero without
  // parasites starts the use; inside the volume, unmounted, the action button is highlighted
  // while the hero could use it.
  void HandleVolume(uint32_t result);
  // The model object's state, then the statue state.
  bool SaveState(Stream& out) override;
  // Only "used" survives; every other saved state comes back idle.
  bool LoadState(Stream& in) override;

  int32_t GetState() const { return m_state; }
  DynamicLight* GetLight() const { return m_light; }
  TriggerVolume& GetInteractionVolume() { return m_volume; }
  BoxCollider* GetCollider() const { return m_collider.get(); }
  int32_t GetEffectsTimer() const { return m_effectsTimer; }
  int32_t GetOrbEntryCount() const { return static_cast<int32_t>(m_orbTypes.size()); }

 private:
  void StartUse();
  void GiveRewards();
  // Weapons back, hero state label 1, NPC AI on again.
  void RestoreHero();
  Vector3 StatuePosition() const;
  Quaternion StatueRotation() const;

  CollisionBlock m_collision;
  std::unique_ptr<BoxCollider> m_collider;
  int32_t m_walkAnimation = 0;     // "MCWalk"
  int32_t m_initAnimation = 0;     // "MCInit"
  int32_t m_minigameAnimation = 0; // "MCMinigame"
  int32_t m_successAnimation = 0;  // "MCSuccess"
  int32_t m_failAnimation = 0;     // "MCFail"
  int32_t m_statueSuccess = 0;     // "StatueSuccess"
  int32_t m_totalTaps = 0;         // "MGTotalTaps"
  int32_t m_maxTime = 0;           // "MGMaxTime", ms
  float m_drainSpeed = 0.0f;       // "MGPtgDesSpeed"
  std::vector<int32_t> m_orbTypes;       // collectable ids
  std::vector<int32_t> m_orbQuantities;
  DynamicLight* m_light = nullptr;  // the LightMgr's
  int32_t m_lightIndex = -1;
  ParticleEmitterObject* m_emitterObject = nullptr;  // not owned
  TriggerVolume m_volume;
  int32_t m_state = kIdle;
  int32_t m_targetGroup = 0;  // "MCTargetPos"
  int32_t m_gemGroup = 0;     // "GemPos"
  int32_t m_effectsTime = 0;
  int32_t m_effectsTimer = -1;
};
