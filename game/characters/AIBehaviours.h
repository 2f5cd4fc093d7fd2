// The NPC AI behaviours: the states of an NPC brain. Each step the brain runs its current
// behaviour, which returns an event code (0 nothing, 1 joined the blob, 2 left it, 3 awaited
// animation ended, 4 turn-around started, 5 attack entered) that the brain's table routes. A
// behaviour steers its NPC only through AI labels of the state machine, the NPC's turn rate and
// the blackboard.
#pragma once
#include <cstdint>
#include <string>

#include "core/Math3D.h"

#include "game/characters/WeaponSets.h"

class Npc;

class AIBehaviour {
 public:
  static constexpr int32_t kAILabelTable = 3;
  static constexpr int32_t kDefensiveOffset = 8;

  explicit AIBehaviour(Npc* owner) : m_owner(owner) {}
  virtual ~AIBehaviour() = default;
  AIBehaviour(const AIBehaviour&) = delete;
  AIBehaviour& operator=(const AIBehaviour&) = delete;

  virtual void Enter() {}
  virtual int32_t Update(int32_t dtMs) = 0;
  // Appends a line about the behaviour for the debug overlay; the base writes nothing.
  virtual void DebugText(std::string& out) const { (void)out; }

  void SetPhase(int32_t phase) { m_phase = phase; }
  int32_t GetPhase() const { return m_phase; }
  void StartTimer(int32_t duration) {
    m_elapsed = 0;
    m_duration = duration;
  }
  void PostFlags(uint32_t bits) { m_pendingFlags |= bits; }
  uint32_t TakeFlags() {
    const uint32_t flags = m_pendingFlags;
    m_pendingFlags = 0;
    return flags;
  }
  uint32_t PeekFlags() const { return m_pendingFlags; }
  // Requests the label's state (its blocking variant, label + 8, while the brain blocks and the
  // graph has one).
  void SetAILabel(int32_t label);
  void ReapplyAILabel();
  int32_t GetAILabel() const { return m_aiLabel; }
  int32_t GetIndex() const { return m_index; }
  void SetIndex(int32_t index) { m_index = index; }
  Npc* GetOwner() const { return m_owner; }
  int32_t GetElapsed() const { return m_elapsed; }
  int32_t GetDuration() const { return m_duration; }

 protected:
  // The state index of an AI label in the owner's graph; -1 when none.
  int32_t AILabelState(int32_t label) const;

  int32_t m_index = -1;
  Npc* m_owner = nullptr;  // not owned
  int32_t m_aiLabel = -1;
  int32_t m_phase = 0;
  int32_t m_elapsed = 0;
  int32_t m_duration = 0;
  uint32_t m_pendingFlags = 0;
};

class IdleBehaviour : public AIBehaviour {
 public:
  using AIBehaviour::AIBehaviour;
  void Enter() override { SetAILabel(0); }
  int32_t Update(int32_t dtMs) override;
};

class AttackingBehaviour : public AIBehaviour {
 public:
  using AIBehaviour::AIBehaviour;
  void Enter() override;
  int32_t Update(int32_t dtMs) override;
};

class AttackChooser : public AIBehaviour {
 public:
  using AIBehaviour::AIBehaviour;
  void Enter() override { m_phase = m_savedPhase; }
  int32_t Update(int32_t dtMs) override;
  void DebugText(std::string& out) const override;
  // The entry picked from the current weapon set's attacks (a null attack when none).
  const WeaponSets::AttackEntry& GetChosenAttack() const { return m_chosen; }
  int32_t GetSavedPhase() const { return m_savedPhase; }

 private:
  int32_t m_savedPhase = 0;
  // A copy: the sets rebuild their list when they switch, the attack itself lives with its weapon.
  WeaponSets::AttackEntry m_chosen;
};

class ApproachBehaviour : public AIBehaviour {
 public:
  using AIBehaviour::AIBehaviour;
  void Enter() override { StartTimer(0); }
  int32_t Update(int32_t dtMs) override;
  // The blackboard's spring step: a new desired direction every 500-1000 ms, steering each step.
  void BlobStep(int32_t dtMs);
};

class TurnBehaviour : public AIBehaviour {
 public:
  using AIBehaviour::AIBehaviour;
  void Enter() override {
    SetAILabel(0);
    m_phase = 1;
  }
  int32_t Update(int32_t dtMs) override;

 private:
  Vector3 m_lastTarget;
};

class CombatBehaviour : public AIBehaviour {
 public:
  explicit CombatBehaviour(Npc* owner);
  void Enter() override;
  int32_t Update(int32_t dtMs) override;
  void DebugText(std::string& out) const override { m_chooser.DebugText(out); }
  AttackChooser& GetChooser() { return m_chooser; }
  int32_t GetTimer() const { return m_timer; }

 private:
  bool ChooserLetsApproach() const;
  int32_t TurnAndSteer(int32_t dtMs);

  ApproachBehaviour m_approach;
  AttackChooser m_chooser;
  TurnBehaviour m_turn;
  int32_t m_timer = 0;
  int32_t m_waitAfter = 0;
};

class StandAndAttackBehaviour : public AIBehaviour {
 public:
  explicit StandAndAttackBehaviour(Npc* owner) : AIBehaviour(owner), m_chooser(owner), m_turn(owner) {}
  void Enter() override {
    m_chooser.Enter();
    m_turn.Enter();
  }
  int32_t Update(int32_t dtMs) override;
  void DebugText(std::string& out) const override { m_chooser.DebugText(out); }
  AttackChooser& GetChooser() { return m_chooser; }

 private:
  AttackChooser m_chooser;
  TurnBehaviour m_turn;
};

// The shared geometry of the behaviours: the owner's facing F, its side S and the target.
namespace ai_geometry {
Vector3 Forward(const Quaternion& q);
Vector3 Side(const Vector3& forward);
// v turned by the unit quaternion q.
Vector3 Rotate(const Quaternion& q, const Vector3& v);
}  // namespace ai_geometry
