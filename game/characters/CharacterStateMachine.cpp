// The running state machine: state changes, events, buffered inputs and the timed tracks.
#include "game/characters/CharacterStateMachine.h"

#include <new>

#include "core/Random.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/MathHelpers.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AISwitch.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/ComboBuffer.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CameraShakeDef.h"
#include "game/level/CollectableDef.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/ModelInstance.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/script/ScriptHost.h"
#include "game/sound/SoundMgr.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"

namespace {
// Runs a character through its state graph. Labels, events, buffered inputs and the automatic
// transition at an animation's end all lead to ChangeState, which swaps the state, starts its
// animation, raises flag bits for the owner and calls the owner back. Update plays the current
// state's timed tracks over the span the animation just covered, and then considers leaving the
// state. Events and inputs that come too early are held until ProcessInputMarkers takes them up.
// Init or InitWithGraph has to supply a graph first; without one no state is entered.
constexpr int32_t kHeroKind = 1;
constexpr int32_t kBossType = 215;
constexpr int32_t kMovementDummyGroup = 4;
constexpr float kSoundFade = 0.1f;
constexpr float kSoundDistance = 30.0f;
constexpr int32_t kEffectsGroup = 2;
constexpr int32_t kParticleEmitterType = 92;
}  // namespace

CharacterStateMachine::~CharacterStateMachine() { Release(); }

void CharacterStateMachine::Init(Character* owner, StateMachineLibrary* library, int32_t id) {
  m_library = library;
  m_currentIndex = -1;
  m_currentState = nullptr;
  m_savedState = nullptr;
  // The state pointers above were cleared because they point into this graph. It goes before the
  // library is searched, so an unknown id leaves the machine empty and not on its former graph.
  if (m_ownsGraph) delete m_graph;
  m_graph = nullptr;
  m_ownsGraph = false;
  m_owner = owner;
  m_askedEvents = m_availableEvents = 0;
  StateMachineRecord* record = library ? library->Find(id) : nullptr;
  // A character whose machine the library lacks stays without a graph: it never changes state.
  if (!record) return;
  m_graph = new (std::nothrow) CharacterStateGraph(record, owner ? &owner->GetModelInstance() : nullptr);
  m_ownsGraph = m_graph != nullptr;
  if (m_graph && m_graph->GetScriptHost() && owner) m_graph->GetScriptHost()->SetGlobalPointer("this", owner);
}

// Borrows a graph instead of building one. The caller keeps ownership and must keep the graph
// alive until Release or another init, since the current and saved states point into it.
void CharacterStateMachine::InitWithGraph(Character* owner, StateMachineLibrary* library, CharacterStateGraph* graph) {
  m_library = library;
  m_lastLabel = -1;
  m_currentIndex = -1;
  m_currentState = nullptr;
  m_savedState = nullptr;
  if (m_ownsGraph) delete m_graph;
  m_owner = owner;
  m_askedEvents = m_availableEvents = 0;
  m_graph = graph;
  m_ownsGraph = false;
}

void CharacterStateMachine::BindWeapons(WeaponInstance* const* weapons, int32_t count) {
  if (m_graph) m_graph->BindWeapons(weapons, count);
}

void CharacterStateMachine::Release() {
  // The number of the looping sound is stored in the state, which may be deleted with the graph
  // below, so the sound has to be stopped first.
  if (m_currentState && m_currentState->m_soundSlot >= 0) {
    if (SoundMgr* sound = SoundMgr::GetInstance()) sound->Stop(m_currentState->m_soundSlot, kSoundFade);
    m_currentState->m_soundSlot = -1;
  }
  if (m_ownsGraph) delete m_graph;
  m_graph = nullptr;
  m_ownsGraph = false;
  m_library = nullptr;
  m_currentState = nullptr;
  m_savedState = nullptr;
  m_waiting = nullptr;
  m_currentIndex = -1;
  m_owner = nullptr;
}

