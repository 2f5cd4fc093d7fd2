// The special attacks with effects of their own: the implosion that pulls characters in and blows
// them up (type 0), the flap manoeuvre's fan of projectiles and push (3), the mega meteor grown
// while held (7), the meteor rain (8) and the electric chain (10). Damage comes from the current
// magic level's block; the kill context reports kind 2 with the attack's type.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/SpecialAttack.h"

class ImpactDef;

class ImplodeExplodeAttack final : public SpecialAttack {
 public:
  static constexpr int32_t kIdle = 0;
  static constexpr int32_t kImploding = 1;
  static constexpr int32_t kExploding = 2;

  ~ImplodeExplodeAttack() override;
  void Load(LevelNode& record) override;
  // Nothing starts without mana (event 15); else the implosion runs.
  int32_t Start() override;
  void Stop() override;
  // Imploding: the pull grows by its acceleration; exploding: every character still in the
  // implode state blows up, then idle.
  void Update(int32_t dtMs) override;

  // The pull velocity (units per second) the motion integration adds to the character: zero
  // unless the level's implode attack runs and the character is not its owner.
  static void GetPull(Vector3& out, Character* character);
  // The pull of this attack on the character; a character touching the hero explodes at once.
  void ComputePull(Vector3& out, Character* character);
  // Damage of the current level to the character and the explode state; skipped for one gone,
  // dead or already exploding.
  void Explode(Character* character);
  // Whether an implosion runs (between Start and Stop).
  static bool IsImplosionRunning() { return s_implosionRunning; }

  float m_pullStep = 0.0f;
  float m_pullAccel = 0.0f;
  float m_maxPull = 0.0f;
  float m_minRangeSq = 0.0f;
  float m_maxRangeSq = 0.0f;
  int32_t m_implodeHitState = -1;   // StateLabel
  int32_t m_explodeHitState = -1;   // HurtLabel
  Vector3 m_maneuver[2];            // read, unused

 private:
  static inline bool s_implosionRunning = false;
};

class FlapManeuverAttack final : public SpecialAttack {
 public:
  void Load(LevelNode& record) override;
  // Links the projectile.
  void SetOwner(Character* owner) override;
  int32_t Start() override;
  void Stop() override;
  // At each CUSTOM_ event of the hero's state: the push, then the fan.
  void Update(int32_t dtMs) override;
  // The characters in front of the hero within minRange are pushed away.
  void Push();
  // projectileCount projectiles spread over projectileAngle from the dummy.
  void FireProjectiles(int32_t dummyIndex);

  Vector3 m_flapManeuver;  // push time (ms), distance, height
  int32_t m_flapPushState = -1;
  int32_t m_projectileCount = 0;
  float m_projectileAngle = 0.0f;
  int32_t m_projectileDummies[2] = {-1, -1};
  std::unique_ptr<ProjectileDef> m_projectile;
};

class MegaMeteorAttack final : public SpecialAttack {
 public:
  ~MegaMeteorAttack() override;
  void Load(LevelNode& record) override;
  void SetOwner(Character* owner) override;
  // The meteor model appears at the dummy; the hero turns to the target in front of him.
  int32_t Start() override;
  // The meteor leaves at the target, else along the hero's motion.
  void Stop() override;
  // Scale and damage grow with the time held, each up to the level's maximum.
  void Update(int32_t dtMs) override;
  // The candidate in front of the hero that is both the most ahead and the nearest so far.
  Character* ChooseTarget();

  float m_maxScale[kLevelCount] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  float m_scale = 0.0f;
  float m_damage = 0.0f;
  std::unique_ptr<ProjectileDef> m_projectile;
  int32_t m_modelSlot = -1;
  int32_t m_dummy = -1;
  Character* m_target = nullptr;  // not owned

 private:
  void Launch();
  void PlaceModel();
};

class MeteorRainAttack final : public SpecialAttack {
 public:
  void Load(LevelNode& record) override;
  void SetOwner(Character* owner) override;
  int32_t Start() override;
  void Stop() override;
  // One meteor each time the timer passes the level's creation time (none without mana).
  void Update(int32_t dtMs) override;
  // A meteor falls on a random point near the hero.
  void DropMeteor();

  std::unique_ptr<ProjectileDef> m_projectile;
  int32_t m_creationTime[kLevelCount] = {};
  int32_t m_timer = 0;
};

class ElectricAttack final : public SpecialAttack {
 public:
  static constexpr int32_t kChainSlots = 25;
  static constexpr int32_t kMaxVictims = 24;

  ~ElectricAttack() override;
  void Load(LevelNode& record) override;
  // Resolves the impact definition.
  void SetOwner(Character* owner) override;
  int32_t Start() override;
  // Characters brought to zero by the strikes die now; the beams go.
  void Stop() override;
  // The beams flicker; each CUSTOM_ event with mana adds a victim and strikes the whole chain.
  void Update(int32_t dtMs) override;
  // The nearest character to the chain's end not yet in it; null when none or the chain is full.
  Character* AddVictim();
  void UpdateBeams();

  Character* m_chain[kChainSlots] = {};  // not owned
  int32_t m_beamSlots[kChainSlots];
  int32_t m_impactId = -1;
  ImpactDef* m_impact = nullptr;  // in the impact table
  int32_t m_hitState = -1;   // StateLabel
  int32_t m_hurtState = -1;  // HurtLabel
  int32_t m_count = 0;
  int32_t m_startDummy = -1;

  ElectricAttack();

 private:
  void CreateBeam(Character* from, Character* to);
  // True when the beam was shown this step.
  bool UpdateBeam(int32_t index, Character* from, Character* to);
  void StopBeams();
};
