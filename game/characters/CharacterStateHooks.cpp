// A character's side of its state machine: the current state, events sent to it, the flags it
// raises, entering and leaving states, and the emitters its states hang on dummies.
#include "game/characters/Character.h"

#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/WeaponInstance.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/ParticleEmitter.h"

// Links a character to its running state machine: state requests go down to the machine, and the
// flag bits it raises come back as calls on the character. In UpdateStateMachine the machine
// advances first, HandleStateFlags acts on what was raised, and the state that is current after
// both drives the attack, fall or jump work and the weapon events. The machine's ChangeState calls
// OnStateLeft while the old state is still current and OnStateEntered once the new one is.
void Character::SetStateMachine(CharacterStateMachine* machine, bool enterDefault) {
  CharacterState* current = GetStateMachine()->GetState(-1);
  // A state with this track may have switched the AI off, and ChangeState would switch it on again
  // on leaving. Swapping machines bypasses ChangeState, so it is done here, before the swap.
  if (current && current->m_aiOff) CharacterStateMachine::SetGlobalAIActive(true);
  m_activeMachine = machine;
  GetStateMachine()->ResetEvents();
  if (enterDefault && m_definition) SetStateByLabel(m_definition->m_defaultState, kStateLabelTable);
}

void Character::SetStateByLabel(int32_t label, int32_t table) {
  // Forced: the change ignores the current state's lock and restarts the state if it is already
  // the current one.
  GetStateMachine()->SetStateByLabel(label, table, m_rideActor, true);
}

void Character::SetDummyEmitter(int32_t index, int32_t emitterIndex) {
  if (index < 0 || index >= m_model.GetDummyCount(CharacterState::kEffectDummyGroup)) return;
  if (m_dummyEmitters.size() <= static_cast<size_t>(index)) m_dummyEmitters.resize(static_cast<size_t>(index) + 1);
  EmitterHandle& slot = m_dummyEmitters[static_cast<size_t>(index)];
  ParticleEmitter* old = slot.Get();
  // Setting the index the slot already holds must not kill the running emitter, so only a
  // different one is retired.
  if (old && slot.GetIndex() != emitterIndex) {
    // The replaced emitter finishes; the manager frees it once its particles are gone.
    old->m_deleteWhenFinished = true;
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(slot.GetIndex());
  }
  slot = EmitterHandle::FromIndex(emitterIndex);
}

int32_t Character::GetDummyEmitter(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_dummyEmitters.size()) return -1;
  const EmitterHandle& slot = m_dummyEmitters[static_cast<size_t>(index)];
  // The handle may outlive its emitter, so the index is given out only while the handle still
  // resolves.
  return slot.Get() ? slot.GetIndex() : -1;
}

int32_t Character::GetStateType() {
  CharacterState* state = GetStateMachine()->GetState(-1);
  return state ? state->GetStateType() : -1;
}

bool Character::HasStateLabel(int32_t label, int32_t table) const {
  return const_cast<Character*>(this)->GetStateMachine()->HasState(label, table, m_rideActor);
}

// Fills and returns one struct kept in the character, so the next call overwrites what an earlier
// pointer shows. Null without a current state.
const CharacterStateInfo* Character::GetCurrentStateInfo() const {
  const CharacterState* state = const_cast<Character*>(this)->GetStateMachine()->GetState(-1);
  if (!state) return nullptr;
  m_stateInfo.flags = state->GetFlags();
  m_stateInfo.stateType = state->GetStateType();
  m_stateInfo.stateLabel = state->GetStateLabel();
  m_stateInfo.fallSpeed = state->m_fallSpeed;
  m_stateInfo.yawDelta = state->m_yawDelta;
  return &m_stateInfo;
}

bool Character::SendStateEvent(int32_t event) { return GetStateMachine()->SendEvent(event) != 0; }

