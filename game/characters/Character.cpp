// Character basics: the weapon set the profile keeps and its re-equip.
#include "game/characters/Character.h"

#include "game/characters/CharacterState.h"
#include "game/characters/MiniGame.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PlacementBlock.h"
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
  UpdateCoral(dtMs);
  HandleStateFlags();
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

bool Character::HasStateLabel(int32_t label, int32_t table) const {
  return const_cast<Character*>(this)->GetStateMachine()->HasState(label, table, m_rideActor);
}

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

// --- Movement: body, gravity, the controller and the hooks it calls -----------------------------

void Character::Start() {
  ModelObject::Start();
  m_movement.Init(this, m_collisionSize, &m_motion);
  Quaternion rotation;
  GetRotation(rotation);
  m_motion.SetFacing(&rotation);
}

void Character::Update(int32_t dtMs) {
  UpdateFrost(dtMs);
  ForgetReleasedHitBits();
  UpdateBurn(dtMs);
  UpdateStateMachine(dtMs);
  if (m_placement && (m_placement->m_attachType != PlacementBlock::kFree || m_placement->m_boundObject)) {
    if (m_placement->UpdatePosition(dtMs)) m_model.SetPosition(m_placement->m_position);
    const int32_t attach = m_placement->m_attachType;
    if ((attach == PlacementBlock::kBoundToObject || attach == PlacementBlock::kBoundToNode ||
         attach == PlacementBlock::kOnPath) &&
        m_placement->UpdateRotation())
      SetRotation(m_placement->m_rotation);
  }
  const CharacterStateInfo* state = GetCurrentStateInfo();
  const bool frozen = state && (state->flags & MovementController::kStateFrozen);
  if (!frozen && !m_mount) {
    if (m_placement && m_placement->IsOnPath()) {
      m_movement.PlaceColliders();
    } else if (!m_movementSuspended && m_stunTime <= 0) {
      m_movement.Update(dtMs);
      m_motion.m_speedFactor = 1.0f;
      UpdateParasites(dtMs);
    }
  }
  if (m_stunTime >= 1) m_stunTime -= dtMs;
  if (m_model.GetModel() && m_model.IsDrawable()) m_model.Update(dtMs);
}

void Character::GetCharacterPosition(Vector3& out) const {
  if (m_mount) {
    m_mount->GetCharacterPosition(out);
    return;
  }
  out = m_model.GetPosition();
}

void Character::GetRotation(Quaternion& out) const {
  if (m_mount) {
    m_mount->GetRotation(out);
    return;
  }
  out = m_model.GetRotation();
}

void Character::SetRotation(const Quaternion& rotation) {
  if (m_model.GetRotation() == rotation) return;
  m_model.SetRotation(rotation);
  m_motion.SetFacing(&rotation);
}

void Character::OnLanded() {
  const bool changed = SendStateEvent(0);
  const CharacterStateInfo* state = GetCurrentStateInfo();
  if (changed || (state && state->stateType == 8)) {
    m_motion.m_verticalSpeed = 0.0f;
    m_motion.m_verticalAcceleration = 0.0f;
  }
  if (m_rider) m_rider->OnLanded();
}

void Character::RequestDismount(bool blocked, bool slid) {
  if (m_rider) {
    m_rider->RequestDismount(blocked, slid);
    return;
  }
  SendStateEvent(16);
}

void Character::UpdateRootMotion(int32_t dtMs) {
  (void)dtMs;
  // Without a "Movement_Dummy" the animation carries the character nowhere.
  m_motion.m_stepDisplacement = Vector3();
  m_motion.m_stepRotation = Quaternion();
}

void Character::StartFall() {
  if (m_movement.GetMode() != MovementController::kModeGround) {
    m_movement.SetMode(MovementController::kModeGround);
    m_motion.m_verticalSpeed = -0.0f;
    m_motion.m_verticalAcceleration = -40.0f;
  } else if (m_motion.m_verticalAcceleration >= 0.0f || GetKind() == kKindNpc) {
    m_motion.m_verticalSpeed = -0.0f;
    m_motion.m_verticalAcceleration = -40.0f;
  }
  const CharacterStateInfo* state = GetCurrentStateInfo();
  if (state && state->fallSpeed > 0.0f) {
    m_motion.m_verticalSpeed = state->fallSpeed;
    m_motion.m_worldVelocity = Vector3();
  }
}

void Character::SetGravityDirection(const Vector3* direction) {
  if (!direction) {
    m_gravityDirection = Vector3(0.0f, 0.0f, -1.0f);
  } else if (direction->LengthSquared() != 0.0f) {
    m_gravityDirection = *direction;
    m_gravityDirection.Normalize();
  }
}

void Character::SetGravityStrength(float strength) {
  m_gravityStrength = strength;
  m_upVector = m_gravityDirection * -strength;
}

void Character::SetProbeHeight(float height) {
  m_probeHeight = height;
  m_upOffset = m_gravityDirection * -height;
}
