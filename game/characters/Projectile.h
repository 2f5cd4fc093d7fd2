// Projectile: one of the pool's 50 projectiles and its state machine (0 spawn, 1 flight, 2 impact,
// 4 detonation, 5 end, 6 free). This holds the acquisition, the start, the state changes, the end
// state that frees the projectile once it has been drawn, Stop and Release. Not here yet: the
// spawn, flight, impact and detonation steps, which need the projectile data, the collision world,
// models, trails and effects.
#pragma once
#include <cstdint>

class Character;
class ImpactDef;
class ProjectileDef;

class Projectile {
 public:
  enum State : int32_t { kSpawn = 0, kFlight = 1, kImpact = 2, kDetonation = 4, kEnd = 5, kFree = 6 };
  enum LaunchMode : int32_t { kTowardsPoint = 0, kAtTarget = 1, kWithRotation = 2 };

  // Takes the projectile for a launch: the attack, its owner, impact and weapon set; no target.
  void Acquire(Character* owner, ProjectileDef* attack, ImpactDef* impact, int32_t weaponSet);
  // Every launch: the flight's helpers cleared, state spawn.
  void Start();
  void SetState(int32_t state);
  // One step by state; the end state stops the projectile once it has been drawn.
  void Update(int32_t dtMs);
  // The facing is refreshed; the end state may now free the projectile.
  void Draw();
  // Free again (state 6, not drawn).
  void Stop();
  // Gives back what the projectile holds of the effect managers.
  void Release();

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
  const float* GetPosition() const { return m_position; }
  const float* GetFacing() const { return m_facing; }

 private:
  int32_t m_launchMode = kTowardsPoint;
  float m_position[3] = {0.0f, 0.0f, 0.0f};
  float m_facing[3] = {0.0f, -1.0f, 0.0f};
  float m_rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float m_velocity[3] = {0.0f, 0.0f, 0.0f};
  float m_wallTestDistance = 0.0f;
  Character* m_target = nullptr;
  int32_t m_modelSlot = -1;
  ProjectileDef* m_attack = nullptr;
  ImpactDef* m_impact = nullptr;
  Character* m_owner = nullptr;
  int32_t m_weaponSet = -1;
  int32_t m_impactTime = 0;
  int32_t m_hitBit = -1;
  bool m_returning = false;
  int32_t m_state = kFree;
  int32_t m_step = 0;
  bool m_drawn = false;
  int32_t m_travelEmitter = -1;
  int32_t m_travelLight = -1;
};
