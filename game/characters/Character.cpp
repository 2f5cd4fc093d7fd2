// Character basics: the weapon set the profile keeps and its re-equip.
#include "game/characters/Character.h"

#include <cmath>

#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveStream.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/MCDef.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/characters/WeaponInstance.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/GameplayData.h"
#include "game/level/HitBitPool.h"
#include "game/level/ModelBlock.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "game/level/PropDef.h"
#include "game/level/PropInstance.h"
#include "game/level/PropMgr.h"
#include "scene/AnimatedModel.h"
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

void Character::SetStateMachine(CharacterStateMachine* machine, bool enterDefault) {
  CharacterState* current = GetStateMachine()->GetState(-1);
  if (current && current->m_aiOff) CharacterStateMachine::SetGlobalAIActive(true);
  m_activeMachine = machine;
  GetStateMachine()->ResetEvents();
  if (enterDefault && m_definition) SetStateByLabel(m_definition->m_defaultState, kStateLabelTable);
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
  if (m_dummyEmitters.size() <= static_cast<size_t>(index)) m_dummyEmitters.resize(static_cast<size_t>(index) + 1);
  EmitterHandle& slot = m_dummyEmitters[static_cast<size_t>(index)];
  ParticleEmitter* old = slot.Get();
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
  return slot.Get() ? slot.GetIndex() : -1;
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

void Character::GetCharacterPosition(Vector3& out) const {
  if (m_mount) {
    m_mount->GetCharacterPosition(out);
    return;
  }
  out = m_model.GetRootPosition();
}

void Character::GetRotation(Quaternion& out) const {
  if (m_mount) {
    m_mount->GetRotation(out);
    return;
  }
  out = m_model.GetRootRotation();
}

void Character::SetRotation(const Quaternion& rotation) {
  if (m_model.GetRootRotation() == rotation) return;
  m_model.SetRootRotation(rotation);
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
  RemoveProp(5);
}

void Character::RequestDismount(bool blocked, bool slid) {
  if (m_rider) {
    m_rider->RequestDismount(blocked, slid);
    return;
  }
  SendStateEvent(16);
}


void Character::StartFall() {
  m_fallTimer = 0;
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

// Also known as the gravity scale: the same stored strength.
void Character::SetGravityStrength(float strength) {
  m_gravityStrength = strength;
  m_upVector = m_gravityDirection * -strength;
}

void Character::SetProbeHeight(float height) {
  m_probeHeight = height;
  m_upOffset = m_gravityDirection * -height;
}

// ---- Character data model: definition, lifecycle, jumps, lifts, props, riding, saves ----

namespace {

constexpr int kMovementDummyGroup = 4;
constexpr int kProjectileTargetGroup = 14;
constexpr int kRideDummyGroup = 15;
constexpr float kHalfDegreeInRadians = 0.008726646f;
constexpr float kFallAcceleration = -40.0f;
constexpr float kGroundPropRaise = 0.05f;
constexpr float kTargetEventDistanceSq = 16.0f;
constexpr float kTargetHeightDifference = 0.1f;
constexpr float kDismountRideSpeed = 2.0f;
constexpr float kDismountRampMs = 1000.0f;
constexpr int32_t kHeroDefinitionKind = 2;
constexpr int32_t kAirElement = 1;

// q v q*, for a unit q.
Vector3 RotateByQuaternion(const Quaternion& q, const Vector3& v) {
  const Quaternion p = Quaternion::Multiply(Quaternion::Multiply(q, Quaternion(v.x, v.y, v.z, 0.0f)), q.Conjugate());
  return Vector3(p.x, p.y, p.z);
}

}  // namespace

Character::Character() {
  // The character step moves the model along its placement; the model-object step must not
  // move it a second time (a hero on a flight path would fly twice as fast).
  m_model.m_placementDrivesModel = false;
  m_model.SetHooks(this);
  m_weaponSets.SetOwner(this);
  m_hitBy.Init(kHitBits);
}

Character::~Character() {
  if (m_mount) Mount(nullptr, 0, 0, nullptr, kDismountRideSpeed, kDismountRampMs);
  if (m_rider) m_rider->Mount(nullptr, 0, 0, nullptr, kDismountRideSpeed, kDismountRampMs);
  m_clawPathMover.reset();
  for (int32_t slot = 0; slot < kPropSlots; ++slot) RemoveProp(slot);
  // A bit kept past its owner would stay taken in the shared pool for good.
  ReleaseHitBit();
  for (const Parasite& parasite : m_parasites) {
    if (parasite.source) parasite.source->ForgetHost(this);
  }
  // The model instance outlives this part of the object.
  m_model.SetHooks(nullptr);
}

SlotBitset& Character::HitBitPool() { return ::GetHitBitPool(); }

void Character::ClearHitBitPool() {
  SlotBitset& pool = HitBitPool();
  for (int32_t i = 0; i < pool.wordCount; ++i) pool.words[i] = 0;
  pool.cursor = 0;
}

void Character::ReleaseHitBit() {
  if (m_hitBit < 0) return;
  SlotBitset& pool = HitBitPool();
  if (m_hitBit < pool.bitCount) pool.words[m_hitBit >> 5] &= ~(1u << (m_hitBit & 31));
  m_hitBit = -1;
}

float Character::GetMaxHealth() const { return m_definition ? m_definition->m_health : m_maxHealth; }

float Character::GetMaxMana() const {
  return m_definition ? static_cast<float>(m_definition->m_mana) : m_maxMana;
}

void Character::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  m_library = library;
  m_ownsModelBlock = false;
  ModelObject::Load(record);
}

void Character::Start() {
  m_flying = false;
  if (m_definition) {
    if (m_definition->m_material >= 0) m_model.SetMaterial(m_definition->m_material);
    else m_model.SetNodeMaterials(m_definition->m_nodeMaterials);
    if (!m_ownsModelBlock) m_modelBlock = &m_definition->m_model;
    m_collisionSize = m_definition->m_collision.m_size;
    m_damageBox = m_definition->m_damageBox.m_size;
    m_rollingBoxHeight = m_definition->m_rollingBoxHeight;
    m_weight = m_definition->m_weight;
  }
  ModelObject::Start();
  m_movement.Init(this, m_collisionSize, &m_motion);
  Quaternion rotation;
  GetRotation(rotation);
  m_motion.SetFacing(&rotation);
  if (m_definition) {
    // A definition marked in use before its first character starts (the hero resolves its own)
    // still needs its graph; the build is skipped once the graph exists.
    m_definition->m_inUse = true;
    m_definition->BuildStateMachines(m_library);
    m_stateMachine.InitWithGraph(this, m_library, m_definition->GetGraph());
    SetStateMachine(nullptr);
    SetStateByLabel(m_definition->m_defaultState, kStateLabelTable);
  }
  for (int32_t i = 0; i < m_hitBy.wordCount; ++i) m_hitBy.words[i] = 0;
  ReleaseHitBit();
  m_dead = false;
  m_health = GetMaxHealth();
  m_mana = GetMaxMana();
  if (m_definition) m_weaponSets.Build(this, m_definition->GetWeaponRecords(), m_library);
  m_weaponSets.SwitchSet(0, true);
  m_clawPathMover.reset();
  if (ClawPathMover::IsSupported(*this)) {
    m_clawPathMover = std::make_unique<ClawPathMover>();
    m_clawPathMover->Init(this);
    m_clawPathMover->Setup();
  }
  m_movementSuspended = false;
  m_parasiteTimer = 0;
  m_externalVelocityActive = false;
  m_aiPaused = false;
  m_stunTime = 0;
  for (int32_t slot = 0; slot < kPropSlots; ++slot) RemoveProp(slot);
  m_currentAttack = nullptr;
  m_coralEffect.Reset();
  m_coralState = -1;
  m_propsVisible = true;
  if (AnimatedModel* model = m_model.GetModel()) model->m_noFinestDetail = IsSupportedOnDevice(2) ? 0 : 1;
}

void Character::Update(int32_t dtMs) {
  // A timed run (the claw move's pull) advances here too: without it the run never moves on.
  if (m_placement &&
      (m_placement->m_attachType != PlacementBlock::kFree || m_placement->m_boundObject || m_placement->m_runPath)) {
    if (m_placement->UpdatePosition(dtMs)) m_model.SetPosition(m_placement->m_position);
    const int32_t attach = m_placement->m_attachType;
    if ((attach == PlacementBlock::kBoundToObject || attach == PlacementBlock::kBoundToNode ||
         attach == PlacementBlock::kOnPath) &&
        m_placement->UpdateRotation())
      SetRotation(m_placement->m_rotation);
  }
  if (m_clawPathMover) m_clawPathMover->Update(dtMs);
  // Burn and frost belong to the derived steps, which take them before anything else so that
  // frost slows the whole step.
  UpdateWeaponLink(dtMs);
  // Bits of swings that have ended are forgotten.
  ForgetReleasedHitBits();
  HandleStateFlags();
  UpdateStateMachine(dtMs);
  const CharacterStateInfo* state = GetCurrentStateInfo();
  const bool frozen = state && (state->flags & MovementController::kStateFrozen);
  if (!frozen) m_weaponSets.UpdateWeapons(dtMs);
  if (!frozen && !m_mount) {
    if (m_placement && m_placement->IsOnPath()) {
      m_movement.PlaceColliders();
    } else {
      if (!m_movementSuspended && m_stunTime <= 0) {
        m_movement.Update(dtMs);
        UpdateLift();
        m_motion.m_speedFactor = 1.0f;
        UpdateParasites(dtMs);
      }
      m_shadows.Update(dtMs);
      m_movement.CheckHazardSurfaces(dtMs);
      UpdateTargetEvents();
    }
  }
  if (m_stunTime >= 1) m_stunTime -= dtMs;
  if (m_model.GetModel() && m_model.IsDrawable()) m_model.Update(dtMs);
  if (m_lockTimer > 0) m_lockClock += dtMs;
  TakeAnimationRestart();
  UpdateProps();
}

void Character::TakeAnimationRestart() {
  AnimatedModel* model = m_model.GetModel();
  if (!model || !model->m_restarted) return;
  model->m_restarted = 0;
  if (model->GetAnimation() && model->IsSkinned() && model->IsVisible()) model->ApplyAnimation(true);
  StoreRootMotionReference();
}

void Character::HandleStateFlags() {
  CharacterStateMachine* machine = GetStateMachine();
  const uint32_t flags = machine->m_flags;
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
    const CharacterStateInfo* state = GetCurrentStateInfo();
    if (!state || (state->stateLabel != 13 && state->stateLabel != 16)) StartFall();
  }
  if (flags & kFlagFatality) OnFatalityStarted();
  if (flags & kFlagRide) OnRideStarted();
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

void Character::UpdateFallTimer(int32_t dtMs) {
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state || state->m_fallSpeed != 0.0f) return;
  m_fallTimer += dtMs;
  const int32_t limit = m_definition ? m_definition->GetAttackFallTime() : CharacterDef::kNoAttackFallTime;
  if (m_fallTimer >= limit) SendStateEvent(2);
}

