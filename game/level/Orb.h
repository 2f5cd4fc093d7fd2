// Orb: one collectable instance (record type 194 when placed; otherwise one of OrbMgr's pool of
// 100), a model object described by a CollectableDef. This holds the set-up from the definition
// (its model block copied), the launch of a pool orb, the emitter and dynamic light that follow
// it, the homing flight of stat orbs, the pickup in the hero's hand of gems and signs, the reward
// and the memory of placed orbs taken in earlier visits.
#pragma once
#include <cstdint>

#include "game/level/EmmiterMgr.h"
#include "game/level/ModelObject.h"

class CollectableDef;
class ImpactDef;
class SoundDef;
class Trail;

class Orb : public ModelObject, public ModelHooks {
 public:
  static constexpr int32_t kRecordType = 194;
  enum State : int32_t { kIdle = 0, kAttracted = 1, kPickupCountdown = 2, kCollected = 3 };

  Orb() {
    m_enabled = false;
    m_model.SetHooks(this);
  }
  ~Orb() override;

  // The factory's creator of placed orbs (they start enabled).
  static void RegisterLevelKind();

  // ModelObject::Load, then "OrbType" and "saveId".
  void Load(LevelNode* record) override;
  // A placed orb: set up from the definition named by "OrbType", at rest; a placed sign marks its
  // sign as seen.
  void Start() override;
  // The model object's step, the flight or pickup of the orb's type, then the check for orbs
  // already taken.
  void Update(int32_t dtMs) override;
  // Follows the hero (stat orbs): drift, turn toward the hero, collect on contact.
  void UpdateHoming(int32_t dtMs);
  // Gems and signs: held in the hero's hand, collected when the hero's animation ends.
  void UpdateUpgradePickup(int32_t dtMs) { UpdateHeldPickup(dtMs, kUpgradeLabel); }
  void UpdateSignPickup(int32_t dtMs) { UpdateHeldPickup(dtMs, kSignLabel); }
  // Gives the reward, retires the orb and remembers a placed one.
  void Collect();
  // A sign already owned, or a remembered orb already taken, is retired without a reward.
  void CheckCollected();
  // A pool orb from the definition with that id, at the position: enabled, shown and launched
  // (speed 15 to 30, a random direction with a small upward part). False (nothing changed) when
  // no collectable has the id.
  bool Setup(int32_t collectableId, const float (&position)[3]);
  // Disables and hides the orb; its effects end with it.
  void Remove();
  // A collected orb stays disabled.
  void SetEnabled(bool enabled) override;
  // A collected orb stays hidden; showing brings the emitter and light, hiding ends the emitter.
  void SetVisible(bool visible);
  // The model shown or hidden, moved or turned from outside keeps these rules and its effects
  // (a moved orb is remembered where it was put; emitter and light follow).
  bool OnModelVisible(bool visible) override {
    SetVisible(visible);
    return true;
  }
  bool OnModelPosition(const Vector3& position) override;
  bool OnModelRotation(const Quaternion& rotation) override;
  // The skip of the pickup cinematic (the HUD sets it).
  static void SetCinematicSkip(bool skip) { s_cinematicSkip = skip; }
  static bool GetCinematicSkip() { return s_cinematicSkip; }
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
  const float* GetDirectionToHero() const { return m_directionToHero; }
  int32_t GetEmitterIndex() const { return m_emitter.Get() ? m_emitter.GetIndex() : -1; }
  int32_t GetLightIndex() const { return m_lightIndex; }
  int32_t GetCountdown() const { return m_countdown; }
  // The ribbon behind a stat orb whose definition names a trail; null without one.
  Trail* GetTrail() const { return m_trail; }
  // For tests and restores: the flight's speed and state.
  void SetSpeed(float speed) { m_speed = speed; }

 private:
  // Steps shared by Start and Setup: the definition's type, values and model block, then the model.
  void SetupFromDefinition(const CollectableDef& def);
  void PlaceAt(const Vector3& position);
  void UpdateHeldPickup(int32_t dtMs, int32_t heroLabel);
  // Clones the definition's emitter and spawns its light where missing.
  void EnsureEffects();
  void EndEmitter();
  void ReleaseLight();
  void ReleaseTrail();
  // Emitter and light follow the orb, the emitter facing the motion.
  void MoveEffects();
  Vector3 CurrentPosition() const;

  static constexpr int32_t kUpgradeLabel = 25;
  static constexpr int32_t kSignLabel = 26;
  static constexpr int32_t kPickupSound = 184;
  static inline bool s_cinematicSkip = false;

  int32_t m_collectableType = 0;
  int32_t m_collectableId = -1;
  int32_t m_state = kIdle;
  float m_speed = 0.0f;
  float m_directionToHero[3] = {0.0f, 0.0f, 0.0f};
  float m_motionDirection[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_value = 0;
  int32_t m_stat = -1;
  int32_t m_saveId = -1;
  EmitterHandle m_emitter;
  ImpactDef* m_impact = nullptr;  // not owned
  int32_t m_countdown = 0;
  int32_t m_lightIndex = -1;
  float m_trailHalfWidth = 0.0f;
  Trail* m_trail = nullptr;  // the trail pool's
  float m_musicVolume = 1.0f;
  SoundDef* m_collectSound = nullptr;      // not owned
  const CollectableDef* m_def = nullptr;  // not owned; the definition last set up from
};
