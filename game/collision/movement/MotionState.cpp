// Motion terms, gravity and the per-step integration.
#include "game/collision/movement/MotionState.h"

#include <cmath>

#include "game/characters/Character.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/level/PlacementBlock.h"

// Holds the motion asked of a character and turns it into a change of position and rotation for
// one step. SetFacing supplies the axes that the forward, side and up speeds act along, so it has
// to run before Integrate whenever the facing has changed. ApplyGravity moves the position by the
// vertical speed separately; Integrate does not read that speed. StartImpulse feeds both, with a
// horizontal part for Integrate and a vertical speed and acceleration for ApplyGravity. Reset
// leaves the facing axes and m_keepVertical as they were.
void MotionState::Reset() {
  m_stepDisplacement = Vector3();
  m_stepRotation = Quaternion();
  m_impulseVelocity[0] = m_impulseVelocity[1] = 0.0f;
  m_impulseAcceleration[0] = m_impulseAcceleration[1] = 0.0f;
  m_impulseHeight = 0.0f;
  m_impulseTimeLeft = 0;
  m_push = Vector3();
  m_worldVelocity = Vector3();
  ClearAxisSpeeds();
  m_verticalSpeed = 0.0f;
  m_verticalAcceleration = 0.0f;
  m_motionScale = 1.0f;
  m_speedFactor = 0.0f;
}

void MotionState::SetFacing(const Quaternion* rotation) {
  if (!rotation) return;
  const float x = rotation->x, y = rotation->y, z = rotation->z, w = rotation->w;
  // For the identity rotation the axes come out as (0, -1, 0), (-1, 0, 0) and (0, 0, 1), so
  // forward is negative y. The rotation must be of unit length for these to be unit axes.
  m_axis[0] = Vector3(-2.0f * (x * y + z * w), -(1.0f - 2.0f * (x * x + z * z)), -2.0f * (y * z - x * w));
  m_axis[1] = Vector3(-(1.0f - 2.0f * (y * y + z * z)), -2.0f * (x * y - z * w), -2.0f * (x * z + y * w));
  m_axis[2] = Vector3(2.0f * (x * z - y * w), 2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y));
}

void MotionState::StartImpulse(float speed, float verticalSpeed, const Quaternion& rotation, float acceleration,
                               float height, float durationSeconds) {
  if (m_impulseTimeLeft > 0) return;
  // A scratch MotionState works out the forward axis, so this object's own facing axes stay
  // untouched.
  MotionState facing;
  facing.SetFacing(&rotation);
  const Vector3& forward = facing.m_axis[0];
  m_impulseVelocity[0] = speed * forward.x;
  m_impulseVelocity[1] = speed * forward.y;
  // The sign is reversed: a positive acceleration slows the impulse down along its direction.
  m_impulseAcceleration[0] = -acceleration * forward.x;
  m_impulseAcceleration[1] = -acceleration * forward.y;
  m_impulseHeight = height;
  m_impulseTimeLeft = static_cast<int32_t>(durationSeconds * 1000.0f);
  m_verticalSpeed = verticalSpeed;
  m_verticalAcceleration = -height;
}

void MotionState::ApplyGravity(Vector3& position, const Vector3& gravity, float fallSpeed, int32_t dtMs) {
  const float dt = static_cast<float>(dtMs);
  // A positive fallSpeed is a constant rate that bypasses the vertical speed and leaves it
  // unchanged.
  if (fallSpeed > 0.0f) {
    position = position + gravity * (fallSpeed * dt / 1000.0f);
    return;
  }
  const float v = m_verticalSpeed, a = m_verticalAcceleration;
  // Positive speed moves against gravity. The factor 5e-7 is one half times 0.001 squared, for
  // milliseconds: speed 0, acceleration -10 and 100 ms move 0.05 along gravity and leave a speed
  // of -1.
  position = position - gravity * (v * dt * 0.001f + a * dt * dt * 5e-7f);
  m_verticalSpeed = v + a * dt * 0.001f;
  if (m_verticalSpeed < kTerminalSpeed) m_verticalSpeed = kTerminalSpeed;
}

void MotionState::Integrate(Character* owner, Vector3& position, Quaternion& rotation, int32_t dtMs) {
  const float t = static_cast<float>(dtMs) * 0.001f;
  const float f = m_speedFactor;
  // Weight reduces the push alone: 0 takes it in full, 100 cancels it.
  const float weight = owner ? (100.0f - owner->m_weight) * 0.01f : 1.0f;
  Vector3 pull;
  if (owner) ImplodeExplodeAttack::GetPull(pull, owner);
  // One component of the displacement: axis speeds, push, world velocity, pull, root motion.
  auto term = [&](float a0, float a1, float a2, float push, float world, float e, float step) {
    // Push and root motion are amounts per step, so they are not multiplied by time. With the
    // decay to a fifth at the end, a single push adds 0.4, 0.08, 0.016 and so on, about half of it
    // in total.
    return (a0 * m_forwardSpeed + a1 * m_sideSpeed + a2 * m_upSpeed) * f * t + push * weight * 0.4f + world * f * t +
           e * f * t + step;
  };
  float dz = term(m_axis[0].z, m_axis[1].z, m_axis[2].z, m_push.z, m_worldVelocity.z, pull.z, m_stepDisplacement.z);
  if (!m_keepVertical) dz *= m_motionScale;
  // This return skips the impulse, the push decay and the turn as well as the horizontal move.
  if (s_verticalOnly) {
    position.z += dz;
    return;
  }
  float dx = term(m_axis[0].x, m_axis[1].x, m_axis[2].x, m_push.x, m_worldVelocity.x, pull.x, m_stepDisplacement.x);
  float dy = term(m_axis[0].y, m_axis[1].y, m_axis[2].y, m_push.y, m_worldVelocity.y, pull.y, m_stepDisplacement.y);
  dx *= m_motionScale;
  dy *= m_motionScale;
  // Added after the motion scale, so that scale does not weaken an impulse. A step longer than the
  // time left is still applied in full.
  if (m_impulseTimeLeft > 0) {
    const float ms = static_cast<float>(dtMs);
    m_impulseTimeLeft -= dtMs;
    dx += m_impulseVelocity[0] * ms * 0.001f + m_impulseAcceleration[0] * ms * ms * 5e-7f;
    dy += m_impulseVelocity[1] * ms * 0.001f + m_impulseAcceleration[1] * ms * ms * 5e-7f;
    m_impulseVelocity[0] += m_impulseAcceleration[0] * ms * 0.001f;
    m_impulseVelocity[1] += m_impulseAcceleration[1] * ms * 0.001f;
  }
  // A standing character never covers more than one unit in a step, whatever its speeds.
  if (owner) {
    const PlacementBlock* placement = owner->GetPlacement();
    const bool free = !placement || placement->m_attachType == PlacementBlock::kFree;
    if (free && owner->GetMovementController().HasFooting()) {
      const float length2 = dx * dx + dy * dy + dz * dz;
      // The direction is kept: (3, 0, 4) has squared length 25 and becomes (0.6, 0, 0.8).
      if (length2 > 1.0f) {
        const float s = 1.0f / std::sqrt(length2);
        dx *= s;
        dy *= s;
        dz *= s;
      }
    }
  }
  position = position + Vector3(dx, dy, dz);
  m_push = m_push * 0.2f;
  rotation = Quaternion::Multiply(m_stepRotation, rotation);
}
