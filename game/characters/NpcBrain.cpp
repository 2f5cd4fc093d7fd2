// The NPC brain's state machine, pausing and block stance.
#include "game/characters/NpcBrain.h"

#include "game/characters/AIBehaviours.h"
#include "game/characters/AISwitch.h"
#include "game/characters/CharacterState.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"

// Runs an NPC's behaviours as a table-driven state machine. Reset binds the blackboard to the
// owner, lets the derived brain build its states and tables, then enters the initial state. After
// that Update refreshes the block stance, runs the current behaviour and looks up the code it
// returns in that state's table to pick the next one. SetEnabled can suspend this, and Update
// itself ends a suspension that was marked to resume.
NpcBrain::NpcBrain(Npc* owner) : m_owner(owner) {}

NpcBrain::~NpcBrain() { ReleaseAttack(); }

// Clearing destroys the old behaviours, so the three state pointers are nulled with them. Tables
// have no rows until SetTransitionCount sizes them.
void NpcBrain::Allocate(int32_t count) {
  m_states.clear();
  m_tables.clear();
  if (count < 0) count = 0;
  m_states.resize(static_cast<size_t>(count));
  m_tables.resize(static_cast<size_t>(count));
  m_initial = m_previous = m_current = nullptr;
}

// Fills the table with blank rows of event 0. Update returns on code 0 before searching, so a row
// left unfilled never matches.
void NpcBrain::SetTransitionCount(int32_t state, int32_t count) {
  if (state < 0 || state >= GetStateCount() || count < 0) return;
  m_tables[static_cast<size_t>(state)].assign(static_cast<size_t>(count), Transition());
}

// Takes ownership even on failure: a bad index deletes the behaviour. The index stored in it is
// how Update finds its table.
void NpcBrain::SetState(int32_t index, AIBehaviour* behaviour) {
  if (index < 0 || index >= GetStateCount()) {
    delete behaviour;
    return;
  }
  m_states[static_cast<size_t>(index)].reset(behaviour);
  if (behaviour) behaviour->SetIndex(index);
}

void NpcBrain::SetTransition(int32_t state, int32_t entry, int32_t eventCode, AIBehaviour* target) {
  if (state < 0 || state >= GetStateCount()) return;
  std::vector<Transition>& table = m_tables[static_cast<size_t>(state)];
  if (entry < 0 || entry >= static_cast<int32_t>(table.size())) return;
  table[static_cast<size_t>(entry)] = {eventCode, target};
}

void NpcBrain::SetInitialState(int32_t index) { m_initial = GetState(index); }

AIBehaviour* NpcBrain::GetState(int32_t index) const {
  return index >= 0 && index < GetStateCount() ? m_states[static_cast<size_t>(index)].get() : nullptr;
}

int32_t NpcBrain::GetCurrentIndex() const { return m_current ? m_current->GetIndex() : -1; }

void NpcBrain::Reset() {
  m_blackboard.Bind(m_owner);
  Build();
  if (!m_initial) m_initial = GetState(0);
  m_previous = m_current;
  m_current = m_initial;
  if (m_owner) m_owner->m_turnRate = 0.0f;
  if (m_current) m_current->Enter();
}

void NpcBrain::SwitchTo(AIBehaviour* next) {
  m_previous = m_current;
  m_current = next;
  if (m_owner) m_owner->m_turnRate = 0.0f;
  if (m_current) m_current->Enter();
}

void NpcBrain::Update(int32_t dtMs) {
  const bool ai = IsAIEnabled();
  if (ai && m_enabled) {
    UpdateBlock(dtMs);
    if (!m_current) return;
    const int32_t code = m_current->Update(dtMs);
    if (code == 0) return;
    const int32_t index = m_current->GetIndex();
    if (index < 0 || index >= GetStateCount()) return;
    for (const Transition& t : m_tables[static_cast<size_t>(index)]) {
      if (t.event != code) continue;
      // The target is chosen before SwitchTo overwrites m_previous. With the tables below, code 4
      // in state 1 enters state 2 and remembers state 1; code 3 there has a null target and leads
      // back to state 1.
      SwitchTo(t.target ? t.target : m_previous);
      return;
    }
    return;
  }
  if (ai && !m_enabled) {
    // A paused brain wakes only if it was told to resume, the animation has ended and the
    // character state has no automatic transition left to take.
    if (!m_resume || !m_owner || !m_owner->IsAnimationDone()) return;
    const CharacterState* state = m_owner->GetStateMachine()->GetState(-1);
    if (state && state->PickAutoTransition() != -1) return;
    if (m_current) m_current->ReapplyAILabel();
    m_enabled = true;
    m_resume = false;
    return;
  }
  // With the AI switched off the brain falls back to its initial state once, after the animation
  // ends; the comparison keeps it from entering that state again on every update.
  if (!ai && m_enabled && m_current != m_initial && m_owner && m_owner->IsAnimationDone()) SwitchTo(m_initial);
}

