// Blocked moves: a move that would leave the ground or put the body into a wall is turned into
// a nearby legal one (a slide along the ground triangle's edge, a turned move, a sidestep, a free
// spot round the character, or a push out of the walls it touches).
#include <cmath>

#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementBlocked.h"
#include "game/collision/movement/MovementController.h"

namespace {

// Looks for a legal position near a move that failed, by trying candidates in a fixed order and
// taking the first that passes. SlideAlongGround asks ProbeCandidate whether there is a surface
// under a candidate, while SidestepObstacle and FindFreeSpot ask TestOverlap whether the body
// fits. ResolveBodyOverlap goes back to the start of the move and, if the body overlaps there too,
// has PushOutOfContacts walk it away from the contacts. That walk depends on m_result and m_test
// still holding the last overlap test, which GetContactPushDirection reads.
constexpr float kTurnStep = 0.2617994f;
constexpr float kTurnLimit = 1.5707964f;
constexpr float kHalfPi = 1.5707964f;
// This is 2 / pi, so that angles from 0 to 90 degrees map to 1 down to 0.
constexpr float kScaleOfAngle = 0.63661975f;
constexpr float kMinStepScale = 0.5f;
// The fourth angle, 60 degrees: a sidestep turned past it counts as a slide.
constexpr int32_t kFarTurnIndex = 3;
constexpr float kPushStep = 0.1f;
constexpr int32_t kPushTries = 30;
// For tests whose contacts are read afterwards: GetContactPushDirection skips candidates that have
// no triangle detail.
constexpr uint32_t kDetailFlags = CollisionQuery::kStopAtFirst | CollisionQuery::kReportDetail;

Vector3 ClosestOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
  const Vector3 ab = b - a;
  const float l2 = ab.LengthSquared();
  // A segment of no length would divide by zero below; either end is the answer.
  if (l2 == 0.0f) return a;
  float t = ab.Dot(p - a) / l2;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return a + ab * t;
}

// Shortens a move the more it is turned: 15 degrees gives 0.83, 30 gives 0.67, and from 45 degrees
// on the floor of 0.5 holds.
float StepScaleOf(float angle) {
  const float s = (kHalfPi - angle) * kScaleOfAngle;
  return s < kMinStepScale ? kMinStepScale : s;
}

}  // namespace

void ClosestPointOnTriangle(Vector3& out, const CollisionTriangle& triangle, const Vector3& point) {
  const Vector3& a = *triangle.m_p0;
  const Vector3& b = *triangle.m_p1;
  const Vector3& c = *triangle.m_p2;
  Vector3 n = triangle.m_normal ? *triangle.m_normal : (b - a).Cross(c - a);
  const float n2 = n.LengthSquared();
  if (n2 > 0.0f) {
    // Dividing by the squared length lets the normal have any length, which the cross product
    // needs.
    const Vector3 projected = point - n * (n.Dot(point - a) / n2);
    // Barycentric test of the projection.
    const Vector3 v0 = b - a, v1 = c - a, v2 = projected - a;
    const float d00 = v0.Dot(v0), d01 = v0.Dot(v1), d11 = v1.Dot(v1), d20 = v2.Dot(v0), d21 = v2.Dot(v1);
    const float denom = d00 * d11 - d01 * d01;
    // Zero means the edges are parallel or one has no length; such triangles fall through to the
    // edge search.
    if (denom != 0.0f) {
      const float v = (d11 * d20 - d01 * d21) / denom;
      const float w = (d00 * d21 - d01 * d20) / denom;
      // With corners (0,0,0), (2,0,0), (0,2,0) and the point (0.5, 0.5, 3), v and w are both 0.25,
      // so the projection (0.5, 0.5, 0) is inside.
      if (v >= 0.0f && w >= 0.0f && v + w <= 1.0f) {
        out = projected;
        return;
      }
    }
  }
  triangle.ClosestPointOnEdges(point, out);
}

void ClosestPointOnColliderTriangle(Vector3& out, const CollisionCandidate& candidate, const Vector3& point) {
  const Collider& c = *candidate.collider;
  const Vector3 local = WorldToLocal(c.m_position, c.m_rotation, point);
  Vector3 nearest;
  ClosestPointOnTriangle(nearest, *candidate.detail, local);
  out = LocalToWorld(c.m_position, c.m_rotation, nearest);
}