// A negative index means the current state, and one past the end falls back to state 0. With 40
// states, -1 gives the current state, 39 the last one and 40 state 0.
CharacterState* CharacterStateMachine::GetState(int32_t index) const {
  if (!m_graph) return nullptr;
  if (index < 0) return m_currentState;
  return m_graph->GetStateAt(index < m_graph->GetStateCount() ? index : 0);
}

int32_t CharacterStateMachine::GetStateCount() const { return m_graph ? m_graph->GetStateCount() : 0; }

void CharacterStateMachine::ClearInputs() {
  for (int32_t i = 0; i < kInputSlots; ++i) {
    m_inputs[i] = -1;
    m_inputValues[i] = 0;
  }
}

void CharacterStateMachine::ResetEvents() {
  ClearInputs();
  m_waiting = nullptr;
  m_flags = 1;
}

int32_t CharacterStateMachine::OwnerTime() const {
  return m_owner ? m_owner->GetModelInstance().GetAnimationTime() : 0;
}

// Answers are cached per state in two masks: one bit for "asked", one for "available". Event 5
// uses bit 0x20 in both. Numbers outside 0 to 31 have no bit and search the transitions each time.
// ChangeState clears both masks, as the answers hold for one state only.
bool CharacterStateMachine::HasEvent(int32_t event) {
  const uint32_t bit = event >= 0 && event < 32 ? 1u << event : 0u;
  if (bit && (m_askedEvents & bit)) return (m_availableEvents & bit) != 0;
  bool found = false;
  if (m_currentState) {
    for (const StateTransition& t : m_currentState->GetTransitions()) {
      if (t.kind == 1 && t.event == event && t.named) {
        found = true;
        break;
      }
    }
  }
  if (bit) {
    m_askedEvents |= bit;
    if (found) m_availableEvents |= bit;
  }
  return found;
}

// Keeps one input per slot, the newest replacing the last. An input that matches no transition of
// the current state is stored as well and can still serve a later state, because ChangeState does
// not empty the slots.
void CharacterStateMachine::QueueInput(int32_t event, int32_t slot, int32_t value) {
  if (slot < 0 || slot >= kInputSlots) return;
  if (m_currentState) {
    const std::vector<StateTransition>& transitions = m_currentState->GetTransitions();
    for (size_t i = 0; i < transitions.size(); ++i) {
      const StateTransition& t = transitions[i];
      // Slot 6 inputs carry a value that must match too; for the other slots the value is ignored.
      if (t.kind != 0 || t.event != event || t.inputSlot != slot || (slot == 6 && t.inputValue != value)) continue;
      const EventTrack* trigger = m_currentState->GetTriggerTrack(static_cast<int32_t>(i));
      if (trigger && !m_acceptInputsAnytime) {
        for (const TrackEvent& e : trigger->events) {
          // The first event of value 0 is the window in which the input counts; a track without
          // one accepts it at any time.
          if (e.value != 0) continue;
          const int32_t now = OwnerTime();
          // Both ends count: with start 300 and length 200, times 300 to 500 are accepted and 501
          // is dropped. A dropped input leaves what the slot already held.
          if (now < e.start || now > e.start + e.length) return;
          break;
        }
      }
      break;
    }
  }
  m_inputs[slot] = event;
  m_inputValues[slot] = value;
}

