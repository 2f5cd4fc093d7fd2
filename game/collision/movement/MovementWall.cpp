// SpiderWalk walls: the wall probe ahead of the hands, attaching to a wall, walking on it with
// the feet against it, the hold test of a jump, and leaving it for the ground below.
#include <cmath>

#include "game/application/MathHelpers.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterShadows.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"

namespace {

// Moves a character on SpiderWalk surfaces, from catching a wall to stepping off it.
// TryAttachToWall uses ProbeWall to find the wall ahead of the grab dummy, turns the owner to it
// and enters wall walk mode. From then on UpdateWallWalk integrates each step, pulls the result
// onto the surface with ProbeSpiderSurface, and ends in ground mode once the feet meet walkable
// ground. TestWallHold searches a planned motion for a place to hold and scales the motion to it.
// The grab point stored by a wall step is what a later airborne attach is measured against.
constexpr float kWallRayLength = 3.0f;
// Reaches are kept squared to match LengthSquared: 1.44 is 1.2 units, 9 is 3 units and 25 is 5
// units.
constexpr float kWallReachSquared = 1.44f;
constexpr float kSurfaceRayLength = 4.0f;
constexpr float kSurfaceReachSquared = 9.0f;
constexpr float kReattachSquared = 25.0f;
constexpr float kHoldTriesPerUnit = 1.4285715f;
constexpr float kHoldStep = 0.7f;
constexpr float kHoldMinRemaining = 4.0f;
constexpr float kHoldEdgeRadius = 2.0f;
constexpr float kFeetOffset = 0.15f;
constexpr float kOnGroundSquared = 0.0001f;
constexpr int32_t kLabelAttachAir = 16;
constexpr int32_t kLabelAttachGround = 17;
constexpr int32_t kLabelLeaveWall = 18;
constexpr int32_t kEventWallBlocked = 5;

}  // namespace

namespace {

// A SpiderWalk ray along the facing from one unit behind the point.
void AimAlongFacing(CollisionQuery& query, const Vector3& point, const Vector3& forward, float length) {
  // Starting one unit back lets a point that touches the wall, or is slightly inside it, still
  // meet the surface from the front. A length of 3 therefore reaches 2 units past the point.
  query.m_centre = point - forward;
  query.m_direction = forward;
  query.m_length = length;
  query.m_surfaceMask = SurfaceFlags::kSpiderWalk;
}

}  // namespace

bool MovementController::ProbeWall(const Vector3* offset, Vector3* hit, CollisionHitDetail* detail) {
  if (!m_query || !m_world || !m_motion) return false;
  Vector3 s = DummyPoint(kGrabDummyGroup);
  if (offset) s = s + *offset;
  const Vector3 forward = m_motion->m_axis[0];
  Prepare(m_wallCache);
  AimAlongFacing(*m_query, s, forward, kWallRayLength);
  if (!m_world->RayCast(*m_query, *m_result)) return false;
  // Measured from the probe point, not from the ray's start, so the unit behind it does not count.
  if ((m_result->m_hitPoint - s).LengthSquared() > kWallReachSquared) return false;
  if (!m_result->m_hitDetail.m_collider || !m_result->m_hitDetail.m_triangle) return false;
  // Both outputs are optional and are written only on success.
  if (hit) *hit = m_result->m_hitPoint;
  if (detail) *detail = m_result->m_hitDetail;
  return true;
}

// On kStuck the point and rotation are left as they came, so the caller can go on with its own
// values. On a hit the point moves onto the surface, the rotation faces against its normal, and
// the surface's collider becomes the ground collider.
int32_t MovementController::ProbeSpiderSurface(Vector3& point, Quaternion& rotation) {
  if (!m_query || !m_world || !m_motion) return kStuck;
  const Vector3 forward = m_motion->m_axis[0];
  Prepare(m_wallCache);
  AimAlongFacing(*m_query, point, forward, kSurfaceRayLength);
  if (!m_world->RayCast(*m_query, *m_result)) return kStuck;
  if ((m_result->m_hitPoint - point).LengthSquared() > kSurfaceReachSquared) return kStuck;
  point = m_result->m_hitPoint;
  DirectionToRotation(rotation, nullptr, nullptr, -m_result->m_hitDetail.m_normal, -Gravity());
  SetGroundCollider(m_result->m_hitDetail.m_collider);
  return kFree;
}

bool MovementController::TryAttachToWall(const Vector3* offset) {
  if (!m_owner || !m_motion) return false;
  // The old value is read before arming, so a call that finds m_wallArmed at 0 can only arm;
  // attaching takes a later call. Arming happens even when no wall is found.
  const bool armed = m_wallArmed != 0;
  m_wallArmed = 1;
  Vector3 h;
  CollisionHitDetail t;
  if (!ProbeWall(offset, &h, &t)) return false;
  const CharacterStateInfo* s = CurrentState();
  const bool airborne = s && (s->flags & kStateAirborne);
  if (airborne) {
    // An airborne hero does not catch the wall again at the height it last left it.
    const float along = (m_lastGrabPoint - h).Dot(Gravity());
    // With a unit gravity, a height difference of 4 gives 16 and is refused, while 6 gives 36 and
    // passes. Sideways distance does not count.
    if (along * along < kReattachSquared) return false;
  }
  if (!armed) return false;
  SetGroundCollider(t.m_collider);
  m_probeDummy = m_owner->GetModelInstance().GetDummy(kGrabDummyGroup, 0);
  MoveProbePointTo(h);
  Quaternion facing;
  DirectionToRotation(facing, nullptr, nullptr, -t.m_normal, Vector3(0.0f, 0.0f, 1.0f));
  m_owner->SetRotation(facing);
  EnterCatchState(airborne ? kLabelAttachAir : kLabelAttachGround, airborne);
  SetMode(kModeWallWalk);
  return true;
}

