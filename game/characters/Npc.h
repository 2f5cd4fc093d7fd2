// Npc: the ordinary enemy: a character driven by an NPC definition and an AI brain. Placed in
// the level (record type 88) or taken from the spawn manager's pool of 50 and spawned with a
// definition again and again. On top of the character it keeps difficulty-scaled health, orb
// drops, two blob shadows (the second shown while it is a finishing-move candidate), warts that
// burst into new NPCs, clinging to a host as a parasite, a reaction attack after repeated hits
// and flying inside a box volume.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/characters/Character.h"
#include "game/characters/FatalityMgr.h"

class AIBlackboard;
class BoxVolume;
class CharacterDef;
class NPCDef;
class NpcBrain;
class ScriptInstance;
class StateMachineLibrary;

// One row of the definition's "Orbs": a collectable id and how many drop.
struct NpcOrbDrop {
  int32_t type = 0;
  int32_t quantity = 0;
};

class Npc : public Character {
 public:
  static constexpr int32_t kRecordType = 88;
  // The movement controller's step tuning for NPCs (the hero uses 0.03).
  static constexpr float kStepDistance = 0.05f;
  // State labels the NPC takes by itself.
  static constexpr int32_t kLabelAlive = 1;
  static constexpr int32_t kLabelWartSpawned = 7;
  static constexpr int32_t kLabelWartShake = 28;
  static constexpr int32_t kLabelParasite = 29;
  static constexpr int32_t kLabelReaction = 32;
  static constexpr int32_t kLabelFatality = 38;
  static constexpr int32_t kWartStateType = 20;
  static constexpr uint32_t kStateFrozenBrain = 0x100;
  static constexpr int32_t kWartDummyGroup = 18;
  static constexpr int32_t kParasiteDummyGroup = 19;
  static constexpr int32_t kMovementDummyGroup = 4;

  Npc();
  ~Npc() override;

  // The level factory's creator for record type 88.
  static void RegisterLevelKind();

  // ---- LevelObject / Character ----
  void Start() override;
  void Reset() override;
  void Update(int32_t dtMs) override;
  void PrepareRender() override;
  bool SaveState(Stream& out) override;
  bool LoadState(Stream& in) override;
  int32_t GetKind() const override { return kKindNpc; }
  void SetStateByLabel(int32_t label, int32_t table) override;
  void PostBrainFlags(uint32_t bits) override { PostAIEvent(bits); }
  void UpdateRootMotion(int32_t dtMs) override;