// An unforced change is refused while the current state is a locked transition or is itself the
// target; a forced one goes through and restarts the state. A negative index does nothing, which
// lets callers pass on a -1 for "no target".
void CharacterStateMachine::ChangeState(int32_t index, bool forced, bool notifyLeave) {
  if (index < 0 || !m_graph) return;
  if (!forced && m_currentState && (m_currentState->m_transition || index == m_currentIndex)) return;
  CharacterState* old = m_currentState;
  // The new state's own track can switch the AI off again in UpdateEvents.
  if (old && old->m_aiOff) SetGlobalAIActive(true);
  ModelInstance* model = m_owner ? &m_owner->GetModelInstance() : nullptr;
  // The probe point stays put across the new animation's first pose, unless leaving the old
  // state hands over another point (a ledge climb's top).
  // A rider's model hangs on its mount: its position is the mount's, so it has no anchor of
  // its own.
  MovementController* movement = m_owner ? &m_owner->GetMovementController() : nullptr;
  const bool anchored = movement && movement->IsBoundTo(m_owner) && !m_owner->GetMount();
  Vector3 anchor;
  if (anchored) anchor = movement->GetProbePoint();
  if (notifyLeave && m_owner) {
    if (old) {
      // State and time are noted for ApplyPendingState, before PlayAnimation below replaces the
      // animation time.
      m_savedState = old;
      m_savedTime = OwnerTime();
    }
    m_owner->OnStateLeft(anchor);
  }
  // A stretched playback ends with the state it was set for.
  m_playbackDuration = -1;
  m_flags |= Character::kFlagStateChanged;
  CharacterState* state = GetState(index);
  if (!state) return;
  const int32_t animation = state->PickVariant(0);
  if (model) {
    if (!m_useBlend) {
      // The blend length comes from the state being left, not from the one entered.
      model->SetBlendTime(0);
    } else if (old) {
      model->SetBlendTime(old->m_blendTime >= 0 ? old->m_blendTime : 0);
    }
    model->PlayAnimation(animation, state->m_loop, true, 100);
  }
  if (old && old->m_soundSlot >= 0) {
    if (SoundMgr* sound = SoundMgr::GetInstance()) sound->Stop(old->m_soundSlot, kSoundFade);
    // UpdateEvents starts a sound only while the slot is negative, so a number left here would
    // keep the state silent on its next visit.
    old->m_soundSlot = -1;
  }
  // Taken from the state and not from the argument, because GetState turns an index past the end
  // into state 0.
  m_currentIndex = state->GetIndex();
  m_currentState = state;
  m_askedEvents = m_availableEvents = 0;
  if (m_owner) {
    m_owner->m_hurtTimer = 0;
    m_owner->m_scriptedTurn = false;
  }

  // The owner's notifications of the change.
  const uint32_t stateFlags = state->GetFlags();
  const int32_t type = state->GetStateType();
  const bool attack = (stateFlags & CharacterState::kStateFlagAttack) != 0;
  // An attack state hides the flag of its type: type 4 with the attack bit raises attack-started
  // but no jump. The ride flag is tested apart, so an attack of type 19 raises both.
  if (attack) {
    m_flags |= Character::kFlagAttackStarted;
  } else {
    switch (type) {
      case 4: m_flags |= Character::kFlagJump; break;
      case 3: m_flags |= Character::kFlagFall; break;
      case 13: m_flags |= Character::kFlagGrabEdge; break;
      case 15: m_flags |= Character::kFlagGroundMode; break;
      case 16: m_flags |= Character::kFlagStateType16; break;
      case 20: m_flags |= Character::kFlagFatality; break;
      default: break;
    }
  }
  if (type == 19) {
    m_flags |= Character::kFlagRide;
    if (state->GetSubLabel() == 20) m_flags |= Character::kFlagFall;
  }
  if (old) {
    // Going from one attack straight into another raises no end flag.
    if ((old->GetFlags() & CharacterState::kStateFlagAttack) && !attack) m_flags |= Character::kFlagAttackEnded;
    if (old->GetStateType() == 8 && type != 8) m_flags |= Character::kFlagHurtEnded;
    // A ride state with sub label 19 counts like a hurt state here: leaving it for anything else
    // reports the end of the hurt.
    const bool oldRide19 = old->GetStateType() == 19 && old->GetSubLabel() == 19;
    const bool newRide19 = type == 19 && state->GetSubLabel() == 19;
    if (oldRide19 && !newRide19) m_flags |= Character::kFlagHurtEnded;
  }

  if (model) {
    // Ranges apply only when both ends are set; -1 marks an unset end.
    if (state->m_rangeStart >= 0 && state->m_rangeEnd >= 0) model->SetAnimationRange(state->m_rangeStart, state->m_rangeEnd);
    if (state->m_loopStart >= 0 && state->m_loopEnd >= 0) model->SetLoopRange(state->m_loopStart, state->m_loopEnd);
    if (old) model->SetBlendTime(old->m_blendTime > 0 ? old->m_blendTime : 0);
  }
  CameraMgr* camera = CameraMgr::PeekInstance();
  if (camera && m_owner && camera->IsCameraTarget(m_owner)) {
    camera->SetForceZoom(state->m_forceZoom, static_cast<int32_t>(state->m_zoomTransitionTime));
  }
  // A speed track writes this global scale, so a state left in the middle of a slowdown would
  // otherwise leave the game slow.
  g_timeScale = 1.0f;
  if (m_owner) {
    // The owner may change state again inside this call, for instance to swap weapons. The lines
    // below still work with the pair of states this call started from.
    m_owner->OnStateEntered();
    m_owner->SwitchSpecialAttack(old, state);
    m_owner->ResetRootMotion();
    if (anchored && !(movement->GetProbePoint() == anchor)) movement->MoveProbePointTo(anchor);
    if (model && model->GetModel() && model->GetModel()->GetAnimation()) {
      AnimatedModel* engine = model->GetModel();
      // In deferred mode the new pose may not be applied yet, and the reference stored next has to
      // come from the new pose.
      if (engine->m_updateMode == AnimatedModel::kUpdateDeferred && !engine->m_poseApplied) engine->ApplyAnimation(true);
      if (model->GetDummyCount(kMovementDummyGroup) > 0) m_owner->StoreRootMotionReference();
    }
  }
}