void Character::OnJumpDescent() {
  m_fallTimer = 0;
  SendStateEvent(1);
}

void Character::UpdateJump() {
  if (m_model.GetPosition().z < m_jumpStartHeight) OnJumpDescent();
}

void Character::OnJumpStarted() {
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state) return;
  Quaternion rotation;
  GetRotation(rotation);
  if (state->m_yawDelta != 0.0f) {
    // The turn only aims the hold check; the rotation is set back after it.
    const float half = state->m_yawDelta * kHalfDegreeInRadians;
    Vector3 axis = m_upVector;
    if (axis.LengthSquared() != 0.0f) axis.Normalize();
    const float sine = std::sin(half);
    const Quaternion turn(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
    SetRotation(Quaternion::Multiply(turn, rotation));
  }
  const bool holding = m_movement.UpdateHold();
  SetRotation(rotation);
  if (holding) return;
  const float length = static_cast<float>(m_model.GetAnimationLength());
  if (length > 0.0f) {
    m_jumpStartHeight = m_model.GetPosition().z;
    m_jumpForwardSpeed = state->m_jumpWidth * 1000.0f / length;
    const float acceleration = state->m_jumpHeight * -8000000.0f / (length * length);
    m_motion.m_verticalAcceleration = acceleration;
    m_motion.m_verticalSpeed = length * acceleration * -0.0005f;
  } else {
    m_motion.m_verticalSpeed = 0.0f;
    m_motion.m_verticalAcceleration = 0.0f;
  }
}

