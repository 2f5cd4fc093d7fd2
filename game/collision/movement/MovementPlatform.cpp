// Moving platforms: the collider a character stands on carries it, and its slide definition
// keeps characters on slides.
#include <cmath>

#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/GameplayData.h"

namespace {

// The share of the platform's horizontal motion that an airborne character keeps.
constexpr float kAirborneCarry = 0.9f;

// The yaw part (0, 0, z, w) normalised; false when z and w are both 0.
bool YawPart(const Quaternion& q, Quaternion& out) {
  // Dropping x and y leaves only the turn about the vertical axis; the rest is rescaled to unit
  // length.
  if (q.z == 0.0f && q.w == 0.0f) return false;
  const float l = std::sqrt(q.z * q.z + q.w * q.w);
  out = Quaternion(0.0f, 0.0f, q.z / l, q.w / l);
  return true;
}

}  // namespace

void MovementController::SetGroundCollider(Collider* collider) {
  m_groundCollider = collider;
  if (!collider) return;
  m_lastOwnerPosition = GetProbePoint();
  m_lastOwnerRotation = OwnerRotation();
  // Stored in the collider's own frame, so FollowPlatform can later see where the collider has
  // taken this point, turns included.
  m_platformLocal = WorldToLocal(collider->m_position, collider->m_rotation, m_lastOwnerPosition);
  if (m_followPlatformYaw) {
    Quaternion q = Quaternion::Multiply(m_lastOwnerRotation, collider->m_rotation.Conjugate());
    const float l = std::sqrt(q.Dot(q));
    if (l > 0.0f) q = Quaternion(q.x / l, q.y / l, q.z / l, q.w / l);
    m_yawOffset = q;
  }
  ObjectTable<SlideDef>* table = ObjectTable<SlideDef>::Get();
  m_slideDef = table ? table->Find(collider->GetGameMaterial(SurfaceFlags::kWalk)) : nullptr;
}

void MovementController::FollowPlatform(Vector3& position, Quaternion& rotation) {
  Collider* c = m_groundCollider;
  if (!c) {
    m_platformDisplacement = Vector3();
    return;
  }
  // Only the collider's motion counts here. If it turns 90 degrees about its origin, a point at
  // (2, 0, 0) moves to (0, 2, 0), a displacement of (-2, 2, 0).
  m_platformDisplacement = LocalToWorld(c->m_position, c->m_rotation, m_platformLocal) - m_lastOwnerPosition;
  const CharacterStateInfo* state = CurrentState();
  // In the air, a platform motion of (1, 0, 0.5) carries him by (0.9, 0, 0), so a lift does not
  // raise someone jumping on it.
  if (state && (state->flags & kStateAirborne)) {
    position.x += m_platformDisplacement.x * kAirborneCarry;
    position.y += m_platformDisplacement.y * kAirborneCarry;
  } else {
    position = position + m_platformDisplacement;
  }
  if (m_followPlatformYaw) {
    const Quaternion t = Quaternion::Multiply(c->m_rotation, m_yawOffset);
    const Quaternion change = Quaternion::Multiply(t, m_lastOwnerRotation.Conjugate());
    Quaternion yaw;
    // Only the yaw of the change is applied, so a tilting platform does not lean the character.
    if (YawPart(change, yaw)) rotation = Quaternion::Multiply(rotation, yaw);
    m_lastOwnerPosition = position;
    m_lastOwnerRotation = rotation;
    m_platformLocal = WorldToLocal(c->m_position, c->m_rotation, position);
    if (YawPart(Quaternion::Multiply(m_lastOwnerRotation, c->m_rotation.Conjugate()), yaw)) m_yawOffset = yaw;
  }
  // Anchored again after each carry, or the next call would apply the same displacement twice.
  m_lastOwnerPosition = position;
  m_lastOwnerRotation = rotation;
  m_platformLocal = WorldToLocal(c->m_position, c->m_rotation, position);
}