// Returns 1 only when a transition is followed now; an unknown event and one that has to wait both
// give 0. The masks shared with HasEvent cut the search short for an event already found missing
// in this state.
int32_t CharacterStateMachine::SendEvent(int32_t event) {
  const uint32_t bit = event >= 0 && event < 32 ? 1u << event : 0u;
  if ((m_askedEvents & bit) && !(m_availableEvents & bit)) return 0;
  m_askedEvents |= bit;
  if (!m_currentState) return 0;
  const StateTransition* found = nullptr;
  for (const StateTransition& t : m_currentState->GetTransitions()) {
    // Unnamed transitions carry chunks that are never run: they are never followed.
    if (t.kind == 1 && t.event == event && t.named && t.targetIndex >= 0) {
      found = &t;
      break;
    }
  }
  if (!found) return 0;
  m_availableEvents |= bit;
  // With an earliest time of 400 and the animation at 250, the transition is parked in m_waiting,
  // and Update offers it again when the animation finishes.
  if (OwnerTime() < found->earliestTime) {
    m_waiting = found;
    return 0;
  }
  // The NPC's brain lets the state the event leads to play out before it thinks again.
  if (m_owner && m_owner->GetKind() == Character::kKindNpc) m_owner->PauseBrainForState();
  // The transition is taken even where the state's lock keeps the change from happening.
  ChangeState(found->targetIndex, event == kHurtEvent, true);
  ClearInputs();
  m_waiting = nullptr;
  return 1;
}