void Character::UpdateRootMotion(int32_t dtMs) {
  DummyRecord* dummy = m_model.GetDummy(kMovementDummyGroup, 0);
  if (!dummy || !dummy->node) return;
  // The step's end takes the new reference; the jump back to the start is no motion.
  if (const AnimatedModel* model = m_model.GetModel(); model && model->m_restarted) return;
  const Vector3 position = dummy->node->GetPosition();
  const Quaternion q = dummy->node->GetRotation();
  Quaternion delta;
  if (m_rootRotation) {
    const Quaternion& r = m_rootMotionRotation;
    delta.x = q.x * r.w - q.w * r.x - q.y * r.z + q.z * r.y;
    delta.y = q.y * r.w - q.w * r.y - q.z * r.x + q.x * r.z;
    delta.z = q.z * r.w - q.w * r.z - q.x * r.y + q.y * r.x;
    delta.w = q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z;
    const float lengthSq = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z + delta.w * delta.w;
    if (lengthSq != 1.0f && lengthSq > 0.0f) {
      const float inverse = 1.0f / std::sqrt(lengthSq);
      delta.x *= inverse, delta.y *= inverse, delta.z *= inverse, delta.w *= inverse;
    }
  }
  Vector3 displacement = position - m_rootMotionPosition;
  m_rootMotionPosition = position;
  m_rootMotionRotation = q;
  Quaternion facing;
  GetRotation(facing);
  // Into the world the way the model is turned: its front (-y) goes where the facing vector
  // points, which is the conjugate's turn of it.
  displacement = RotateByQuaternion(facing.Conjugate(), displacement);
  GetVelocity(dtMs, displacement);
  m_motion.m_stepDisplacement = displacement;
  m_motion.m_stepRotation = delta;
}

