// The NPC AI behaviours and the attack chooser.
#include "game/characters/AIBehaviours.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Random.h"
#include "game/characters/AIBlackboard.h"
#include "game/characters/AttackDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/level/GameplayData.h"

namespace ai_geometry {
// Turns the blob's steering, the target's position and the attack timers into AI labels, turn
// rates and event codes for the NPC brain. Combat owns an approach, an attack chooser and a turn
// behaviour and runs the chooser first, because its event ends the step; the chooser's phase then
// decides between approaching and turning on the spot. Each step's geometry is gathered afresh
// from the owner and its target. Labels pass through SetAILabel or ReapplyAILabel, which swap in
// the blocking variant where the graph has one.
Vector3 Forward(const Quaternion& q) {
  return Vector3(-2.0f * (q.x * q.y + q.z * q.w), 2.0f * (q.x * q.x + q.z * q.z) - 1.0f, 2.0f * (q.x * q.w - q.y * q.z));
}
// A quarter turn counter-clockwise about z, so a positive dot product with it means left. The
// identity rotation faces (0, -1, 0) and its side is (1, 0, 0).
Vector3 Side(const Vector3& f) { return Vector3(-f.y, f.x, f.z); }
Vector3 Rotate(const Quaternion& q, const Vector3& v) {
  const Vector3 u(q.x, q.y, q.z);
  // Expands to v + 2w(u x v) + 2u x (u x v), which is a pure rotation only while q has unit
  // length.
  const Vector3 t = u.Cross(v) * 2.0f;
  return v + t * q.w + u.Cross(t);
}
}  // namespace ai_geometry

namespace {
constexpr float kSame = 5e-05f;
constexpr float kOneDegree = 0.017453292f;

// One step's view of the target; c is the cosine of the angle below which the NPC snaps to the
// target instead of turning.
struct Frame {
  Vector3 target, position, d, forward, side;
  float c = 1.0f;
};

Frame Look(const Npc& npc, int32_t dtMs) {
  Frame f;
  if (const Character* target = npc.GetTarget()) target->GetCharacterPosition(f.target);
  npc.GetCharacterPosition(f.position);
  f.d = Vector3(f.target.x - f.position.x, f.target.y - f.position.y, 0.0f);
  Quaternion q;
  npc.GetRotation(q);
  f.forward = ai_geometry::Forward(q);
  f.side = ai_geometry::Side(f.forward);
  // One step's turn plus a degree of slack, so the last bit of a turn is not overshot. At 3 rad/s
  // and 33 ms that is 0.099 + 0.017 = 0.116 rad, and c is about 0.993.
  f.c = std::cos(npc.GetNpcDef().m_turnSpeed * static_cast<float>(dtMs) * 0.001f + kOneDegree);
  return f;
}

float PlanarDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y; }

// |cos| of the angle between the planar parts of a and b (1 when either is zero).
float AbsCos(const Vector3& a, const Vector3& b) {
  const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
  // A target on the very same spot thus counts as faced and starts no turn.
  if (la <= 0.0f || lb <= 0.0f) return 1.0f;
  return std::fabs(PlanarDot(a, b) / (la * lb));
}

bool Moved(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) > kSame || std::fabs(a.y - b.y) > kSame || std::fabs(a.z - b.z) > kSame;
}

bool Blocking(const Npc* npc) { return npc && npc->GetBrain() && npc->GetBrain()->IsBlocking(); }

// The target behind the NPC: a turn-around label, the scripted-turn flag and the move direction
// turned half a turn.
int32_t TurnAround(AIBehaviour& behaviour, Npc& npc, const Frame& f) {
  // Label 7 turns to the right, 6 to the left; a target exactly behind takes 7.
  behaviour.SetAILabel(PlanarDot(f.d, f.side) <= 0.0f ? 7 : 6);
  npc.m_scriptedTurn = true;
  if (AIBlackboard* b = npc.GetBlackboard()) {
    b->moveDirection.x = -b->moveDirection.x;
    b->moveDirection.y = -b->moveDirection.y;
  }
  return 4;
}
}  // namespace

// ---- base ----

int32_t AIBehaviour::AILabelState(int32_t label) const {
  // Without an owner or a graph the answer is -1, which callers read as no such state.
  CharacterStateGraph* graph = m_owner ? m_owner->GetStateMachine()->GetGraph() : nullptr;
  return graph ? graph->GetStateIndex(label, kAILabelTable, 0) : -1;
}

void AIBehaviour::SetAILabel(int32_t label) {
  if (!m_owner) return;
  // The shifted number is what gets stored: label 3 becomes 11 while blocking, provided the graph
  // has a state for 11.
  if (Blocking(m_owner) && AILabelState(label + kDefensiveOffset) >= 0) label += kDefensiveOffset;
  m_aiLabel = label;
  m_owner->GetStateMachine()->SetStateByLabel(label, kAILabelTable, -1, false);
}