// Lower slots win, and one call uses up at most one input. The result is 1 as soon as an input
// matches, even if its transition leads nowhere or the change is refused.
int32_t CharacterStateMachine::ProcessInputMarkers(bool force) {
  if (!m_currentState) return 0;
  const int32_t now = OwnerTime();
  for (int32_t slot = 0; slot < kInputSlots; ++slot) {
    if (m_inputs[slot] < 0) continue;
    for (const StateTransition& t : m_currentState->GetTransitions()) {
      if (t.kind != 0 || t.event != m_inputs[slot] || t.inputSlot != slot) continue;
      if (slot == 6 && t.inputValue != m_inputValues[slot]) continue;
      // A match that is still too early stays in its slot for a later call.
      if (t.earliestTime > now) continue;
      ComboBuffer::Get()->PushTransition(t);
      m_inputs[slot] = -1;
      m_inputValues[slot] = 0;
      if (t.named && t.targetIndex >= 0) ChangeState(t.targetIndex, false, true);
      return 1;
    }
  }
  // A parked event gets its turn only when no input matched; force skips its time check.
  if (m_waiting && (force || now >= m_waiting->earliestTime)) {
    const int32_t target = m_waiting->targetIndex;
    m_waiting = nullptr;
    ChangeState(target, false, true);
    return 1;
  }
  return 0;
}

void CharacterStateMachine::Update(int32_t dtMs) {
  if (!m_currentState || !m_owner) return;
  ModelInstance& model = m_owner->GetModelInstance();
  if (m_currentState->m_soundSlot >= 0) {
    if (SoundMgr* sound = SoundMgr::GetInstance()) {
      float position[3];
      m_owner->GetPosition(position);
      sound->SetPosition(m_currentState->m_soundSlot, position);
    }
  }
  // Runs before the finish check so that events in the animation's last stretch still happen
  // before the state is left.
  UpdateEvents();
  if (m_playbackDuration > 0) {
    m_playbackElapsed += dtMs;
    const int64_t length = model.GetAnimationLength();
    const int32_t start = m_currentState->m_rangeStart > 0 ? m_currentState->m_rangeStart : 0;
    // Stretches the animation to the asked duration. With length 800, duration 400, 100 elapsed
    // and a range starting at 1000, the time becomes 1000 + 800 * 100 / 400 = 1200. The 64-bit
    // length keeps the product from overflowing.
    model.SetAnimationTime(static_cast<int32_t>(start + length * m_playbackElapsed / m_playbackDuration));
  }
  if (!model.IsAnimationFinished()) return;
  bool picked = true;
  // Inputs and a parked event come before the automatic transition, which a looping animation does
  // not take at all.
  if (!ProcessInputMarkers(false) && !model.IsAnimationLooping()) {
    ClearInputs();
    m_waiting = nullptr;
    const int32_t target = m_currentState->PickAutoTransition();
    picked = target >= 0;
    // Without an automatic transition the state stays on its last pose (a death, say).
    ChangeState(target, true, true);
    if (m_owner->GetKind() == kHeroKind && m_currentState && m_currentState->HasAttackMarkers() &&
        m_currentState->GetStateType() != 19) {
      // The pair -1, -1 is the event and slot that mark an automatic transition.
      ComboBuffer::Get()->Push(-1, -1);
    }
    // An invulnerable state that has finished with nowhere to go asks for the character's removal,
    // which HandleStateFlags carries out.
    if (m_currentState && (m_currentState->GetFlags() & CharacterState::kStateFlagInvulnerable) && !picked)
      m_flags |= Character::kFlagRemove;
  }
}

void CharacterStateMachine::StartEmission(const EmissionMarker& marker) {
  // The n-th particle-emitter object of the level lends its template.
  LevelObject* object = GetLevelObjectByType(kParticleEmitterType, marker.effect - 1);
  ParticleEmitter* source = object ? static_cast<ParticleEmitterObject*>(object)->GetTemplate() : nullptr;
  DummyRecord* dummy = m_owner->GetModelInstance().GetDummy(CharacterState::kEffectDummyGroup, marker.dummyIndex);
  EmmiterMgr* emitters = EmmiterMgr::Get();
  if (!source || !dummy || !dummy->node || !emitters) return;
  ParticleEmitter* clone = source->Clone();
  if (!clone) return;
  const Matrix4& world = dummy->node->GetWorldMatrix();
  Quaternion rotation;
  Quaternion::FromMatrix(rotation, world.m);
  // The clone stays until SetDummyEmitter puts another emitter on the dummy and sets this flag.
  clone->m_deleteWhenFinished = false;
  clone->m_loopCounter = marker.length;
  clone->m_finished = false;
  clone->SetPosition(MatrixTranslation(world.m));
  clone->SetEmitting(true);
  clone->SetRotation(rotation);
  const int32_t index = emitters->Add(clone);
  if (index < 0) {
    // Add did not take the clone, so it still belongs to this method.
    delete clone;
    return;
  }
  m_owner->SetDummyEmitter(marker.dummyIndex, index);
}

