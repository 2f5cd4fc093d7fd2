// Projectile: one of the pool's 50 projectiles and its state machine (0 spawn, 1 flight, 2 impact,
// 4 detonation, 5 end, 6 free). It flies by its data's type (accelerating, ballistic, boomerang;
// a beam resolves by one ray), finds characters with sphere queries and walls with a ray, and
// deals its hits through the hit computation with its launcher as the attacker.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/collision/collision/CollisionQuery.h"

class Character;
class ImpactDef;
class PathCurve;
class ProjectileData;
class ProjectileDef;
class Trail;

class Projectile {
 public:
  enum State : int32_t { kSpawn = 0, kFlight = 1, kImpact = 2, kDetonation = 4, kEnd = 5, kFree = 6 };
  enum LaunchMode : int32_t { kTowardsPoint = 0, kAtTarget = 1, kWithRotation = 2 };

  // Takes the projectile for a launch: the attack, its owner, the owner's hit bit, impact and
  // weapon set; no target. The data's model is taken from the effect-model pool, hidden.
  void Acquire(Character* owner, ProjectileDef* attack, ImpactDef* impact, int32_t weaponSet);
  // Every launch: the flight's helpers cleared, a boomerang's throw prepared, state spawn.
  void Start();
  void SetState(int32_t state);
  // One step by state; a state change goes on with the new state in the same call. A projectile
  // without data waits for its end.
  void Update(int32_t dtMs);
  // The facing is refreshed and the model placed; the end state may now free the projectile.
  void Draw();
  // Free again (state 6, not drawn); a boomerang's owner takes its weapons back.
  void Stop();
  // Gives back what the projectile holds of the effect managers.
  void Release();
  void SetScale(float scale);
  // Sends the projectile along the path (bosses): it first flies to the point startPosition units
  // along the path (from its start, or from its end when reverse) plus the offset in the path's
  // frame (x right, y along, z up), then follows the path at its speed, keeping the offset, until
  // the path ends. A path of fewer than two points is refused.
  void SetPath(PathCurve* path, const Vector3& offset, float startPosition, bool reverse);
  PathCurve* GetPath() const { return m_path; }
  bool IsApproachingPath() const { return m_approaching; }
  const Vector3& GetPathOffset() const { return m_pathOffset; }
  bool IsOnPath() const { return m_path != nullptr; }

  bool IsFree() const { return m_state == kFree; }
  int32_t GetState() const { return m_state; }
  int32_t GetStep() const { return m_step; }
  bool WasDrawn() const { return m_drawn; }
  Character* GetOwner() const { return m_owner; }
  ProjectileDef* GetAttack() const { return m_attack; }
  ImpactDef* GetImpact() const { return m_impact; }
  int32_t GetWeaponSet() const { return m_weaponSet; }
  Character* GetTarget() const { return m_target; }
  void SetTarget(Character* target) { m_target = target; }
  int32_t GetLaunchMode() const { return m_launchMode; }
  void SetLaunchMode(int32_t mode) { m_launchMode = mode; }
  void SetPosition(const float (&p)[3]);
  void SetRotation(const float (&q)[4]);
  void SetPosition(const Vector3& p) { m_position = p; }
  void SetRotation(const Quaternion& q) { m_rotation = q; }
  const float* GetPosition() const { return &m_position.x; }
  const float* GetFacing() const { return &m_facing.x; }
  const Vector3& GetPositionVector() const { return m_position; }
  const Quaternion& GetRotation() const { return m_rotation; }
  int32_t GetHitBit() const { return m_hitBit; }
  bool HasArrived() const { return m_arrived; }
  bool IsReturning() const { return m_returning; }
  int32_t GetFlightTime() const { return m_flightTime; }
  float GetTravelled() const { return m_travelled; }
  void SetWallTestDistance(float d) { m_wallTestDistance = d; }
  int32_t GetModelSlot() const { return m_modelSlot; }
  Trail* GetTrail() const { return m_trail; }
  int32_t GetTravelLight() const { return m_travelLight; }

  // The facing vector of a rotation: the negated second row of its matrix.
  static Vector3 FacingOf(const Quaternion& q);

 private:
  const ProjectileData* Data() const;
  void Spawn();
  void Fly(int32_t dtMs);
  void Move(int32_t dtMs);
  void CheckHits();
  void Impact(int32_t dtMs);
  void Detonate();
  void Explode();
  // The launcher's weapon sets hit the victim with this projectile's bit.
  void HitWithOwnBit(Character* victim);
  void FinishTravelEffects();
  void ReturnTrail();
  void PlayImpactSound();
  // Aim of launch modes 0 and 1; false when there is none (mode 0 without an aim point).
  bool GetAim(Vector3& out) const;
  bool RayCast(const Vector3& origin, const Vector3& direction, float length, uint32_t surfaceMask);
  // Path flight (ProjectilePath.cpp): the approach, then the advance along the path.
  void MoveOnPath(float distance);
  // The path frame at the current path point; the offset placed in it.
  void PathFrame(Vector3& right, Vector3& along, Vector3& up) const;

  int32_t m_flightTime = 0;
  float m_travelled = 0.0f;
  CollisionQuery m_query;
  CollisionResult m_result;
  int32_t m_launchMode = kTowardsPoint;
  bool m_arrived = false;
  Vector3 m_startPoint;
  Vector3 m_position;
  Vector3 m_facing = Vector3(0.0f, -1.0f, 0.0f);
  Quaternion m_rotation;
  Vector3 m_velocity;
  float m_wallTestDistance = 0.0f;
  Character* m_target = nullptr;
  int32_t m_modelSlot = -1;
  ProjectileDef* m_attack = nullptr;
  ImpactDef* m_impact = nullptr;
  Character* m_owner = nullptr;
  int32_t m_weaponSet = -1;
  int32_t m_impactTime = 0;
  int32_t m_hitBit = -1;
  Vector3 m_turnPoint;
  Vector3 m_boomerangAcceleration;
  Vector3 m_boomerangVelocity;
  bool m_returning = false;
  int32_t m_returnClock = 0;
  int32_t m_state = kFree;
  int32_t m_step = 0;
  bool m_drawn = false;
  int32_t m_damageClock = 0;
  int32_t m_travelEmitter = -1;
  int32_t m_travelLight = -1;
  Trail* m_trail = nullptr;  // from the trail pool while flying
  // Path flight: the path point and its control segment, the approach to the first point.
  PathCurve* m_path = nullptr;  // not owned
  Vector3 m_pathOffset;
  Vector3 m_pathPoint;
  int32_t m_pathSegment = 0;
  bool m_pathReverse = false;
  bool m_approaching = false;
  Vector3 m_approachTarget;
  float m_approachDistanceSq = 0.0f;
  Quaternion m_approachStartRotation;
  Quaternion m_pathRotation;
};