bool MovementController::ProbeCandidate(Vector3& candidate, Vector3& groundPoint) {
  // Wall walking tests its candidates on SpiderWalk surfaces, which move them onto the wall.
  if (m_mode == kModeWallWalk) {
    Quaternion unused;
    // The probe may move the candidate onto the wall, so the moved point doubles as the ground
    // point. Callers therefore store the candidate back after a success.
    if (ProbeSpiderSurface(candidate, unused) != kFree) return false;
    groundPoint = candidate;
    return true;
  }
  return ProbeGround(candidate, groundPoint, true);
}

// First tries to move along the edge of the last ground triangle that lies nearest the target,
// then turns the move about the axis in growing 15 degree steps. The axis must be a unit vector.
// The target is written only on success; on kStuck it keeps the caller's value.
int32_t MovementController::SlideAlongGround(const Vector3& start, Vector3& target, const Vector3& axis,
                                             Vector3& groundPoint, bool scaled, bool useTriangle) {
  const Vector3 m = target - start;
  float preference = 0.0f;
  if (useTriangle && HasGroundTriangle()) {
    const Vector3* corners[3] = {&m_groundTriangle.m_p0, &m_groundTriangle.m_p1, &m_groundTriangle.m_p2};
    float distances[3];
    for (int i = 0; i < 3; ++i)
      distances[i] = (ClosestOnSegment(*corners[i], *corners[(i + 1) % 3], target) - target).LengthSquared();
    int best = 0;
    for (int i = 1; i < 3; ++i)
      if (distances[i] < distances[best]) best = i;
    bool tie = false;
    // Two edges equally near means the target is closest to a shared corner, so neither edge
    // direction can be preferred.
    for (int i = 0; i < 3; ++i)
      if (i != best && distances[i] == distances[best]) tie = true;
    const float length = m.Length();
    if (!tie && length != 0.0f) {
      Vector3 d = *corners[(best + 1) % 3] - *corners[best];
      d.Normalize();
      float c = d.Dot(m) / length;
      // c is the cosine between move and edge. For a move of length 2 at cosine 0.5, scaled goes 1
      // unit along the edge, unscaled the full 2; the sign picks the direction along it.
      if (!scaled) c = c >= 0.0f ? 1.0f : -1.0f;
      Vector3 candidate = start + d * (length * c);
      if (ProbeCandidate(candidate, groundPoint)) {
        target = candidate;
        return kFree;
      }
      // The sign of a failed edge attempt limits the turns below to one side; a preference of 0
      // tries both.
      preference = c;
    }
  }
  m_stepScale = 1.0f;
  for (float a = kTurnStep; a < kTurnLimit; a += kTurnStep) {
    if (scaled) m_stepScale = StepScaleOf(a);
    for (int side = 0; side < 2; ++side) {
      const float sign = side == 0 ? -1.0f : 1.0f;
      if (side == 0 && preference < 0.0f) continue;
      if (side == 1 && preference > 0.0f) continue;
      // A rotation quaternion takes the sine and cosine of half the angle.
      const float h = sign * a * 0.5f;
      const Vector3 s = axis * std::sin(h);
      const Vector3 turned = LocalToWorldDir(Quaternion(s.x, s.y, s.z, std::cos(h)), m);
      Vector3 candidate = start + turned * m_stepScale;
      if (ProbeCandidate(candidate, groundPoint)) {
        target = candidate;
        return kFree;
      }
    }
  }
  return kStuck;
}

// Turns the move in the horizontal plane until the body fits, the smallest angles first. It tests
// the body alone and does not look for ground under the new position.
int32_t MovementController::SidestepObstacle(const Vector3& start, Vector3& target, int32_t ignored,
                                             bool& turnedFar, bool scaled) {
  (void)ignored;
  const Vector3 m = target - start;
  if (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) return kStuck;
  m_stepScale = 1.0f;
  bool remembered = false;
  Vector3 backup;
  int32_t index = 0;
  for (float a = kTurnStep; a < kTurnLimit; a += kTurnStep, ++index) {
    if (scaled) m_stepScale = StepScaleOf(a);
    const float c = std::cos(a), s = std::sin(a);
    for (int side = 0; side < 2; ++side) {
      const float sn = side == 0 ? s : -s;
      const Vector3 turned(m.x * c - m.y * sn, m.x * sn + m.y * c, 0.0f);
      Vector3 candidate = start + turned * m_stepScale;
      // The turned move has no vertical part, so the height the caller asked for is put back.
      candidate.z = target.z;
      if (TestOverlap(candidate, CollisionQuery::kStopAtFirst)) continue;
      // A turn that still makes headway along the original move is taken at once; the first free
      // one that does not is kept as a fallback.
      if (turned.x * m.x + turned.y * m.y > 0.0f) {
        target = candidate;
        return kFree;
      }
      if (!remembered) {
        remembered = true;
        backup = candidate;
      }
    }
    // Reached when neither side worked at 60 degrees. The flag is never cleared here, so the
    // caller must start it as false.
    if (index == kFarTurnIndex) turnedFar = true;
  }
  if (remembered) {
    target = backup;
    return kFree;
  }
  return kStuck;
}