  // The level record's state machine library (null: the current machine's) and record.
  void LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) override;
  void ResolveDefinition() override;
  virtual void ApplyDefinition(CharacterDef* def);

  void Spawn(CharacterDef* def, StateMachineLibrary* library, bool active);
  void Despawn();
  void SetSpawnPosition(const Vector3& point);

  // Velocity and turn of this step: the blackboard's move direction at the speed the animation
  // gives, turned by the turn rate.
  using Character::GetVelocity;
  void GetVelocity(int32_t dtMs, Vector3& velocity, Quaternion& rotation) const;
  bool CanBeHit(int32_t hitBit) const override;
  void OnHurtEnded() override;
  // A flag of 1 (a saved dead state restored) dies silently.
  void Die(int32_t flag) override;
  void Revive() override;
  void Remove() override;
  // A blocked hit: the character's answer, then the brain pauses to resume and hears bit 8.
  void OnHurt(Character* attacker, AttackDef* attack) override;
  // A hit from the attacker: counts it, turns to the attacker, posts bit 8 and may answer with
  // the reaction attack.
  void CountHurt(Character* attacker, float damage) override;
  void OnKilled() override;
  bool CanBePushLifted() const override;
  float GetFlyingDistance() const override;
  bool IsImpactedIfInvulnerable() const override;
  using Character::PostAIEvent;
  void PostAIEvent(uint32_t bits);
  // A ride stops the brain and the dismount starts it again.
  void SetBrainEnabled(bool enabled, bool resume) override;
  // A brain stopped outright (ridden, clinging) stays stopped.
  void PauseBrainForState() override;

  void AddWart();
  void ClearWarts();
  void UpdateWarts(int32_t dtMs);
  void SpawnWartNpc();
  // False when the host has no free "Dummy_Parasite".
  bool AttachAsParasite(Character* host, float slowPercent, float damagePerSecond);
  void DetachParasite();
  // A dying host lets its parasites go.
  void DetachParasite(Character* host) override;
  void ForgetHost(Character* host) override;
  void CallFatalityEndScript();

  // A large crowd's step waits on memory more than it computes: the spawn manager asks for an
  // NPC's data ahead of its step, its own object three NPCs ahead (stage 0), what that object
  // points at two ahead (stage 1) and what those point at one ahead (stage 2). Only a hint to
  // the processor: nothing changes.
  static constexpr int kPrefetchStages = 3;
  void PrefetchStep(int stage) const;

  // ---- what the brain and behaviours read ----
  NpcBrain* GetBrain() const { return m_brain.get(); }
  AIBlackboard* GetBlackboard() const;
  // The NPC definition applied (the defaults of an empty one while none or another kind is).
  const NPCDef& GetNpcDef() const;
  Character* GetTarget() const { return m_target; }
  void SetTarget(Character* target) { m_target = target; }
  Character* GetCombatTarget() const override { return m_target; }
  void SetCombatTarget(Character* target) override { m_target = target; }
  void FaceTowards(const Vector3& point);
  // The animation has reached its end (an NPC without a model or an animation has none to wait
  // for).
  bool IsAnimationDone() const;
  bool WasAttacked() const { return m_attacked; }
  bool IsFlying() const { return m_flying; }
  bool IsSpawnedFromWart() const { return m_spawnedFromWart; }
  void SetSpawnedFromWart(bool on) { m_spawnedFromWart = on; }
  Character* GetHost() const { return m_host; }
  int32_t GetHostDummy() const { return m_hostDummy; }
  int32_t GetWartCount() const { return static_cast<int32_t>(m_warts.size()); }
  int32_t GetWartTimer() const { return m_wartTimer; }
  void SetWartTimer(int32_t ms) { m_wartTimer = ms; }
  int32_t GetReactionCount() const { return m_reactionCount; }
  int32_t GetReactionTimer() const { return m_reactionTimer; }
  FatalityCandidate& GetFatalityCandidate() { return m_fatality; }
  // A hit in the finishing-move band during a hurt state: the NPC becomes a candidate when the
  // hurt reaction ends.
  void SetFatalityPending(bool on) { m_fatalityPending = on; }
  bool IsFatalityPending() const { return m_fatalityPending; }
  int32_t GetDropCount() const { return static_cast<int32_t>(m_drops.size()); }
  const std::vector<NpcOrbDrop>& GetDrops() const { return m_drops; }
  bool IsOnInitDone() const { return m_onInitDone; }
  int32_t GetBlockStage() const { return m_blockStage; }
  float GetBlockThreshold() const { return m_blockThreshold; }
  BoxVolume* GetFlyingArea() const { return m_flyingArea; }
  // One more NPC in the level's count (placed NPCs, the invulnerable boss and every spawn),
  // which the level-end achievements and the checkpoints read.
  static void CountSpawnedCharacter();
  // A slow effect a parasite holds on its host (percent, damage per second).
  struct HostSlow {
    Npc* source = nullptr;
    float percent = 0.0f;
    float damagePerSecond = 0.0f;
  };
  static const std::vector<HostSlow>& GetHostSlows() { return s_hostSlows; }

  float m_turnRate = 0.0f;
  bool m_waiting = false;

 protected:
  // Brain by "AIType": 0 stands and attacks, 1 fights; others keep the current one.
  void ChooseBrain();
  void SelectFlyingArea();
  bool DummyWorld(const Character& owner, int group, int32_t index, Vector3& position, Quaternion& rotation) const;

  NPCDef* m_npcDef = nullptr;  // not owned; the character's definition when it is an NPC one
  int32_t m_definitionId = -1;  // the level record's "NPCDef"
  std::unique_ptr<NpcBrain> m_brain;
  std::vector<NpcOrbDrop> m_drops;
  FatalityCandidate m_fatality;
  bool m_spawnedFromWart = false;
  std::unique_ptr<ScriptInstance> m_script;
  bool m_onInitDone = false;
  std::vector<int32_t> m_warts;  // effect-model slots
  int32_t m_wartTimer = 0;
  Character* m_host = nullptr;  // not owned
  int32_t m_hostDummy = -1;
  int32_t m_blockStage = 0;
  float m_blockThreshold = 0.0f;
  int32_t m_reactionCount = 0;
  int32_t m_reactionTimer = 0;
  BoxVolume* m_flyingArea = nullptr;  // not owned
  bool m_fatalityPending = false;
  bool m_flying = false;
  Character* m_target = nullptr;  // not owned
  bool m_attacked = false;
  Vector3 m_previousPosition;
  static inline std::vector<HostSlow> s_hostSlows;
};
