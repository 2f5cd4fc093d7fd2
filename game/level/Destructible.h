// Destructible: a level prop (record type 61 with "CanBeDestructed") that weapons and projectiles
// break. Each accepted hit costs health and plays the hit animation; when the health is gone it
// fires "OnDestruct", shows its destroyed model, plays its destruction sound, drops orbs and may
// finally vanish. A box collider makes characters bump into it. States: 0 idle, 1 hit,
// 2 destroyed, 3 removed; hits count only while idle and enabled.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/application/MathHelpers.h"
#include "game/level/LevelProp.h"
#include "game/level/ModelInstance.h"

class BoxCollider;
class Character;
class ImpactDef;
class ModelBlock;
class ScriptHost;
class ScriptInstance;

class Destructible : public LevelProp {
 public:
  enum State : int32_t { kIdle = 0, kHit = 1, kDestroyed = 2, kRemoved = 3 };

  explicit Destructible(ScriptHost* host);
  ~Destructible() override;

  static void RegisterLevelKind();

  // The prop's keys, then the destructible's; binds "OnDestruct" to the object's name.
  void Load(LevelNode* record) override;
  // The prop's start, the destroyed model, the collider, the hit mask, the impact and the sounds.
  void Start() override;
  void SetEnabled(bool enabled) override;
  void Update(int32_t dtMs) override;
  void PrepareRender() override;
  bool SaveState(Stream& out) override;
  bool LoadState(Stream& in) override;
  void SetVisible(bool visible) override;
  void SetPosition(const Vector3& position) override;
  void SetRotation(const Quaternion& rotation) override;

  // An accepted hit (idle, hits enabled): the attacker's bit (0 or more) is remembered until its
  // swing releases it, health drops and the hit state starts.
  void ApplyHit(Character* attacker, float damage, int32_t attackerBit = -1);
  void SetState(int32_t state);
  void SetHitsEnabled(bool enabled) { m_hitsEnabled = enabled; }

  int32_t GetState() const { return m_state; }
  float GetHealth() const { return m_health; }
  bool AreHitsEnabled() const { return m_hitsEnabled; }
  bool IsAutoTarget() const { return m_autoTarget; }
  bool OnlyWithMount() const { return m_onlyWithMount; }
  bool HasHitBit(int32_t bit) const;
  ImpactDef* GetImpact() const { return m_impact; }
  BoxCollider* GetCollider() const { return m_collider.get(); }
  ModelInstance& GetDestroyedModel() { return m_destroyedModel; }
  ScriptInstance* GetScript() const { return m_script.get(); }

 private:
  void LoadDestroyedModel();
  void DeactivateCollider();
  void SpawnOrbs();
  Vector3 ObjectPosition() const;
  Vector3 BoundsCentre() const;

  int32_t m_state = kIdle;
  float m_health = 0.0f;
  int32_t m_hitAnimation = 0;
  std::unique_ptr<ModelBlock> m_destroyBlock;
  ModelInstance m_destroyedModel;
  std::unique_ptr<BoxCollider> m_collider;
  std::vector<int32_t> m_orbTypes;
  std::vector<int32_t> m_orbQuantities;
  int32_t m_impactId = 0;
  ImpactDef* m_impact = nullptr;
  SlotBitset m_hitMask;
  bool m_removeAfterDestroy = false;
  bool m_onlyWithMount = false;
  bool m_autoTarget = false;
  bool m_hideOriginal = false;
  bool m_hitsEnabled = true;
  int32_t m_destructSoundId = 0;
  SoundDef m_destructSound;
  bool m_hasDestructSound = false;
  bool m_stopDefaultSound = false;
  int32_t m_impactedSoundId = 0;
  SoundDef m_impactedSound;
  bool m_hasImpactedSound = false;
  ScriptHost* m_host = nullptr;  // not owned
  std::unique_ptr<ScriptInstance> m_script;
};