void NpcBrain::SetEnabled(bool enabled, bool resume) {
  if (!enabled) {
    if (m_owner) m_owner->m_turnRate = 0.0f;
    // A pause that will resume keeps its attack reservation; an outright stop gives it up.
    if (!resume) ReleaseAttack();
  } else if (m_resume && m_current) {
    m_current->ReapplyAILabel();
  }
  m_enabled = enabled;
  m_resume = resume;
}

void NpcBrain::PostEvent(uint32_t bits) {
  if (m_current) m_current->PostFlags(bits);
}

void NpcBrain::ReleaseAttack() {
  if (m_blackboard.node) m_blackboard.ReleaseNode();
  m_blackboard.ClearMembership();
}

void NpcBrain::UpdateBlock(int32_t dtMs) {
  const NPCDef* def = m_owner ? &m_owner->GetNpcDef() : nullptr;
  const Character* target = m_owner ? m_owner->GetTarget() : nullptr;
  if (!def || !def->m_enableBlock || !target) {
    m_block = false;
    return;
  }
  Vector3 p, t;
  m_owner->GetCharacterPosition(p);
  target->GetCharacterPosition(t);
  Quaternion qn, qt;
  m_owner->GetRotation(qn);
  target->GetRotation(qt);
  const Vector3 toTarget = t - p;
  const bool npcFaces = ai_geometry::Forward(qn).Dot(toTarget) >= 0.0f;
  const bool targetFaces = ai_geometry::Forward(qt).Dot(p - t) >= 0.0f;
  const bool holds = npcFaces && targetFaces && toTarget.LengthSquared() < def->m_blockRangeSq;
  if (!m_block) {
    if (!holds) {
      m_blockTimer = 0;
      return;
    }
    // One timer serves both directions: here it counts how long the conditions have held. With a
    // block time of 500 and steps of 100, the sixth step reaches 600 and starts the block.
    m_blockTimer += dtMs;
    if (m_blockTimer > def->m_blockTime) {
      m_blockTimer = 0;
      m_block = true;
    }
    return;
  }
  if (holds) {
    m_blockTimer = 0;
    return;
  }
  m_blockTimer += dtMs;
  // Now the timer counts how long the conditions have failed. The block outlasts a short break,
  // but ends at once when the NPC no longer faces the target.
  if (m_blockTimer <= def->m_blockKeepTime && npcFaces) return;
  m_blockTimer = 0;
  m_block = false;
}

namespace {
// Both brains: idle, their own state 1, attacking; 1 joins, 2 leaves, 4 and 5 attack, 3 returns.
void BuildThree(NpcBrain& brain, Npc* owner, AIBehaviour* middle) {
  brain.Allocate(3);
  brain.SetState(0, new IdleBehaviour(owner));
  brain.SetState(1, middle);
  brain.SetState(2, new AttackingBehaviour(owner));
  brain.SetInitialState(0);
  brain.SetTransitionCount(0, 1);
  brain.SetTransition(0, 0, 1, brain.GetState(1));
  brain.SetTransitionCount(1, 3);
  brain.SetTransition(1, 0, 2, brain.GetState(0));
  brain.SetTransition(1, 1, 4, brain.GetState(2));
  brain.SetTransition(1, 2, 5, brain.GetState(2));
  brain.SetTransitionCount(2, 1);
  brain.SetTransition(2, 0, 3, nullptr);
}
}  // namespace

void StandAndAttackBrain::Build() { BuildThree(*this, m_owner, new StandAndAttackBehaviour(m_owner)); }

void CombatBrain::Build() { BuildThree(*this, m_owner, new CombatBehaviour(m_owner)); }