// Field 0 is a table index counted from 0 here, unlike the orb track's number, which counts from
// 1. Definitions that are not for NPCs give null.
CharacterDef* CharacterStateMachine::SpawnDefinition(int32_t value) {
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
  CharacterDef* def = table ? table->At(GetTenBitField(0, static_cast<uint32_t>(value))) : nullptr;
  return def && def->IsNpcDef() ? def : nullptr;
}

Npc* CharacterStateMachine::SpawnFromMarker(Character& owner, int32_t value) {
  CharacterDef* def = SpawnDefinition(value);
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  // A pool slot is taken only once the definition is known, so a bad marker uses none up. Null is
  // returned when no slot is free.
  const int32_t slot = def && spawns ? spawns->GetNpcPool().Take() : -1;
  Npc* npc = slot >= 0 ? spawns->GetNpcPool().Item(slot) : nullptr;
  if (!npc) return nullptr;
  npc->Spawn(def, nullptr, true);
  npc->SetStateByLabel(1, 0);
  const int32_t group = GetTenBitField(1, static_cast<uint32_t>(value));
  Vector3 at;
  // An owner without that dummy spawns the NPC where it stands.
  if (owner.GetModelInstance().GetDummy(group, 0)) at = owner.GetModelInstance().GetDummyWorldPosition(group, 0);
  else owner.GetCharacterPosition(at);
  npc->SetSpawnPosition(at);
  npc->m_spawnedOutside = true;
  spawns->QueueNpcRelease(npc);
  return npc;
}