void Character::GetVelocity(int32_t dtMs, Vector3& inOut) const {
  if (m_externalVelocityActive) inOut = m_externalVelocity * (static_cast<float>(dtMs) * 0.001f);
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
    state = GetStateMachine()->GetState(-1);
    if (!state) return;
  }
  if (state->m_weaponAction == 2) m_weaponSets.RefreshWeapons();
  else if (state->m_weaponAction == 4) m_weaponSets.HideWeapons();
  if (m_mount) m_mount->SetStateByLabel(state->GetSubLabel(), kRideLabelTable);
}

void Character::OnStateLeft(Vector3& anchor) {
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (state && state->m_weaponLink) {
    for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) {
      if (WeaponInstance* weapon = m_weaponSets.GetWeapon(i)) weapon->SetCarrying(false);
    }
  }
  if (state && (state->GetFlags() & kFlagAttackStarted)) ReleaseHitBit();
  m_movement.ApplyStateChange(GetCurrentStateInfo(), anchor);
  if (!state) return;
  if (state->m_weaponAction == 1) m_weaponSets.RefreshWeapons();
  else if (state->m_weaponAction == 3) m_weaponSets.HideWeapons();
  if (m_flying && state->GetStateType() == 10 && m_movement.GetMode() != 7) m_movement.SetMode(7);
  // A warning belongs to the state that raised it.
  for (int32_t i = 0; i < m_weaponSets.GetCurrentWeaponCount(); ++i) m_weaponSets.GetWeapon(i)->SetWarning(false);
}

Vector3 Character::GetTargetPoint() const {
  // The dummy follows this step's pose even when nothing has drawn the model yet.
  if (m_model.GetDummyNode(kProjectileTargetGroup, 0)) return m_model.GetDummyWorldPosition(kProjectileTargetGroup, 0);
  Vector3 position;
  GetCharacterPosition(position);
  return position;
}

void Character::CopyPathAttachment(const PlacementBlock& source) {
  ModelObject::CopyPathAttachment(source);
  if (m_mount || m_rider) m_ridePath = nullptr;
}

void Character::PrepareRender() {
  m_shadows.PrepareRender();
  ModelObject::PrepareRender();
  m_weaponSets.PrepareRender();
  if (m_clawPathMover) m_clawPathMover->Draw();
}

