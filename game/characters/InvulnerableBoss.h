// InvulnerableBoss ("BossType" 3): a boss built on the NPC that weapon hits never reach. It walks
// up to the hero and attacks; an attack's window starts a growing shock-wave ring that hurts the
// hero once, by how close it stands (three bands); when the hero blocks one of its attacks it
// turns vulnerable and its level script takes over, which later sends it to a point (state 4)
// before it resumes. The factory enters it into the character list as an NPC (record type 88).
#pragma once
#include <cstdint>

#include "game/application/ImpactEffects.h"
#include "game/characters/Npc.h"

class ImpactDef;
class LevelObject;
class ScriptInstance;

class InvulnerableBoss : public Npc {
 public:
  enum State : int32_t { kApproach = 0, kAttack = 1, kFarAttack = 2, kVulnerable = 3, kMove = 4 };
  static constexpr int32_t kBandClose = 0;
  static constexpr int32_t kBandMiddle = 1;
  static constexpr int32_t kBandFar = 2;

  InvulnerableBoss();
  ~InvulnerableBoss() override;

  // The object as an invulnerable boss, or null when it is none.
  static InvulnerableBoss* FromObject(LevelObject* object);

  // The NPC record's keys, then the boss's; the object then counts as an NPC record (88).
  void LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) override;
  // Keeps its definition's machine when the library drops the unused ones (when the definition
  // is already known; the level's definitions are all marked later in any case).
  void MarkStateMachineUsed(StateMachineLibrary* library) const;
  // The NPC start; the hero as target; the move point, the wave impact and the script resolved.
  void Start() override;
  void Update(int32_t dtMs) override;
  // Back to approaching without a wave after a checkpoint restore.
  bool LoadState(Stream& in) override;
  // No weapon hit ever registers.
  bool CanBeHit(int32_t hitBit) const override {
    (void)hitBit;
    return false;
  }
  // The hero blocked one of its attacks: vulnerable, unless it already is.
  void OnAttackBlocked() override;
  void SetState(int32_t state);

  int32_t GetState() const { return m_state; }
  int32_t GetTimer() const { return m_timer; }
  float GetAttackDistance() const { return m_attackDistance; }
  int32_t GetHurtLabel(int32_t band) const { return m_hurtLabels[band]; }
  float GetHurtDamage(int32_t band) const { return m_hurtDamage[band]; }
  int32_t GetMovePointId() const { return m_movePointId; }
  int32_t GetWaveImpactId() const { return m_waveImpactId; }
  int32_t GetVulnerableScriptId() const { return m_vulnerableScriptId; }
  LevelObject* GetMoveTarget() const { return m_moveTarget; }
  bool IsWaveRunning() const { return m_waveDuration >= 0; }
  bool HasWaveHit() const { return m_waveHit; }
  int32_t GetWaveDuration() const { return m_waveDuration; }
  int32_t GetWaveElapsed() const { return m_waveElapsed; }
  const ImpactSpawnResult& GetWave() const { return m_wave; }

 private:
  // The running ring grows and may reach the hero; with mayStart a new ring starts when the
  // current state's attack window has an event in this step.
  void UpdateWave(int32_t dtMs, bool mayStart);
  void StartWave();
  void StopWave();
  float HeroDistanceSq() const;

  int32_t m_state = kApproach;
  int32_t m_timer = 0;
  LevelObject* m_moveTarget = nullptr;  // not owned
  int32_t m_movePointId = -1;
  float m_attackDistance = 0.0f;
  float m_attackDistanceSq = 0.0f;
  bool m_waveHit = false;
  int32_t m_waveDuration = -1;
  int32_t m_waveElapsed = 0;
  int32_t m_hurtLabels[3] = {-1, -1, -1};
  float m_hurtDamage[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_waveImpactId = -1;
  ImpactDef* m_waveImpact = nullptr;  // not owned
  ImpactSpawnResult m_wave;
  int32_t m_vulnerableScriptId = -1;
  ScriptInstance* m_vulnerableScript = nullptr;  // the script table's
};
