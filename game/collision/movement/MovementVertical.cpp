// Vertical moves: ceilings stop or slow a rise, a fall never passes a floor between two steps,
// and the character is set exactly onto the ground when asked.
#include <cmath>

#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"
#include "scene/StaticModel.h"

namespace {

// Settles the height part of a character's step and puts the character on the ground.
// ResolveVerticalMove overlaps the test box at the wanted place and either accepts the move, cuts
// the speed under a ceiling, rests on the known ground point, pushes out of the contacts or gives
// the height back. ClampFloor casts a ray over the height lost in a step. DropToGround and
// SnapToGround place the character from a ground probe. The world queries made here go through
// m_query and m_result, so each one overwrites the answer before it.
constexpr uint32_t kCeilingMask = SurfaceFlags::kWalk | SurfaceFlags::kNoGrab;
constexpr uint32_t kDetailFlags = CollisionQuery::kStopAtFirst | CollisionQuery::kReportDetail;
// Compared with the z of a unit normal: -0.7 is a surface facing down within about 45 degrees of
// vertical, -0.25 within about 75.
constexpr float kFlatCeiling = -0.7f;
constexpr float kSlopedCeiling = -0.25f;
constexpr float kFloorClearance = 0.1f;
constexpr float kSnapOffset = 0.15f;
constexpr float kSnapReachSquared = 0.04f;
constexpr float kNextEdgeDrop = -3.0f;

}  // namespace

int32_t MovementController::ResolveVerticalMove(Vector3& position, Vector3& start, const Quaternion& rotation,
                                                float& v) {
  if (!m_query || !m_world) return kFree;
  PlaceCollider(m_test.get(), position, rotation, -1, nullptr);
  Prepare(m_overlapCache);
  m_query->m_flags = kDetailFlags;
  m_query->m_surfaceMask = kCeilingMask;
  m_query->m_queryCollider = m_test.get();
  if (!m_world->OverlapCollider(*m_query, *m_result)) {
    start.z = position.z;
    Vector3 ground;
    // Ground is taken only when it lies on the UpOffset side of the position, so a sunken
    // character is raised and one above the ground is not pulled down.
    if (ProbeGround(position, ground, false) && UpOffset().Dot(ground - position) > 0.0f) position = ground;
    return kFree;
  }
  if (v > 0.0f) {
    Vector3 sum;
    for (const CollisionCandidate& c : m_result->m_candidates) {
      if (!c.collider || !c.detail || !c.detail->m_normal) continue;
      // Detail normals are local to their collider, so each is turned into world space before they
      // are added into one contact direction.
      sum = sum + LocalToWorldDir(c.collider->m_rotation, *c.detail->m_normal);
    }
    const float nz = FastNormalize(sum).z;
    if (nz < kFlatCeiling) {
      v = 0.0f;
      m_motion->m_verticalSpeed = 0.0f;
      // Only the height is given back; the sideways part of the move stays.
      position.z = start.z;
      return kFree;
    }
    if (nz < kSlopedCeiling) {
      // A sloped ceiling keeps part of the rise: with nz = -0.5 a speed of 4 becomes 2. The
      // overlap itself is still to be solved by the push below.
      v = -nz * v;
      m_motion->m_verticalSpeed = v;
    }
  } else if (v < 0.0f && m_grounded && m_groundTriangle.m_normal.Dot(UpOffset()) > 0.5f) {
    const bool near = (position - m_groundPoint).LengthSquared() < 1.0f;
    if (near || (position - m_groundPoint).Dot(Gravity()) >= 0.0f) {
      PlaceCollider(m_test.get(), m_groundPoint, rotation, -1, nullptr);
      // The query still holds the flags, mask and collider set above; only the box has moved, to
      // the ground point.
      if (!m_world->OverlapCollider(*m_query, *m_result)) {
        position = m_groundPoint;
        start.z = m_groundPoint.z;
        return kFree;
      }
    }
  }
  if (PushOutOfContacts(start, position, rotation) == 1) {
    start.z = position.z;
    return kFree;
  }
  position.z = start.z;
  return kStuck;
}

void MovementController::ClampFloor(Vector3& start, Vector3& position) {
  if (position.z < start.z && m_query && m_world) {
    Prepare(m_groundCache);
    m_query->m_centre = Vector3(position.x, position.y, start.z);
    m_query->m_direction = Gravity();
    m_query->m_length = start.z - position.z;
    // From z 5 to z 3 the ray is 2 long; a floor hit at 4 with an upright axis gives 4.1.
    if (m_world->RayCast(*m_query, *m_result)) position = m_result->m_hitPoint + m_motion->m_axis[2] * kFloorClearance;
  }
  start.z = position.z;
}

void MovementController::DropToGround() {
  const Vector3 p = GetProbePoint();
  const Quaternion rotation = OwnerRotation();
  // Cleared first, so that a collider left by an earlier probe is not taken for the ground.
  m_probeCollider = nullptr;
  if (!ProbeGround(p, m_groundPoint, false)) return;
  m_grounded = 1;
  CaptureGroundTriangle();
  if (m_probeCollider) SetGroundCollider(m_probeCollider);
  MoveProbePointTo(m_groundPoint);
  m_bodyPosition = m_groundPoint;
  PlaceCollider(m_body.get(), m_groundPoint, rotation, -1, nullptr);
}

void MovementController::SnapToGround() {
  if (!m_owner || !m_motion) return;
  bool held = false;
  if (m_mode == kModeWallWalk) {
    held = TestWallHold();
  } else if (m_mode == kModeHanging) {
    CollisionContact next;
    held = FindNextEdge(next, kNextEdgeDrop);
  }
  if (held) {
    m_settleCounter = 2;
    m_motion->m_keepVertical = 0;
    m_motion->m_motionScale = 1.0f;
    return;
  }
  Vector3 p;
  m_owner->GetCharacterPosition(p);
  if (DummyRecord* dummy = m_owner->GetModelInstance().GetDummy(kPositionDummyGroup, 0))
    p = p + Vector3(dummy->offsetFromRoot[0], dummy->offsetFromRoot[1], dummy->offsetFromRoot[2]);
  const Vector3 from = p - m_motion->m_axis[0] * kSnapOffset + m_motion->m_axis[2] * kSnapOffset;
  Vector3 ground;
  // The limit is squared: ground 0.2 units or more from p is left alone.
  if (!ProbeGround(from, ground, false) || (ground - p).LengthSquared() >= kSnapReachSquared) return;
  Vector3 position;
  m_owner->GetCharacterPosition(position);
  // The model moves by the difference, not to the ground itself: p at 10 over ground at 9.9 with
  // an upright axis rises by 0.05.
  m_owner->GetModelInstance().SetPosition(position + (ground + m_motion->m_axis[2] * kSnapOffset - p));
}