// Tries forward, back and the two sides at 0.5, 1, 1.5 and 2 units, so a nearer spot wins over a
// farther one. The position is unchanged on kStuck.
int32_t MovementController::FindFreeSpot(Vector3& position, const Quaternion& rotation) {
  MotionState facing;
  facing.SetFacing(&rotation);
  const Vector3 directions[4] = {facing.m_axis[0], -facing.m_axis[0], -facing.m_axis[1], facing.m_axis[1]};
  for (float distance = 0.5f; distance <= 2.0f; distance += 0.5f) {
    for (const Vector3& d : directions) {
      const Vector3 candidate = position + d * distance;
      if (!TestOverlap(candidate, CollisionQuery::kStopAtFirst)) {
        position = candidate;
        return kFree;
      }
    }
  }
  return kStuck;
}

// Averages, over the contacts of the latest overlap test, a horizontal unit direction leading away
// from them. It gives zero when there are no usable contacts or when they cancel out, as between
// two facing walls.
void MovementController::GetContactPushDirection(Vector3& out) {
  out = Vector3();
  if (!m_result || !m_test) return;
  Vector3 sum;
  for (const CollisionCandidate& c : m_result->m_candidates) {
    if (!c.collider || !c.detail) continue;
    if (c.collider->m_type != Collider::kTypeBox && c.collider->m_type != Collider::kTypeMesh) continue;
    Vector3 p;
    ClosestPointOnColliderTriangle(p, c, m_test->m_position);
    const Vector3 u = FastNormalize(m_test->m_position - p);
    Vector3 n = c.detail->m_normal ? LocalToWorldDir(c.collider->m_rotation, *c.detail->m_normal) : Vector3();
    // Turned towards the test box, so the winding of the triangle does not matter.
    if (n.Dot(u) < 0.0f) n = -n;
    sum = sum + (n + u) * 0.5f;
  }
  // The push stays level; height is left to the ground probe.
  sum.z = 0.0f;
  if (sum.x == 0.0f && sum.y == 0.0f) return;
  sum.Normalize();
  out = sum;
}

// Moves in steps of 0.1 for up to 30 tries and returns 1 or 0, not kFree or kStuck. The position
// and m_groundPoint change only when a candidate has both ground and room.
int32_t MovementController::PushOutOfContacts(const Vector3& start, Vector3& position, const Quaternion& rotation) {
  Vector3 d;
  GetContactPushDirection(d);
  d = d * kPushStep;
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return 0;
  Vector3 candidate = position;
  for (int32_t i = 0; i < kPushTries; ++i) {
    candidate = candidate + d;
    Vector3 ground;
    // A step without ground may be replaced by a slide from the start. If that fails too, the walk
    // continues in the same direction from where it is.
    if (!ProbeGround(candidate, ground, true) &&
        SlideAlongGround(start, candidate, Gravity(), ground, true, true) != kFree)
      continue;
    if (!TestOverlapAt(candidate, rotation, kDetailFlags)) {
      position = candidate;
      m_groundPoint = ground;
      return 1;
    }
    // The failed test has just refilled m_result, so the direction now follows the walls touched
    // at the new place.
    GetContactPushDirection(d);
    d = d * kPushStep;
  }
  return 0;
}

int32_t MovementController::ResolveBodyOverlap(Vector3& position, const Vector3& start) {
  // The attempted move is given up first, so the position equals the start even when kStuck is
  // returned.
  position = start;
  const Quaternion rotation = m_body ? m_body->m_rotation : Quaternion();
  if (!TestOverlapAt(start, rotation, kDetailFlags)) return kFree;
  return PushOutOfContacts(start, position, rotation) == 1 ? kFree : kStuck;
}
