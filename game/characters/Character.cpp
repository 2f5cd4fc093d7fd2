// Character basics: the weapon set the profile keeps and its re-equip.
#include "game/characters/Character.h"

#include "game/characters/CharacterState.h"
#include "game/characters/MiniGame.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/ParticleEmitter.h"
#include "scene/StaticModel.h"

void Character::SetWeaponSet(int32_t index) {
  if (!m_weaponSets.IsValidSet(index)) return;
  m_weaponSet = index;
  if (index != m_weaponSets.GetCurrentSet()) m_weaponSets.SwitchSet(index, true);
}

void Character::ReequipWeaponSet() {
  if (!m_weaponSets.HasActiveWeapon() || m_mount || MiniGame::IsPromptShown()) return;
  m_weaponSets.SwitchSet(m_weaponSets.GetCurrentSet(), true);
}

// ---- State machine ----

void Character::SetStateMachine(CharacterStateMachine* machine) {
  m_activeMachine = machine;
  GetStateMachine()->ResetEvents();
}

void Character::UpdateStateMachine(int32_t dtMs) {
  GetStateMachine()->Update(dtMs);
  HandleStateFlags();
}

void Character::Update(int32_t dtMs) {
  UpdateStateMachine(dtMs);
  ModelObject::Update(dtMs);
}

void Character::StoreRootMotionReference() {
  DummyRecord* dummy = m_model.GetDummy(4, 0);
  if (!dummy || !dummy->node) return;
  m_rootMotionPosition = dummy->node->GetPosition();
  m_rootMotionRotation = dummy->node->GetRotation();
}

void Character::SetStateByLabel(int32_t label, int32_t table) {
  GetStateMachine()->SetStateByLabel(label, table, m_rideActor, true);
}

void Character::TakeHit(Character* attacker, float damage, bool mayDie) {
  (void)attacker;
  if (m_dead) return;
  m_health -= damage;
  if (m_health <= 0.0f) {
    m_health = 0.0f;
    if (mayDie) m_dead = true;
  }
}

void Character::SetDummyEmitter(int32_t index, int32_t emitterIndex) {
  if (index < 0 || index >= m_model.GetDummyCount(CharacterState::kEffectDummyGroup)) return;
  if (m_dummyEmitters.size() <= static_cast<size_t>(index)) m_dummyEmitters.resize(static_cast<size_t>(index) + 1, -1);
  int32_t& slot = m_dummyEmitters[static_cast<size_t>(index)];
  if (slot >= 0 && slot != emitterIndex) {
    // The replaced emitter finishes; the manager frees it once its particles are gone.
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) {
      if (ParticleEmitter* old = emitters->GetEmitter(slot)) old->m_deleteWhenFinished = true;
      emitters->Kill(slot);
    }
  }
  slot = emitterIndex;
}

int32_t Character::GetDummyEmitter(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < m_dummyEmitters.size() ? m_dummyEmitters[static_cast<size_t>(index)]
                                                                           : -1;
}

int32_t Character::GetStateType() {
  CharacterState* state = GetStateMachine()->GetState(-1);
  return state ? state->GetStateType() : -1;
}

bool Character::HasStateLabel(int32_t label, int32_t table) {
  return GetStateMachine()->HasState(label, table, m_rideActor);
}
