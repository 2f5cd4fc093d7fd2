// LaserTurret (record type 209): a statue whose two eyes fire laser beams at the hero. While the
// hero stands in its attack area it marks the aim point, waits the lock time, grows a beam from
// each eye toward that point, then keeps firing while the aim point slides after the hero; the
// beams hurt the characters they touch and a splash around the aim point, leave impacts and
// decals, mark laser triggers and drive script events and sounds. When the hero leaves, the
// beams retract. A script can force an attack for a time.
#pragma once
#include <cstdint>
#include <memory>

#include "game/application/ImpactEffects.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/level/CollisionBlock.h"
#include "game/level/ModelObject.h"
#include "game/level/TriggerVolume.h"

class BoxCollider;
class Character;
class ImpactDef;
class LevelLight;
class ParticleEmitterObject;
class ScriptHost;
class ScriptInstance;
class SoundDef;

class LaserTurret : public ModelObject, public ModelHooks {
 public:
  static constexpr int32_t kRecordType = 209;
  enum State : int32_t { kRest = 0, kLocking = 1, kGrowing = 2, kFiring = 3, kRetracting = 4 };
  enum BeamMode : int32_t { kGrow = 0, kFire = 1, kRetract = 2 };
  static constexpr uint32_t kQuerySurfaceMask = 0xFE7F;
  static constexpr uint32_t kSplashSurfaceMask = 0x80;

  explicit LaserTurret(ScriptHost* host);
  ~LaserTurret() override;

  static void RegisterLevelKind();

  // ModelObject::Load, then the turret's keys, both beam models from "LaserVisualsComp", and the
  // event script.
  void Load(LevelNode* record) override;
  // Attack area, collider, model, hidden beams, the Start keys' objects; rest.
  void Start() override;
  // Switched off: no forced attack, rest, beams and marker gone.
  void SetEnabled(bool enabled) override;
  void Update(int32_t dtMs) override;
  void PrepareRender() override;
  // A restored checkpoint puts the turret at rest without beams or marker.
  bool LoadState(Stream& in) override;

  // Each moves or turns the model, then the collider, then the attack area.
  virtual void SetPosition(const Vector3& position);
  virtual void SetRotation(const Quaternion& rotation);
  // The same when the model itself is moved or turned (a path, a script, a parent).
  bool OnModelPosition(const Vector3& position) override {
    SetPosition(position);
    return true;
  }
  bool OnModelRotation(const Quaternion& rotation) override {
    SetRotation(rotation);
    return true;
  }

  // The script's forced attack ("ForceSphynxAttack").
  void ForceAttack(int32_t ms) { m_forceTime = ms; }
  // m in front of the turret along its facing, m the middle of the attack range.
  Vector3 GetAttackAreaCentre() const;
  // Where the first eye sees the hero: the first hit of a ray toward him, else his position.
  Vector3 GetAimPoint();
  // Grows, fires or retracts both beams; true when the mode's movement is complete.
  bool UpdateBeams(BeamMode mode, int32_t dtMs);

  int32_t GetState() const { return m_state; }
  int32_t GetLockTimer() const { return m_lockTimer; }
  int32_t GetForceTime() const { return m_forceTime; }
  int32_t GetBeamTime() const { return m_beamTime; }
  const Vector3& GetAimTarget() const { return m_targetPoint; }
  void SetAimTarget(const Vector3& point) { m_targetPoint = point; }
  ModelObject& GetBeam(int i) { return i == 0 ? m_beam1 : m_beam2; }
  TriggerVolume& GetAttackArea() { return m_attackArea; }
  BoxCollider* GetCollider() const { return m_collider.get(); }
  // The manager index of an eye's travel emitter; -1 when it has none or the manager deleted it.
  int32_t GetTravelEmitter(int i) const { return m_travelEmitter[i].Get() ? m_travelEmitter[i].GetIndex() : -1; }
  int32_t GetTravelLight(int i) const { return m_travelLight[i]; }
  // The parts the last marker spawn created.
  const ImpactSpawnResult& GetMarker() const { return m_marker; }
  ScriptInstance* GetScript() const { return m_script.get(); }

 private:
  void PlaceAttackArea();
  void SpawnMarker();
  void ReleaseMarker();
  void MoveMarker();
  void StartBeams();
  void StopBeams();
  void ReleaseTravelEffects(int eye);
  // Damage to a character the beams or the splash touch; the hero's no-damage flags are cleared.
  void Damage(Character& character);
  Vector3 EyePosition(int eye) const;
  Quaternion WorldRotation() const;

  Quaternion m_lastRotation;
  CollisionBlock m_collision;
  std::unique_ptr<BoxCollider> m_collider;
  CollisionQuery m_query;
  CollisionResult m_result;
  ModelObject m_beam1;
  ModelObject m_beam2;
  std::unique_ptr<LevelNode> m_beamRecord;  // "LaserVisualsComp", read by both beams
  LevelLight* m_eyeLight = nullptr;         // not owned
  int32_t m_eyeLightIndex[2] = {-1, -1};
  ParticleEmitterObject* m_travelEmitterObject = nullptr;  // not owned
  EmitterHandle m_travelEmitter[2];
  LevelLight* m_travelLightObject = nullptr;  // not owned
  int32_t m_travelLight[2] = {-1, -1};
  ImpactDef* m_markerImpact = nullptr;
  ImpactDef* m_laserImpact = nullptr;
  ImpactDef* m_decalImpact = nullptr;
  std::unique_ptr<SoundDef> m_startSound;
  std::unique_ptr<SoundDef> m_loopSound;
  std::unique_ptr<SoundDef> m_stopSound;
  uint8_t m_loopSoundPlaying = 0;
  float m_rangeMax = 0.0f;
  float m_rangeMin = 0.0f;
  float m_rangeWidth = 0.0f;
  int32_t m_lockTime = 0;
  float m_laserSpeed = 0.0f;       // units per ms
  float m_targetHomeSpeed = 0.0f;  // units per ms
  int32_t m_damage = 0;
  float m_splashRadius = 0.0f;
  int32_t m_beamTime = 0;
  ImpactSpawnResult m_marker;
  TriggerVolume m_attackArea;
  int32_t m_state = kRest;
  int32_t m_lockTimer = 0;
  Vector3 m_targetPoint;
  int32_t m_forceTime = 0;
  std::unique_ptr<ScriptInstance> m_script;
  ScriptHost* m_host = nullptr;  // creator context
};