void AIBehaviour::ReapplyAILabel() {
  if (m_aiLabel < 0 || !m_owner) return;
  // The offset is stripped before blocking is checked again, or an 11 would become 19. Once the
  // block ends, 11 goes back to 3.
  int32_t label = m_aiLabel >= kDefensiveOffset ? m_aiLabel - kDefensiveOffset : m_aiLabel;
  if (Blocking(m_owner) && AILabelState(label + kDefensiveOffset) >= 0) label += kDefensiveOffset;
  m_aiLabel = label;
  m_owner->GetStateMachine()->SetStateByLabel(label, kAILabelTable, -1, false);
}

// ---- idle and attacking ----

int32_t IdleBehaviour::Update(int32_t) {
  const AIBlackboard* b = m_owner ? m_owner->GetBlackboard() : nullptr;
  return b && b->inBlob ? 1 : 0;
}

void AttackingBehaviour::Enter() {
  // Cleared on entry so that a finish left from the previous attack is not taken for this one.
  if (AIBlackboard* b = m_owner ? m_owner->GetBlackboard() : nullptr) b->attackFinished = false;
}

int32_t AttackingBehaviour::Update(int32_t) {
  if (!m_owner || !m_owner->IsAnimationDone()) return 0;
  const CharacterState* state = m_owner->GetStateMachine()->GetState(-1);
  // A chaining NPC whose state still has an automatic transition to take goes on with its attack,
  // so the end is not reported yet.
  if (m_owner->GetNpcDef().m_chainAttacks && state && state->PickAutoTransition() >= 0) return 0;
  if (AIBlackboard* b = m_owner->GetBlackboard()) b->attackFinished = true;
  return 3;
}

// ---- attack chooser ----

int32_t AttackChooser::Update(int32_t dtMs) {
  // Phase 0 picks an attack, phase 1 waits out its lock time and phase 2 its cooldown. The
  // difficulty row scales both times as they start; without gameplay data the neutral row is used.
  if (!m_owner) return 0;
  GameplayData* data = GameplayData::Peek();
  const DifficultyModifier row = data ? data->GetCurrentDifficultyModifier() : DifficultyModifier::Neutral();
  switch (m_phase) {
    case 0: {
      if (Blocking(m_owner)) return 0;
      Character* target = m_owner->GetTarget();
      if (!target) return 0;
      WeaponSets& sets = m_owner->GetWeaponSets();
      const int32_t total = sets.ComputeAvailableAttacks(*target);
      if (total <= 0) return 0;
      const WeaponSets::AttackEntry* entry = sets.PickAttack(Random::RangeInt(0, total));
      if (!entry || !entry->attack) return 0;
      // The fraction is cut off: a lock timer of 400 with a modifier of 1.5 waits 600 ms.
      StartTimer(static_cast<int32_t>(static_cast<float>(entry->attack->m_lockTimer) * row.lockMod));
      m_chosen = *entry;
      // The saved phase is what Enter restores, so leaving and re-entering the behaviour resumes
      // the wait instead of starting over.
      m_phase = m_savedPhase = 1;
      return 0;
    }
    case 1: {
      m_elapsed += dtMs;
      if (m_elapsed < m_duration) return 0;
      const Character* target = m_owner->GetTarget();
      CharacterStateMachine* machine = m_owner->GetStateMachine();
      // Range is tested only now because the target may have moved during the lock time. If any
      // test fails, the chooser goes back to picking.
      if (m_chosen.attack && target && m_chosen.attack->InAttackRange(*m_owner, *target) && machine &&
          m_chosen.state >= 0 && m_chosen.state < machine->GetStateCount()) {
        machine->ChangeState(m_chosen.state, true, true);
        StartTimer(static_cast<int32_t>(static_cast<float>(m_chosen.attack->m_cooldown) * row.cooldownMod));
        m_phase = m_savedPhase = 2;
        m_owner->m_currentAttack = m_chosen.attack;
        // Event 5 makes the calling behaviour return at once, so nothing else moves the NPC in
        // this step.
        return 5;
      }
      m_phase = 0;
      return 0;
    }
    case 2:
      // Cooldown runs only while the chooser is being updated, and Enter leaves the elapsed time
      // alone.
      m_elapsed += dtMs;
      if (m_elapsed >= m_duration) m_phase = m_savedPhase = 0;
      return 0;
    default:
      return 0;
  }
}

void AttackChooser::DebugText(std::string& out) const {
  if (m_phase != 1 || !m_chosen.attack || !m_owner) return;
  // Running states keep no name of their own: the attack's state shows as empty text.
  const char* name = "";
  char line[160];
  std::snprintf(line, sizeof line, " ( ATTACK = %s, timer = %d )", name, m_elapsed);
  out += line;
}