// Each track is asked about the span between the previous and the current animation time. After a
// loop the previous time can be the larger one.
void CharacterStateMachine::UpdateEvents() {
  CharacterState* state = m_currentState;
  if (!state || !m_owner) return;
  ModelInstance& model = m_owner->GetModelInstance();
  const int32_t from = model.GetPreviousAnimationTime();
  const int32_t to = model.GetAnimationTime();
  float position[3];
  m_owner->GetPosition(position);

  if (state->m_cameraShake) {
    const int32_t v = state->m_cameraShake->FindValue(from, to, 0);
    ObjectTable<CameraShakeDef>* shakes = ObjectTable<CameraShakeDef>::Get();
    // The value numbers the level's shakes from 1.
    const CameraShakeDef* shake = v > 0 && shakes ? shakes->At(v - 1) : nullptr;
    if (shake) shake->Start();
  }

  // Values are percentages: 50 gives a scale of 0.5, and the fallback of 100 gives normal speed.
  if (state->m_speed) g_timeScale = static_cast<float>(state->m_speed->FindValue(from, to, 100)) * 0.01f;

  if (model.GetDummyCount(CharacterState::kEffectDummyGroup) > 0) {
    // Time running backwards means the animation started over; -1 lets even a marker at time 0
    // start again.
    if (to < m_lastEmissionTime) m_lastEmissionTime = -1;
    for (const EmissionMarker& m : state->m_emissions) {
      // A marker fires when its start lies after the last time and not after the current one: from
      // 200 to 250, a start of 250 fires and one of 200 does not.
      if (m.start <= m_lastEmissionTime || m.start > to) continue;
      StartEmission(m);
    }
    for (const BodyImpactMarker& m : state->m_bodyImpacts) {
      // Unlike emissions, an impact spawns on each update while its stretch is running: start 100
      // and length 50 repeat until the last time has passed 150.
      if (m.start + m.length < m_lastEmissionTime || m.start > to) continue;
      DummyRecord* dummy = model.GetDummy(CharacterState::kEffectDummyGroup, m.dummyIndex);
      if (m.impact && dummy) ImpactDef::SpawnAtDummy(m.impact, dummy);
    }
    // Set after both loops, since both compare with the previous value.
    m_lastEmissionTime = to;
  }

  if (state->m_damage) {
    const int32_t d = state->m_damage->FindValue(from, to, 0);
    if (d > 0) {
      if (FatalityMgr::IsVictim(m_owner)) {
        FatalityMgr::AddVictimDamage(static_cast<float>(d));
      } else {
        m_owner->TakeHit(nullptr, static_cast<float>(d), true);
      }
    }
  }

  if (state->m_orbs) {
    const int32_t v = state->m_orbs->FindValue(from, to, -1);
    ObjectTable<CollectableDef>* defs = ObjectTable<CollectableDef>::Get();
    // The definition number is 1-based; anything outside the table drops nothing.
    const int32_t number = v == -1 ? 0 : GetTenBitField(0, static_cast<uint32_t>(v));
    const int32_t id = defs && number >= 1 ? defs->IdAt(number - 1) : -1;
    if (id >= 0) {
      const float raised[3] = {position[0], position[1], position[2] + 1.0f};
      const int32_t count = GetTenBitField(1, static_cast<uint32_t>(v));
      for (int32_t i = 0; i < count; ++i) OrbMgr::Get()->Spawn(id, raised);
    }
  }

  if (state->m_spawn) {
    const int32_t i = state->m_spawn->FindEvent(from, to);
    if (i >= 0) SpawnFromMarker(*m_owner, state->m_spawn->events[static_cast<size_t>(i)].value);
  }

  if (state->m_splash && state->m_splash->FindEvent(from, to) >= 0) m_owner->GetWeaponSets().SetSplash(true);

  // While a looping sound holds the slot, the state starts no other sound.
  if (state->m_sound && state->m_soundSlot < 0) {
    const int32_t i = state->m_sound->FindEvent(from, to);
    if (i >= 0) {
      const TrackEvent& e = state->m_sound->events[static_cast<size_t>(i)];
      const uint32_t v = static_cast<uint32_t>(e.value);
      const bool loop = GetTenBitField(1, v) == 1;
      const int32_t spread = GetTenBitField(2, v);
      // The spread is lopsided: 2 gives a range of -10 to 20 percent, so a pitch between 0.9 and
      // 1.2.
      const float pitch = spread == 0 ? 1.0f
                                      : 1.0f + Random::RangeFloat(-5.0f * static_cast<float>(spread),
                                                                  10.0f * static_cast<float>(spread)) * 0.01f;
      // The start itself must lie in the span, or a long event would sound again on each update it
      // covers. After a loop the span wraps: from 950 to 30, starts at 980 and 10 count and 500
      // does not.
      const bool inside = from <= to ? (e.start >= from && e.start <= to) : (e.start >= from || e.start <= to);
      SoundMgr* sound = SoundMgr::GetInstance();
      if (inside && sound) {
        const float distance = m_owner->GetClassId() == kBossType ? 0.0f : kSoundDistance;
        const int slot = sound->Play(GetTenBitField(0, v), kEffectsGroup, loop, -1, 0.0f, position, distance, 1.0f, pitch);
        if (loop) state->m_soundSlot = slot;
      }
    }
  }

  if (state->m_aiOff && state->m_aiOff->FindEvent(from, to) >= 0) SetGlobalAIActive(false);

  if (state->m_fade) {
    const int32_t i = state->m_fade->FindEvent(from, to);
    if (i >= 0) {
      const TrackEvent& e = state->m_fade->events[static_cast<size_t>(i)];
      GamePlayUI* hud = GamePlayUI::GetInstance();
      // Without the mode check the fade would begin anew on each update the event covers.
      if (hud->GetFadeMode() != e.value) hud->StartFade(e.value, e.length, 1.0f);
    }
  }

  if (state->m_removeParasites && state->m_removeParasites->FindEvent(from, to) >= 0) m_owner->ClearParasites();
}

