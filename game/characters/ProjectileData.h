// ProjectileData (record type 151): a kind of projectile: its model and material, how it moves
// (1 accelerating, 2 ballistic, 3 boomerang; 0 a beam), how it finds and hits targets, when it
// detonates, and the effects, sounds, camera shake and trail that go with it. Kept in its object
// table by record id; Link resolves the objects the record names once every object exists.
#pragma once
#include <cstdint>

#include "game/level/LevelNode.h"
#include "game/level/ModelBlock.h"

class CameraShakeDef;
class LevelLight;
class ParticleEmitterObject;
class SoundDef;

class ProjectileData {
 public:
  static constexpr int32_t kRecordType = 151;
  enum Type : int32_t { kBeam = 0, kAccelerating = 1, kBallistic = 2, kBoomerang = 3 };
  // At this initial speed or more a homing projectile hits at once.
  static constexpr float kInstantSpeed = 999.0f;

  ProjectileData() = default;
  ProjectileData(const ProjectileData&) = delete;
  ProjectileData& operator=(const ProjectileData&) = delete;

  // Registers the kind and its link step with the level object factory.
  static void RegisterLevelKind();
  static void LinkAll();
  static ProjectileData* Find(int32_t id);

  // Keeps the outer record and reads the nested "ProjectileData" record's keys.
  void Load(const LevelNode& outer);
  // Resolves material, emitters, lights, shake, sounds and trail; forgets the record.
  void Link();

  const LevelNode* m_record = nullptr;  // kept from Load until Link
  ModelBlock m_model;
  int32_t m_materialId = -1;
  IdList m_nodeMaterials;
  ParticleEmitterObject* m_spawnEffect = nullptr;
  ParticleEmitterObject* m_travelEffect = nullptr;
  LevelLight* m_spawnLight = nullptr;
  LevelLight* m_travelLight = nullptr;
  int32_t m_projectileType = 0;
  float m_accuracy = 0.0f;
  float m_collisionRadius = 0.0f;
  float m_travelDistance = 0.0f;
  bool m_keepOnGround = false;
  bool m_getGroundNormal = false;
  float m_initialSpeed = 0.0f;
  float m_acceleration = 0.0f;
  float m_maxSpeed = 0.0f;
  float m_gravity = 0.0f;
  bool m_homing = false;
  float m_turningSpeed = 0.0f;
  bool m_hitOtherTargets = false;
  bool m_hitMC = false;
  bool m_hitNPC = false;
  bool m_penetrateTargets = false;
  int32_t m_impactTimer = 0;
  bool m_detonateAtEnd = false;
  bool m_detonateAtHit = false;
  bool m_damageAtHit = false;
  int32_t m_damageAtHitTimer = 0;
  CameraShakeDef* m_cameraShake = nullptr;
  bool m_blockBounce = false;
  bool m_boomerangFollowTarget = false;
  int32_t m_boomerangTime = 0;
  float m_boomerangRadious = 0.0f;
  SoundDef* m_spawnSound = nullptr;
  SoundDef* m_impactSound = nullptr;
  int32_t m_trailData = -1;  // the trail definition's id; -1 none
  float m_trailHalfWidth = 0.0f;
  bool m_impactSoundOnHit = false;
};