void Character::HandleStateFlags() {
  CharacterStateMachine* machine = GetStateMachine();
  const uint32_t flags = machine->m_flags;
  // ChangeState adds its bits with OR, so the value differs from this one as soon as a change has
  // raised something.
  if (flags == kFlagNothingNew) return;
  if (flags & kFlagAttackStarted) OnAttackStarted();
  if (flags & kFlagAttackEnded) OnAttackEnded();
  if (flags & kFlagHurtEnded) OnHurtEnded();
  if (flags & kFlagJump) OnJumpStarted();
  if (flags & kFlagFall) StartFall();
  if (flags & kFlagGrabEdge) TryGrabEdgeAhead();
  if (flags & kFlagGroundMode) m_movement.SetMode(MovementController::kModeGround);
  if (flags & kFlagStateType16) {
    OnStateType16Entered();
    // Read after the handler above, which may itself have changed the state.
    const CharacterStateInfo* state = GetCurrentStateInfo();
    if (!state || (state->stateLabel != 13 && state->stateLabel != 16)) StartFall();
  }
  if (flags & kFlagFatality) OnFatalityStarted();
  if (flags & kFlagRide) OnRideStarted();
  // The machine is still used below, so Remove must leave the character object alive.
  if (flags & kFlagRemove) Remove();
  GetStateMachine()->m_flags = kFlagNothingNew;
}

void Character::UpdateStateMachine(int32_t dtMs) {
  GetStateMachine()->Update(dtMs);
  HandleStateFlags();
  if (CharacterState* state = GetStateMachine()->GetState(-1)) {
    if (state->GetFlags() & kFlagAttackStarted) {
      UpdateAttack(dtMs, state);
    } else if (state->GetStateType() == 3 || (state->GetStateType() == 19 && state->GetSubLabel() == 20)) {
      UpdateFallTimer(dtMs);
    } else if (state->GetStateType() == 4) {
      UpdateJump();
    }
    m_weaponSets.UpdatePropEvents(state);
    m_weaponSets.UpdateAnimEvents(state);
    m_weaponSets.UpdateDetachEvents(state);
  }
  UpdateCoral(dtMs);
}

void Character::OnStateEntered() {
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state) return;
  // The state entered again in the new set's machine is not asked to change sets once more:
  // states that disagree on the weapon would otherwise hand the change back and forth for ever.
  if (!m_changingWeaponByState && m_weaponSets.ApplyWeaponToChange(state->m_weaponToChange, false)) {
    m_changingWeaponByState = true;
    SetStateByLabel(state->GetStateLabel(), kStateLabelTable);
    m_changingWeaponByState = false;
    // The change above replaced the current state, so the old pointer no longer describes it.
    state = GetStateMachine()->GetState(-1);
    if (!state) return;
  }
  // Even weapon actions apply on entering (2 refreshes, 4 hides); OnStateLeft handles the odd ones
  // (1 refreshes, 3 hides).
  if (state->m_weaponAction == 2) m_weaponSets.RefreshWeapons();
  else if (state->m_weaponAction == 4) m_weaponSets.HideWeapons();
  // The mount follows its rider: the rider's sub label is looked up as a label in the mount's ride
  // table. Without an entry there the mount keeps its state.
  if (m_mount) m_mount->SetStateByLabel(state->GetSubLabel(), kRideLabelTable);
}

// The anchor goes in and out: the movement controller may replace it, and ChangeState later moves
// the probe point to whatever it holds.
void Character::OnStateLeft(Vector3& anchor) {
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (state && state->m_weaponLink) {
    for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) {
      if (WeaponInstance* weapon = m_weaponSets.GetWeapon(i)) weapon->SetCarrying(false);
    }
  }
  if (state && (state->GetFlags() & kFlagAttackStarted)) ReleaseHitBit();
  // Runs before the null check, so ApplyStateChange has to accept a null info when no state was
  // current.
  m_movement.ApplyStateChange(GetCurrentStateInfo(), anchor);
  if (!state) return;
  if (state->m_weaponAction == 1) m_weaponSets.RefreshWeapons();
  else if (state->m_weaponAction == 3) m_weaponSets.HideWeapons();
  if (m_flying && state->GetStateType() == 10 && m_movement.GetMode() != 7) m_movement.SetMode(7);
  // A warning belongs to the state that raised it.
  for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) m_weaponSets.GetWeapon(i)->SetWarning(false);
}

void Character::OnFatalityStarted() {
  if (GetKind() == kKindHero && FatalityMgr::IsActive()) FatalityMgr::OnHeroFatalityState(GetStateMachine()->GetState(-1));
}

void Character::OnRideStarted() {
  // A ride chosen during a finishing move ends the move first.
  if (GetKind() == kKindHero && FatalityMgr::IsActive()) FatalityMgr::EndFatality();
}
