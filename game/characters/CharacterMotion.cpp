// A character's motion: position and facing, gravity, falls and jumps, root motion, lifts and
// launches, and the events its target's place raises.
#include "game/characters/Character.h"

#include <cmath>

#include "game/application/GameplayState.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/MCDef.h"
#include "game/characters/MainCharacter.h"
#include "game/level/GameplayData.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"

namespace {

constexpr int kMovementDummyGroup = 4;
constexpr int kProjectileTargetGroup = 14;
constexpr float kHalfDegreeInRadians = 0.008726646f;
constexpr float kFallAcceleration = -40.0f;
// A squared distance, so the target must be within 4 units.
constexpr float kTargetEventDistanceSq = 16.0f;
constexpr float kTargetHeightDifference = 0.1f;
constexpr int32_t kHeroDefinitionKind = 2;
constexpr int32_t kAirElement = 1;

// q v q*, for a unit q.
Vector3 RotateByQuaternion(const Quaternion& q, const Vector3& v) {
  const Quaternion p = Quaternion::Multiply(Quaternion::Multiply(q, Quaternion(v.x, v.y, v.z, 0.0f)), q.Conjugate());
  return Vector3(p.x, p.y, p.z);
}

}  // namespace

// Takes the movement dummy's present pose as the base from which UpdateRootMotion measures. It has
// to be taken anew when the animation jumps, or the jump would count as movement. Without the
// dummy the old reference stays.
void Character::StoreRootMotionReference() {
  DummyRecord* dummy = m_model.GetDummy(4, 0);
  if (!dummy || !dummy->node) return;
  m_rootMotionPosition = dummy->node->GetPosition();
  m_rootMotionRotation = dummy->node->GetRotation();
}

// --- Movement: body, gravity, the controller and the hooks it calls -----------------------------

void Character::GetCharacterPosition(Vector3& out) const {
  // A rider has no place of his own: his position, and in GetRotation his turn, are those of the
  // mount.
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
  // An unchanged rotation leaves the motion's facing untouched; otherwise model and motion are set
  // together so they agree.
  if (m_model.GetRootRotation() == rotation) return;
  m_model.SetRootRotation(rotation);
  m_motion.SetFacing(&rotation);
}

void Character::OnLanded() {
  const bool changed = SendStateEvent(0);
  // Read after the event, so this is the state the landing led to. The fall is stopped if the
  // event changed the state or the character is in state type 8; otherwise the vertical motion
  // goes on as it was.
  const CharacterStateInfo* state = GetCurrentStateInfo();
  if (changed || (state && state->stateType == 8)) {
    m_motion.m_verticalSpeed = 0.0f;
    m_motion.m_verticalAcceleration = 0.0f;
  }
  if (m_rider) m_rider->OnLanded();
  RemoveProp(5);
}

void Character::StartFall() {
  m_fallTimer = 0;
  // Leaving another movement mode always starts a fresh fall.
  if (m_movement.GetMode() != MovementController::kModeGround) {
    m_movement.SetMode(MovementController::kModeGround);
    m_motion.m_verticalSpeed = -0.0f;
    // In ground mode a downward acceleration already at work, such as a jump's, is kept so the arc
    // stays smooth. An NPC gets the standard fall regardless.
    m_motion.m_verticalAcceleration = -40.0f;
  } else if (m_motion.m_verticalAcceleration >= 0.0f || GetKind() == kKindNpc) {
    m_motion.m_verticalSpeed = -0.0f;
    m_motion.m_verticalAcceleration = -40.0f;
  }
  const CharacterStateInfo* state = GetCurrentStateInfo();
  // A state with its own fall speed overrides the speed set above and drops the world velocity.
  if (state && state->fallSpeed > 0.0f) {
    m_motion.m_verticalSpeed = state->fallSpeed;
    m_motion.m_worldVelocity = Vector3();
  }
}

// Null restores straight down, and a zero vector is ignored since it has no direction. The up
// vector and probe offset are worked out in the two setters below from the direction held at that
// moment, so set the direction first.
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
  // The up vector carries the strength as its length: strength 2 with gravity straight down gives
  // (0, 0, 2). Code that needs a pure direction must normalize it, as OnJumpStarted does.
  m_upVector = m_gravityDirection * -strength;
}

void Character::SetProbeHeight(float height) {
  m_probeHeight = height;
  m_upOffset = m_gravityDirection * -height;
}