void Character::SetVisible(bool visible) {
  m_model.SetVisibleFlag(visible);
  m_weaponSets.SetWeaponsVisible(visible);
  if (!visible && m_clawPathMover) m_clawPathMover->HideChains();
  if (!m_mount) {
    m_shadows.SetVisible(visible);
    // Hidden shadows stay hidden whatever the movement finds below.
    m_shadows.m_held = !visible;
  }
  for (PropInstance* prop : m_props) {
    if (!prop) continue;
    if (visible) prop->Show();
    else prop->Hide();
  }
}

void Character::OnFatalityStarted() {
  if (GetKind() == kKindHero && FatalityMgr::IsActive()) FatalityMgr::OnHeroFatalityState(GetStateMachine()->GetState(-1));
}

void Character::OnRideStarted() {
  // A ride chosen during a finishing move ends the move first.
  if (GetKind() == kKindHero && FatalityMgr::IsActive()) FatalityMgr::EndFatality();
}

void Character::FaceTowards(const Vector3& point) {
  Vector3 position;
  GetCharacterPosition(position);
  Vector3 direction = point - position;
  direction.z = 0.0f;
  if (direction.LengthSquared() != 0.0f) direction.Normalize();
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
  SetRotation(rotation);
}

// ---- Props ----

void Character::AttachProp(int32_t propDefId, int32_t slot) {
  if (slot < 0 || slot >= kPropSlots) return;
  RemoveProp(slot);
  ObjectTable<PropDef>* defs = ObjectTable<PropDef>::Get();
  PropDef* def = defs ? defs->Find(propDefId) : nullptr;
  if (!def) return;
  Vector3 position;
  GetCharacterPosition(position);
  Quaternion rotation;
  GetRotation(rotation);
  m_props[slot] = PropMgr::Get()->Add(*def, position, rotation);
  if (m_props[slot] && !m_propsVisible) m_props[slot]->Hide();
}

void Character::RemoveProp(int32_t slot) {
  if (slot < 0 || slot >= kPropSlots || !m_props[slot]) return;
  if (PropMgr* props = PropMgr::Peek()) props->Remove(m_props[slot]);
  m_props[slot] = nullptr;
}

void Character::SetPropsVisible(bool visible) {
  m_propsVisible = visible;
  if (visible) return;
  for (PropInstance* prop : m_props) {
    if (prop) prop->Hide();
  }
}

void Character::UpdateProps() {
  if (!m_propsVisible) return;
  const bool grounded = m_movement.IsGrounded();
  auto show = [](PropInstance* prop, bool shown) {
    if (!prop) return;
    if (shown) prop->Show();
    else prop->Hide();
  };
  show(m_props[1], grounded);
  show(m_props[4], grounded);
  show(m_props[2], !grounded);
  show(m_props[5], !grounded);
  Vector3 position;
  GetCharacterPosition(position);
  Quaternion rotation;
  GetRotation(rotation);
  bool anyShown = false;
  for (int32_t slot = 0; slot < kPropSlots; ++slot) {
    PropInstance* prop = m_props[slot];
    if (!prop) continue;
    if (slot == 0) {
      const bool drawn = m_weaponSets.HasActiveWeapon() || m_weaponSets.GetCurrentSet() > 0;
      if (!drawn) {
        // Hiding it ends this step's placing; once hidden the later slots are placed again.
        if (prop->IsShown()) {
          prop->Hide();
          break;
        }
        continue;
      }
      Vector3 ground = m_movement.GetGroundPoint();
      ground.z += kGroundPropRaise;
      prop->SetPosition(ground);
      prop->SetRotation(rotation);
      prop->Show();
      anyShown = true;
      continue;
    }
    prop->SetPosition(position);
    prop->SetRotation(rotation);
    anyShown = anyShown || prop->IsShown();
  }
  // A shown prop (a glow on the ground) stands in for the shadows.
  m_shadows.m_show = !anyShown;
}

// ---- Lifts ----

void Character::StartLift(int32_t durationMs, float distance, float height, const Quaternion& rotation, bool lockState,
                          bool rising) {
  if (!CanBePushLifted() || durationMs <= 0) return;
  StartArc(durationMs, distance, height, rotation);
  if (lockState) {
    m_lockTimer = durationMs;
    m_lockClock = 0;
  }
  m_liftState = rising ? kLiftRising : kLiftNone;
}