// Tries points from the far end of the search vector back towards its start, so the farthest hold
// wins. True means the motion scale has been set for the hold found.
bool MovementController::TestWallHold() {
  if (!m_owner || !m_motion) return false;
  Vector3 g;
  const Vector3 v = BeginHoldSearch(g);
  const float l = v.Length();
  if (l < kMinDummyDistance) return false;
  const Vector3 u = v * (1.0f / l);
  Vector3 c = g + v;
  Vector3 back = GetProbePoint();
  const int32_t tries = static_cast<int32_t>(l * kHoldTriesPerUnit);
  float remaining = l;
  bool found = false;
  float distance = 0.0f;
  // Here remaining is the distance of c from g. With l = 10 the try count is 14, but the limit of
  // 4 ends the search after 9 points, the last at 4.4. A vector shorter than 4 gets no try.
  for (int32_t i = 0; i < tries && remaining >= kHoldMinRemaining; ++i) {
    if (SpiderHoldAt(c, g, distance)) {
      found = true;
      break;
    }
    CollisionContact edge;
    if (FindEdge(kHoldEdgeRadius, m_motion->m_axis[0], 0.0f, kGrabDummyGroup, &edge)) {
      found = true;
      distance = (edge.m_nearestPoint - g).Length();
      // When the search runs mostly sideways, the probe point takes the edge's height.
      if (std::fabs(u.z) < std::fabs(u.x) && std::fabs(u.z) < std::fabs(u.y)) back.z = edge.m_nearestPoint.z;
      break;
    }
    c = c - u * kHoldStep;
    remaining -= kHoldStep;
  }
  // The probe point is put back whether or not a hold was found.
  MoveProbePointTo(back);
  if (!found) return false;
  m_motion->m_keepVertical = 0;
  // An edge 7 units from g on a vector of 10 gives a scale of 0.7.
  m_motion->m_motionScale = distance / l;
  return true;
}

// Needs m_owner and m_motion to be set; unlike the probes, it does not check them.
void MovementController::UpdateWallWalk(int32_t dtMs) {
  Vector3 pos = GetProbePoint();
  Quaternion R = OwnerRotation();
  const Quaternion startRotation = R;
  const CharacterStateInfo* s = CurrentState();
  m_stepScale = 1.0f;
  FollowPlatform(pos, R);
  // Taken after FollowPlatform, so a blocked step returns to the place that call left.
  Vector3 start = pos;
  m_owner->UpdateRootMotion(dtMs);
  m_motion->Integrate(m_owner, pos, R, dtMs);
  m_grounded = 1;
  int32_t block = kFree;

  // Without a current state the character counts as being on the wall. An airborne state skips the
  // surface probe and keeps its velocity.
  if (!s || !(s->flags & kStateAirborne)) {
    m_motion->m_worldVelocity = Vector3();
    if (ProbeSpiderSurface(pos, R) == kFree) {
      CaptureGroundTriangle();
    } else {
      if (m_groundTriangle.m_view.m_flags != SurfaceFlags::kSpiderWalk) m_groundTriangle.Clear();
      Vector3 point;
      if (SlideAlongGround(start, pos, m_motion->m_axis[0], point, true, true) == kFree) {
        pos = point;
        if (m_result->m_hitDetail.m_collider) CaptureGroundTriangle();
        m_owner->SendStateEvent(kEventWallBlocked);
      } else {
        block = kStuck;
      }
    }
  }

  // Walkable ground under the feet; SpiderWalk surfaces are not ground.
  const Vector3 feet = DummyPoint(kPositionDummyGroup);
  if (!ProbeGround(feet - m_motion->m_axis[0] * kFeetOffset, m_groundPoint, true, ~SurfaceFlags::kSpiderWalk))
    m_grounded = 0;
  if (m_grounded) {
    PlaceShadows(m_groundPoint, feet, true);
    // The normal comes from the shared result, so a query added between the ground probe and this
    // line would change it.
    if (m_shadows) m_shadows->SetGroundNormal(m_result->m_hitDetail.m_normal);
  } else {
    ShowShadows(false);
  }
  // Feet at or below the ground point, or less than 0.01 units from it, end the wall walk.
  if (m_grounded && (UpOffset().Dot(feet - m_groundPoint) <= 0.0f ||
                     (feet - m_groundPoint).LengthSquared() < kOnGroundSquared)) {
    m_motion->m_worldVelocity = Vector3();
    SetMode(kModeGround);
    m_probeDummy = nullptr;
    MoveProbePointTo(m_groundPoint);
    m_owner->SetStateByLabel(kLabelLeaveWall, Character::kStateLabelTable);
    // Repeated after the state change, so that the probe point ends on the ground whatever the new
    // state did to it.
    MoveProbePointTo(m_groundPoint);
    return;
  }

  if (GrabEdge(m_motion->m_axis[0], 1.0f)) return;

  if (block == kStuck) {
    pos = start;
    R = startRotation;
    // Set back to kFree so that the body collider is still placed below, at the restored position.
    block = kFree;
    m_owner->SendStateEvent(kEventWallBlocked);
  }
  // Stored before pos and R are applied to the model.
  m_lastGrabPoint = m_owner->GetModelInstance().GetDummyWorldPosition(kGrabDummyGroup, 0);
  MoveProbePointTo(pos);
  m_owner->SetRotation(R);
  if (block == kFree) {
    m_bodyPosition = pos;
    // The rotation is read back from the owner after SetRotation, so body and owner agree.
    PlaceCollider(m_body.get(), pos, OwnerRotation(), -1, nullptr);
  }
}
