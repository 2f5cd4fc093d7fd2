// NpcBrain: an NPC's thinking: a small state machine whose states are AI behaviours. A
// behaviour's update returns an event code that the current state's table turns into the next
// state (a null target: the previous one). Beside it the brain runs the block-stance test,
// pauses itself around hurt reactions and obeys the global AI switch.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/characters/AIBlackboard.h"

class AIBehaviour;
class Npc;

class NpcBrain {
 public:
  explicit NpcBrain(Npc* owner);
  virtual ~NpcBrain();
  NpcBrain(const NpcBrain&) = delete;
  NpcBrain& operator=(const NpcBrain&) = delete;

  // Creates the states and their tables.
  virtual void Build() = 0;

  void Allocate(int32_t count);
  void SetTransitionCount(int32_t state, int32_t count);
  void SetState(int32_t index, AIBehaviour* behaviour);
  void SetTransition(int32_t state, int32_t entry, int32_t eventCode, AIBehaviour* target);
  void SetInitialState(int32_t index);

  void Reset();
  void Update(int32_t dtMs);
  void SetEnabled(bool enabled, bool resume);
  void PostEvent(uint32_t bits);
  void ReleaseAttack();
  void UpdateBlock(int32_t dtMs);

  bool IsEnabled() const { return m_enabled; }
  bool IsResumePending() const { return m_resume; }
  bool IsBlocking() const { return m_block; }
  int32_t GetBlockTimer() const { return m_blockTimer; }
  AIBlackboard& GetBlackboard() { return m_blackboard; }
  AIBehaviour* GetCurrent() const { return m_current; }
  AIBehaviour* GetPrevious() const { return m_previous; }
  AIBehaviour* GetInitial() const { return m_initial; }
  AIBehaviour* GetState(int32_t index) const;
  int32_t GetCurrentIndex() const;
  int32_t GetStateCount() const { return static_cast<int32_t>(m_states.size()); }

 protected:
  struct Transition {
    int32_t event = 0;
    AIBehaviour* target = nullptr;  // null: the previous state
  };
  void SwitchTo(AIBehaviour* next);

  std::vector<std::unique_ptr<AIBehaviour>> m_states;
  std::vector<std::vector<Transition>> m_tables;
  AIBehaviour* m_initial = nullptr;
  AIBehaviour* m_previous = nullptr;
  AIBehaviour* m_current = nullptr;
  Npc* m_owner = nullptr;  // not owned
  AIBlackboard m_blackboard;
  bool m_enabled = true;
  bool m_resume = false;
  bool m_block = false;
  int32_t m_blockTimer = 0;
};

// "AIType" 0: idle, stand and attack, attacking.
class StandAndAttackBrain final : public NpcBrain {
 public:
  using NpcBrain::NpcBrain;
  void Build() override;
};

// "AIType" 1: idle, combat (approach, attack, back off, wait), attacking.
class CombatBrain final : public NpcBrain {
 public:
  using NpcBrain::NpcBrain;
  void Build() override;
};