void Character::StartArc(int32_t durationMs, float distance, float height, const Quaternion& rotation) {
  if (durationMs <= 0) return;
  const float t = static_cast<float>(durationMs) * 0.001f;
  float speed = distance / t;
  float deceleration = 0.0f;
  if (height == 0.0f) {
    speed = 2.0f * distance / t;
    deceleration = 2.0f * distance / (t * t);
  }
  const float verticalAcceleration = 8.0f * height / (t * t);
  const float verticalSpeed = 4.0f * height / t;
  m_motion.StartImpulse(speed, verticalSpeed, rotation, deceleration, verticalAcceleration, t);
}

void Character::UpdateLift() {
  if (m_liftState == kLiftNone || !m_definition) return;
  Vector3 position;
  GetCharacterPosition(position);
  Vector3 ground;
  if (!m_movement.ProbeGround(position, ground, false)) return;
  const float threshold = m_definition->m_liftHeight * (1.0f - m_definition->m_liftCenitHeight);
  const float distance = position.z - ground.z;
  if (distance >= threshold) {
    if (m_liftState != kLiftRising) return;
    float hover = m_definition->m_liftCenitTime;
    const CharacterDef* heroDef = g_hero ? g_hero->GetDefinition() : nullptr;
    if (heroDef && heroDef->GetDefinitionKind() == kHeroDefinitionKind && g_hero->GetWeaponSets().HasElement(kAirElement))
      hover *= static_cast<const MCDef*>(heroDef)->m_airHurtLiftMult;
    const GameplayData* data = GameplayData::Peek();
    hover *= (data ? data->GetCurrentDifficultyModifier() : DifficultyModifier::Neutral()).liftDurationMod;
    m_motion.m_push = Vector3();
    if (CanBePushLifted() && hover > 0.0f) {
      Quaternion rotation;
      GetRotation(rotation);
      m_motion.StartImpulse(m_motion.m_impulseVelocity[0], 0.0f, rotation, 0.0f, 0.0f, hover * 0.001f);
    }
    m_liftState = kLiftHanging;
    m_lockTimer = -1;
  } else if (m_liftState == kLiftHanging) {
    m_motion.m_verticalAcceleration = kFallAcceleration;
    SendStateEvent(21);
    m_liftState = kLiftNone;
  }
}

void Character::UpdateTargetEvents() {
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state || !m_target) return;
  Vector3 mine, theirs;
  GetCharacterPosition(mine);
  m_target->GetCharacterPosition(theirs);
  if ((state->GetFlags() & 0x8000) && !m_target->m_movement.IsGrounded() &&
      (theirs - mine).LengthSquared() <= kTargetEventDistanceSq)
    SendStateEvent(24);
  if ((state->GetFlags() & 0x10000) &&
      std::fabs(m_target->m_movement.GetGroundPoint().z - m_movement.GetGroundPoint().z) > kTargetHeightDifference)
    SendStateEvent(25);
}

// ---- Riding ----