void Character::UpdateFallTimer(int32_t dtMs) {
  CharacterState* state = GetStateMachine()->GetState(-1);
  // Time counts only in states without a fall speed of their own.
  if (!state || state->m_fallSpeed != 0.0f) return;
  m_fallTimer += dtMs;
  const int32_t limit = m_definition ? m_definition->GetAttackFallTime() : CharacterDef::kNoAttackFallTime;
  // The timer is not reset here, so the event is sent again on each later step until something
  // else resets it or the state changes.
  if (m_fallTimer >= limit) SendStateEvent(2);
}

void Character::OnJumpDescent() {
  m_fallTimer = 0;
  SendStateEvent(1);
}

void Character::UpdateJump() {
  // The descent is reported once the model is below the height where the jump began, not at the
  // top of the arc.
  if (m_model.GetPosition().z < m_jumpStartHeight) OnJumpDescent();
}

// Checks for a hold first; only without one does it work out the jump from the state's width and
// height and the animation's length.
void Character::OnJumpStarted() {
  CharacterState* state = GetStateMachine()->GetState(-1);
  if (!state) return;
  Quaternion rotation;
  GetRotation(rotation);
  if (state->m_yawDelta != 0.0f) {
    // The turn only aims the hold check; the rotation is set back after it.
    const float half = state->m_yawDelta * kHalfDegreeInRadians;
    // The up vector may be longer or shorter than 1, and a rotation axis must be a unit vector for
    // the quaternion to be valid.
    Vector3 axis = m_upVector;
    if (axis.LengthSquared() != 0.0f) axis.Normalize();
    const float sine = std::sin(half);
    const Quaternion turn(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
    SetRotation(Quaternion::Multiply(turn, rotation));
  }
  const bool holding = m_movement.UpdateHold();
  SetRotation(rotation);
  // A hold leaves the vertical speed, acceleration and start height as they were.
  if (holding) return;
  const float length = static_cast<float>(m_model.GetAnimationLength());
  if (length > 0.0f) {
    m_jumpStartHeight = m_model.GetPosition().z;
    m_jumpForwardSpeed = state->m_jumpWidth * 1000.0f / length;
    // The arc peaks at the jump height halfway through the animation. For 1000 ms and height 2 the
    // acceleration is -16 and the starting speed 8, so after 0.5 s the rise is 4 - 2 = 2.
    const float acceleration = state->m_jumpHeight * -8000000.0f / (length * length);
    m_motion.m_verticalAcceleration = acceleration;
    m_motion.m_verticalSpeed = length * acceleration * -0.0005f;
  } else {
    // An animation of no length cannot be divided by, so there is no vertical motion at all.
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
    // The turn since the last step: the present rotation times the conjugate of the stored one.
    delta.x = q.x * r.w - q.w * r.x - q.y * r.z + q.z * r.y;
    delta.y = q.y * r.w - q.w * r.y - q.z * r.x + q.x * r.z;
    delta.z = q.z * r.w - q.w * r.z - q.x * r.y + q.y * r.x;
    delta.w = q.w * r.w + q.x * r.x + q.y * r.y + q.z * r.z;
    const float lengthSq = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z + delta.w * delta.w;
    // Rounding can pull the product off unit length, so it is scaled back; a zero quaternion is
    // left alone.
    if (lengthSq != 1.0f && lengthSq > 0.0f) {
      const float inverse = 1.0f / std::sqrt(lengthSq);
      delta.x *= inverse, delta.y *= inverse, delta.z *= inverse, delta.w *= inverse;
    }
  }
  Vector3 displacement = position - m_rootMotionPosition;
  // The reference moves on every step, so the next difference covers only its own step.
  m_rootMotionPosition = position;
  m_rootMotionRotation = q;
  Quaternion facing;
  GetRotation(facing);
  // Into the world the way the model is turned: its front (-y) goes where the facing vector
  // points, which is the conjugate's turn of it.
  displacement = RotateByQuaternion(facing.Conjugate(), displacement);
  // An external velocity replaces the animation's displacement and does not add to it. It is
  // already in world space, so this must come after the turn above; it is how a carried victim
  // follows the weapon.
  GetVelocity(dtMs, displacement);
  m_motion.m_stepDisplacement = displacement;
  m_motion.m_stepRotation = delta;
}

void Character::GetVelocity(int32_t dtMs, Vector3& inOut) const {
  if (m_externalVelocityActive) inOut = m_externalVelocity * (static_cast<float>(dtMs) * 0.001f);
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

void Character::FaceTowards(const Vector3& point) {
  Vector3 position;
  GetCharacterPosition(position);
  Vector3 direction = point - position;
  // Only the heading changes: without the height difference the character does not tilt towards a
  // higher or lower point.
  direction.z = 0.0f;
  if (direction.LengthSquared() != 0.0f) direction.Normalize();
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, direction, Vector3(0.0f, 0.0f, 1.0f));
  SetRotation(rotation);
}

// ---- Lifts ----

void Character::StartLift(int32_t durationMs, float distance, float height, const Quaternion& rotation, bool lockState,
                          bool rising) {
  // A refused lift returns before any timer or lift state is touched.
  if (!CanBePushLifted() || durationMs <= 0) return;
  StartArc(durationMs, distance, height, rotation);
  if (lockState) {
    m_lockTimer = durationMs;
    m_lockClock = 0;
  }
  // Only a rising lift is followed by UpdateLift into a hang; any other clears the state and is a
  // plain arc.
  m_liftState = rising ? kLiftRising : kLiftNone;
}

void Character::StartArc(int32_t durationMs, float distance, float height, const Quaternion& rotation) {
  if (durationMs <= 0) return;
  const float t = static_cast<float>(durationMs) * 0.001f;
  float speed = distance / t;
  float deceleration = 0.0f;
  // A flat push brakes to a stop at its end. For 3 units in 0.5 s it starts at 12 and slows by 24
  // per second squared, covering 6 - 3 = 3. With a height the forward speed stays even at distance
  // / t.
  if (height == 0.0f) {
    speed = 2.0f * distance / t;
    deceleration = 2.0f * distance / (t * t);
  }
  const float verticalAcceleration = 8.0f * height / (t * t);
  const float verticalSpeed = 4.0f * height / t;
  m_motion.StartImpulse(speed, verticalSpeed, rotation, deceleration, verticalAcceleration, t);
}

// Follows a rising lift: near the top it turns into a hang, and once the character sinks below the
// threshold again it becomes a fall. With no ground found below, nothing changes in this step.
void Character::UpdateLift() {
  if (m_liftState == kLiftNone || !m_definition) return;
  Vector3 position;
  GetCharacterPosition(position);
  Vector3 ground;
  if (!m_movement.ProbeGround(position, ground, false)) return;
  // The part is measured down from the top: a lift height of 4 with a fraction of 0.25 starts the
  // hang at 3 above the ground.
  const float threshold = m_definition->m_liftHeight * (1.0f - m_definition->m_liftCenitHeight);
  const float distance = position.z - ground.z;
  if (distance >= threshold) {
    if (m_liftState != kLiftRising) return;
    float hover = m_definition->m_liftCenitTime;
    const CharacterDef* heroDef = g_hero ? g_hero->GetDefinition() : nullptr;
    // The kind is tested before the cast below, as only a hero definition has the air multiplier.
    if (heroDef && heroDef->GetDefinitionKind() == kHeroDefinitionKind && g_hero->GetWeaponSets().HasElement(kAirElement))
      hover *= static_cast<const MCDef*>(heroDef)->m_airHurtLiftMult;
    const GameplayData* data = GameplayData::Peek();
    hover *= (data ? data->GetCurrentDifficultyModifier() : DifficultyModifier::Neutral()).liftDurationMod;
    m_motion.m_push = Vector3();
    if (CanBePushLifted() && hover > 0.0f) {
      Quaternion rotation;
      GetRotation(rotation);
      // Zero vertical speed and acceleration hold the height for the hover time, while the first
      // impulse component carries on as forward speed. The time goes from ms to seconds, 500 to
      // 0.5.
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

// Tells the state about its target's place, but only if the state's flags ask: event 24 for a
// target near and off the ground, event 25 for one whose ground height differs by more than 0.1.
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

void Character::Launch(int32_t durationMs, float distance, float height, const Quaternion& rotation, bool fitAnimation,
                       bool setHurtTimer) {
  // Repeats StartLift's own test because that one returns without a result; otherwise a refused
  // launch would still set the playback and hurt timers.
  if (!CanBePushLifted() || durationMs <= 0) return;
  // Neither locks the state nor marks the lift as rising, so a launched character does not hang at
  // the top.
  StartLift(durationMs, distance, height, rotation, false, false);
  if (fitAnimation) {
    CharacterStateMachine* machine = GetStateMachine();
    // The playback gets the flight's duration, so animation and arc cover the same time.
    machine->m_playbackDuration = durationMs;
    machine->m_playbackElapsed = 0;
  }
  if (setHurtTimer) m_hurtTimer = durationMs;
}