// ---- approach and turn ----

void ApproachBehaviour::BlobStep(int32_t dtMs) {
  AIBlackboard* b = m_owner ? m_owner->GetBlackboard() : nullptr;
  if (!b) return;
  m_elapsed += dtMs;
  // A timer started with 0 is already due, so the first step after Enter computes a direction at
  // once.
  if (m_elapsed >= m_duration) {
    b->ComputeDesiredDirection();
    StartTimer(Random::RangeInt(500, 1000));
  }
  b->SteerTowardsDesired(dtMs);
}

int32_t ApproachBehaviour::Update(int32_t dtMs) {
  AIBlackboard* b = m_owner ? m_owner->GetBlackboard() : nullptr;
  if (!b || !b->inBlob) return 2;
  BlobStep(dtMs);
  const Frame f = Look(*m_owner, dtMs);
  // This has to precede the AbsCos test, which cannot tell a target ahead from one straight
  // behind.
  if (PlanarDot(f.d, f.forward) < 0.0f) return TurnAround(*this, *m_owner, f);
  const float turnSpeed = m_owner->GetNpcDef().m_turnSpeed;
  if (AbsCos(f.d, f.forward) <= f.c) {
    m_owner->m_turnRate = PlanarDot(f.d, f.side) < 0.0f ? -turnSpeed : turnSpeed;
  } else {
    m_owner->m_turnRate = 0.0f;
    m_owner->FaceTowards(f.target);
  }
  const NPCDef& def = m_owner->GetNpcDef();
  const CharacterStateInfo* info = m_owner->GetCurrentStateInfo();
  const bool running = m_aiLabel == 3 && info;
  // Two thresholds keep the label from flickering. With a walk value of 9 and a run value of 25,
  // an NPC at squared distance 16 keeps running if it already runs, but does not start to.
  const float r2 = running ? def.m_walkDistanceSq : def.m_runDistanceSq;
  const Vector3 toTarget = f.target - f.position;
  int32_t label;
  if (toTarget.LengthSquared() >= r2) {
    label = 3;
    b->moveDirection = f.forward;
  } else {
    const Vector3& v = b->moveDirection;
    const float lf = std::sqrt(f.forward.x * f.forward.x + f.forward.y * f.forward.y);
    const float lv = std::sqrt(v.x * v.x + v.y * v.y);
    // Clamped because rounding can push the ratio just past 1, where acos gives NaN. A zero vector
    // counts as straight ahead.
    const float cosine =
        lf > 0.0f && lv > 0.0f ? std::max(-1.0f, std::min(1.0f, PlanarDot(f.forward, v) / (lf * lv))) : 1.0f;
    const float a = std::acos(cosine) / kOneDegree;
    // The move direction is sorted into quarters around the facing: 1 ahead, 2 back, 4 left, 5
    // right. Facing (0, -1) and moving (1, 0) gives 90 degrees and a positive side, hence 4.
    if (a < 45.0f || a > 135.0f) label = PlanarDot(f.forward, v) >= 0.0f ? 1 : 2;
    else label = PlanarDot(f.side, v) < 0.0f ? 5 : 4;
  }
  // A label whose own state is already current is not requested again; one without a state is
  // requested anyway.
  if (AILabelState(label) != m_owner->GetStateMachine()->GetCurrentIndex() || AILabelState(label) < 0) SetAILabel(label);
  return 0;
}

int32_t TurnBehaviour::Update(int32_t dtMs) {
  if (!m_owner) return 0;
  const Frame f = Look(*m_owner, dtMs);
  // Phase 1 is rest. A moved target only switches the phase; since m_lastTarget is left as it was,
  // the next step still sees the movement and acts on it.
  if (m_phase == 1) {
    if (Moved(f.target, m_lastTarget)) m_phase = 0;
    return 0;
  }
  if (PlanarDot(f.d, f.forward) < 0.0f) return TurnAround(*this, *m_owner, f);
  const float turnSpeed = m_owner->GetNpcDef().m_turnSpeed;
  float rate = 0.0f;
  int32_t label = -1;
  if (AbsCos(f.d, f.forward) <= f.c) {
    const bool right = PlanarDot(f.d, f.side) < 0.0f;
    label = right ? 5 : 4;
    rate = right ? -turnSpeed : turnSpeed;
  } else {
    m_owner->FaceTowards(f.target);
  }
  // Once the NPC faces a target that stands still, the else branch stops the turn and goes back to
  // rest with label 0.
  if (Moved(f.target, m_lastTarget) || rate != 0.0f) {
    m_owner->m_turnRate = rate;
    m_lastTarget = f.target;
    if (label >= 0 && (AILabelState(label) != m_owner->GetStateMachine()->GetCurrentIndex() || AILabelState(label) < 0))
      SetAILabel(label);
  } else {
    m_owner->m_turnRate = 0.0f;
    m_phase = 1;
    SetAILabel(0);
  }
  return 0;
}