void Character::Mount(Character* creature, int32_t rideLabel, int32_t rideActor, PathCurve* ridePath, float rideSpeed,
                      float rampTimeMs) {
  if (creature) {
    m_mount = creature;
    m_rideActor = rideActor;
    creature->m_rideActor = rideActor;
    if (!m_shadows.m_held) {
      m_shadows.SetVisible(false);
      m_shadows.m_held = true;
    }
    m_movement.SetCollidersActive(false);
    SetStateByLabel(rideLabel, kRideLabelTable);
    if (creature->GetKind() == kKindNpc) {
      creature->SetBrainEnabled(false, false);
      creature->m_aiPaused = true;
    }
    creature->m_rider = this;
    if (creature->m_model.GetDummyCount(kRideDummyGroup) > 0) creature->m_model.AttachModelToDummy(kRideDummyGroup, 0, m_model);
    // Through the setter: an NPC keeps the target its brain follows in a field of its own.
    creature->SetCombatTarget(nullptr);
    creature->m_friendlyTeams.push_back(1);
    creature->m_team = m_team;
    if (ridePath && ridePath->GetPointCount() > 0) {
      m_ridePath = ridePath;
      creature->m_ridePath = ridePath;
      ridePath->ResetRun();
      creature->m_model.SetPosition(ridePath->GetPoint(0).position);
      m_rideProgress = 1.0f;
      m_rideSpeed = rideSpeed;
      m_rideAcceleration = rampTimeMs != 0.0f ? rideSpeed / rampTimeMs : 0.0f;
      Vector3 position;
      GetCharacterPosition(position);
      const Vector3 tangent = ridePath->GetTangentNearest(position, false);
      Quaternion facing;
      RotationFromDirection(facing, tangent, Vector3(0.0f, 0.0f, 1.0f));
      creature->SetRotation(facing);
    }
    creature->m_model.m_staticPose = true;
    if (AnimatedModel* model = creature->m_model.GetModel()) model->m_updateMode = AnimatedModel::kUpdateImmediate;
    return;
  }
  Character* mount = m_mount;
  if (!mount) return;
  mount->m_rider = nullptr;
  mount->m_model.DetachModel(m_model);
  mount->SetCombatTarget(g_hero);
  if (!mount->m_friendlyTeams.empty()) mount->m_friendlyTeams.pop_back();
  mount->m_team = 1;
  mount->m_model.m_staticPose = false;
  if (AnimatedModel* model = mount->m_model.GetModel()) model->m_updateMode = AnimatedModel::kUpdateByOwner;
  if (mount->GetKind() == kKindNpc) {
    mount->SetBrainEnabled(true, false);
    mount->m_aiPaused = false;
  }
  m_shadows.m_held = false;
  m_shadows.SetVisible(true);
  m_movement.SetCollidersActive(true);
  mount->m_rideActor = -1;
  mount->m_ridePath = nullptr;
  if (mount->m_model.GetDummyCount(kRideDummyGroup) > 0) {
    m_model.SetPosition(mount->m_model.GetDummyWorldPosition(kRideDummyGroup, 0));
    SetRotation(mount->m_model.GetDummyWorldRotation(kRideDummyGroup, 0));
  }
  m_mount = nullptr;
  if (m_weaponSets.IsValidSet(m_weaponSets.GetCurrentSet())) m_weaponSets.SwitchSet(m_weaponSets.GetCurrentSet(), true);
  GetStateMachine()->m_flags = kFlagNothingNew;
  SetStateByLabel(2, kStateLabelTable);
  m_ridePath = nullptr;
  m_rideActor = -1;
}

// ---- Saves ----

bool Character::SaveState(Stream& out) {
  bool ok = ModelObject::SaveState(out);
  ok = WriteF32(out, m_health) && ok;
  ok = WriteF32(out, m_mana) && ok;
  ok = WriteU8(out, m_dead ? 1 : 0) && ok;
  return WriteS32(out, GetWeaponSet()) && ok;
}

bool Character::LoadState(Stream& in) {
  if (!ModelObject::LoadState(in)) return false;
  float health = 0.0f, mana = 0.0f;
  uint8_t dead = 0;
  int32_t set = 0;
  if (!ReadF32(in, health) || !ReadF32(in, mana) || !ReadU8(in, dead) || !ReadS32(in, set)) return false;
  m_health = health;
  m_mana = mana;
  if (dead) Die(1);
  else if (m_dead) Revive();
  if (!m_dead) {
    m_movement.Reset();
    if (GetKind() == kKindNpc) {
      if (m_weaponSets.IsValidSet(set)) m_weaponSets.SwitchSet(set, true);
    } else {
      SetWeaponSet(set);
    }
    m_weaponSets.RefreshWeapons();
  }
  m_stepStartPosition = m_model.GetPosition();
  if (m_coralEffect.emitterIndex >= 0) {
    if (EmmiterMgr* emitters = EmmiterMgr::Peek()) emitters->Kill(m_coralEffect.emitterIndex);
  }
  m_coralEffect.Reset();
  m_coralState = -1;
  GetStateMachine()->m_flags = kFlagNothingNew;
  return true;
}

void Character::Launch(int32_t durationMs, float distance, float height, const Quaternion& rotation, bool fitAnimation,
                       bool setHurtTimer) {
  if (!CanBePushLifted() || durationMs <= 0) return;
  StartLift(durationMs, distance, height, rotation, false, false);
  if (fitAnimation) {
    CharacterStateMachine* machine = GetStateMachine();
    machine->m_playbackDuration = durationMs;
    machine->m_playbackElapsed = 0;
  }
  if (setHurtTimer) m_hurtTimer = durationMs;
}