void CharacterStateMachine::ApplyPendingState() {
  if (!m_savedState || !m_owner) return;
  CharacterState* saved = m_savedState;
  const int32_t time = m_savedTime;
  // State and time were copied first because a nested change may overwrite the saved ones. Passing
  // false for notifyLeave keeps this change from saving a state or calling OnStateLeft.
  ChangeState(saved->GetIndex(), true, false);
  m_owner->GetModelInstance().SetAnimationTime(time);
  // ChangeState took its reference from the start of the animation; after the jump in time it has
  // to be taken again.
  m_owner->StoreRootMotionReference();
  m_savedState = nullptr;
}

// A label without an entry leaves the current state as it is.
void CharacterStateMachine::SetStateByLabel(int32_t label, int32_t table, int32_t actor, bool forced) {
  if (!m_graph) return;
  const int32_t index = m_graph->GetStateIndex(label, table, actor);
  if (index != -1) ChangeState(index, forced, true);
}

bool CharacterStateMachine::HasState(int32_t label, int32_t table, int32_t actor) const {
  return m_graph && m_graph->GetStateIndex(label, table, actor) != -1;
}

// Field 0 of a hurt event selects its effect: 1 makes the character invulnerable, 2 does so only
// for callers that ask with block set. The state flag and type 20 count in both cases and need no
// track.
bool CharacterStateMachine::IsInvulnerable(const CharacterState* state, int32_t from, int32_t to, bool block) {
  if (!state) return false;
  if ((state->GetFlags() & CharacterState::kStateFlagInvulnerable) || state->GetStateType() == 20) return true;
  const EventTrack* hurt = state->GetHurtTrack();
  const int32_t i = hurt ? hurt->FindEvent(from, to) : -1;
  if (i < 0) return false;
  const int32_t field = GetTenBitField(0, static_cast<uint32_t>(hurt->events[static_cast<size_t>(i)].value));
  return block ? field == 2 : field == 1;
}

// Field 0 values 0 and 1 suppress the reaction, so 1 goes together with invulnerability while 0
// affects the reaction alone.
bool CharacterStateMachine::IsHurtReactionSuppressed(const CharacterState* state, int32_t from, int32_t to) {
  const EventTrack* hurt = state ? state->GetHurtTrack() : nullptr;
  const int32_t i = hurt ? hurt->FindEvent(from, to) : -1;
  if (i < 0) return false;
  const int32_t field = GetTenBitField(0, static_cast<uint32_t>(hurt->events[static_cast<size_t>(i)].value));
  return field == 0 || field == 1;
}

// Only events with field 0 equal to 3 carry a timer, in steps of 50: a field 1 of 6 gives 300.
int32_t CharacterStateMachine::GetHurtTimer(int32_t from, int32_t to) const {
  const EventTrack* hurt = m_currentState ? m_currentState->GetHurtTrack() : nullptr;
  const int32_t i = hurt ? hurt->FindEvent(from, to) : -1;
  if (i < 0) return 0;
  const uint32_t v = static_cast<uint32_t>(hurt->events[static_cast<size_t>(i)].value);
  return GetTenBitField(0, v) == 3 ? GetTenBitField(1, v) * 50 : 0;
}

// The switch is global although one character's state sets it. ChangeState and SetStateMachine
// turn it on again when a state with an AI-off track is left.
void CharacterStateMachine::SetGlobalAIActive(bool active) {
  SetAIEnabled(active);
  // With the AI off nothing pushes the hero (or his mount) aside while the state plays out.
  if (!g_hero) return;
  g_hero->GetMovementController().SetSeparationEnabled(active);
  if (Character* mount = g_hero->GetMount()) mount->GetMovementController().SetSeparationEnabled(active);
}