// ---- combat and stand-and-attack ----

CombatBehaviour::CombatBehaviour(Npc* owner) : AIBehaviour(owner), m_approach(owner), m_chooser(owner), m_turn(owner) {
  // Phase 1 approaches, 0 turns on the spot, and 2 and 3 are timed holds begun by posted flags.
  m_phase = 1;
}

void CombatBehaviour::Enter() {
  m_approach.Enter();
  m_chooser.Enter();
  m_turn.Enter();
  // A hold that was interrupted is not resumed: it ends here, and the timer becomes the pause
  // before flags can start another.
  if (m_phase == 2) {
    m_phase = 0;
    m_timer = 3000;
  } else if (m_phase == 3) {
    m_phase = 0;
    m_timer = m_waitAfter;
  }
}

bool CombatBehaviour::ChooserLetsApproach() const {
  const int32_t phase = m_chooser.GetPhase();
  // While an attack is locked in (phase 1) the NPC stays put; during cooldown its definition
  // decides.
  return phase == 0 || (phase == 2 && m_owner && m_owner->GetNpcDef().m_moveInCooldown);
}

int32_t CombatBehaviour::TurnAndSteer(int32_t dtMs) {
  const int32_t t = m_turn.Update(dtMs);
  // The turn-around has just reversed the move direction, so a fresh desired direction is computed
  // in this same step.
  if (t == 4) m_approach.StartTimer(0);
  m_approach.BlobStep(dtMs);
  return t;
}

int32_t CombatBehaviour::Update(int32_t dtMs) {
  if (!m_owner) return 0;
  if (m_timer > 0) m_timer -= dtMs;
  // Flags are taken every step, even while the timer runs or the chooser returns an event, so
  // those not acted on now are lost.
  const uint32_t flags = TakeFlags();
  const int32_t e = m_chooser.Update(dtMs);
  if (e != 0) return e;
  if (m_timer < 1 && flags != 0) {
    // Bit 1 wins over bits 2 and 4 when several arrive together.
    if (flags & 1u) {
      m_phase = 2;
      m_owner->m_turnRate = 0.0f;
      m_turn.Enter();
      m_timer = 1000;
    } else if (flags & 6u) {
      m_phase = 3;
      m_owner->m_turnRate = 0.0f;
      m_turn.Enter();
      m_timer = Random::RangeInt(2000, 4000);
      // Bit 2 leaves a 2000 ms pause after the hold. Bit 4 alone leaves none, but marks the NPC as
      // waiting until the hold ends.
      if (flags & 2u) {
        m_waitAfter = 2000;
      } else {
        m_waitAfter = 0;
        m_owner->m_waiting = true;
      }
    }
  }
  switch (m_phase) {
    case 0:
      if (ChooserLetsApproach()) {
        m_phase = 1;
        m_approach.Enter();
        return 0;
      }
      return TurnAndSteer(dtMs);
    case 1:
      if (ChooserLetsApproach()) return m_approach.Update(dtMs);
      m_phase = 0;
      m_owner->m_turnRate = 0.0f;
      m_turn.Enter();
      return 0;
    default: {
      // Bit 8 ends a hold early, whatever time is left.
      const bool hurt = (flags & 8u) != 0;
      if (m_timer > 0 && !hurt) return TurnAndSteer(dtMs);
      bool end = hurt || m_phase == 3;
      if (!hurt && m_phase == 2) {
        const AIBlackboard* b = m_owner->GetBlackboard();
        Vector3 p;
        m_owner->GetCharacterPosition(p);
        const Vector3 ahead = p + (b ? b->moveDirection : Vector3());
        Vector3 ground;
        m_timer = 1000;
        // A phase 2 hold ends only when ground is found one move direction ahead; otherwise the
        // probe is repeated after another 1000 ms.
        end = m_owner->GetMovementController().ProbeGround(ahead, ground, false);
        if (!end) return TurnAndSteer(dtMs);
      }
      if (end) {
        if (m_phase == 2) {
          m_timer = 3000;
        } else {
          m_timer = m_waitAfter;
          m_owner->m_waiting = false;
        }
        m_phase = 0;
      }
      return 0;
    }
  }
}

int32_t StandAndAttackBehaviour::Update(int32_t dtMs) {
  const AIBlackboard* b = m_owner ? m_owner->GetBlackboard() : nullptr;
  if (!b || !b->inBlob) return 2;
  // As in combat, an event from the chooser skips the turn for this step. Without an approach
  // behaviour, the NPC only turns towards its target.
  const int32_t e = m_chooser.Update(dtMs);
  if (e != 0) return e;
  return m_turn.Update(dtMs);
}
