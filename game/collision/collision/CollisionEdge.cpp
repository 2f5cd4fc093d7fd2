// Edge classes, the grabbable-edge test, contacts and the per-edge contact test.
#include "game/collision/collision/CollisionEdge.h"

#include <cmath>

#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/SurfaceFlags.h"

// Both end pointers must be set. Run it again whenever an end is changed, since the contact test
// relies on a unit direction and a matching length. From (0, 0, 0) to (3, 4, 0) the length is 5
// and the direction (0.6, 0.8, 0).
void CollisionEdge::RecomputeDirection() {
  m_direction = *m_end - *m_start;
  m_length = m_direction.Length();
  if (m_length > 0.0f) m_direction = m_direction * (1.0f / m_length);
}

// The order of the tests is the priority: a top with both NoClimb and Walk gets the NoClimb class.
// The side's flags matter only for NoGrab.
uint32_t EdgeClass(uint32_t topFlags, uint32_t sideFlags) {
  if ((topFlags | sideFlags) & SurfaceFlags::kNoGrab) return CollisionEdge::kNoEdge;
  if (topFlags & SurfaceFlags::kNoClimb) return SurfaceFlags::kNoClimb;
  if (topFlags & SurfaceFlags::kWalk) return SurfaceFlags::kLedge;
  if (topFlags & SurfaceFlags::kWalkOnlyMC) return SurfaceFlags::kWalkOnlyMC;
  return CollisionEdge::kNoEdge;
}

bool IsGrabbableEdge(const Vector3& a, const Vector3& b, const CollisionTriangle& top, const CollisionTriangle& side) {
  if ((top.m_flags | side.m_flags) & SurfaceFlags::kNoGrab) return false;
  if (!(top.m_flags & (SurfaceFlags::kWalk | SurfaceFlags::kNoClimb | SurfaceFlags::kWalkOnlyMC))) return false;
  // Squared form of the 0.5 minimum length.
  if ((b - a).LengthSquared() < 0.25f) return false;
  const Vector3* p = top.m_p0;
  // Leaves p at the top's corner that is off the edge. For corners (a, b, c) it steps from a to b
  // to c; for (a, c, b) it stops at c. Corners are compared by value, so a and b must match the
  // face's corners.
  if (*p == a || *p == b) p = top.m_p1;
  if (*p == a || *p == b) p = top.m_p2;
  // The edge is convex when the rest of the top lies behind the side's plane. With a side facing
  // +x, the top must extend towards -x; a corner in the plane itself gives 0 and is refused.
  if ((*p - a).Dot(*side.m_normal) >= 0.0f) return false;
  // For unit normals the dot is the cosine of their angle, and 0.5 is the cosine of 60 degrees.
  // The absolute value covers 120 degrees as well, and both limits pass.
  return std::fabs(top.m_normal->Dot(*side.m_normal)) <= 0.5f;
}

namespace {

// The face's corner farthest from the edge line: the corner off the edge, also after merges
// have moved the edge's ends beyond the face.
const Vector3& ThirdVertex(const CollisionTriangle& t, const Vector3& start, const Vector3& direction) {
  // Squared distance from the line by Pythagoras, which needs a unit direction: for v = (3, 4, 0)
  // and a direction along x it is 25 - 9 = 16. Starting at -1 lets a corner on the line be taken,
  // and on a tie the earlier corner stays.
  const Vector3* corners[3] = {t.m_p0, t.m_p1, t.m_p2};
  const Vector3* best = corners[0];
  float bestDistance = -1.0f;
  for (const Vector3* c : corners) {
    const Vector3 v = *c - start;
    const float along = v.Dot(direction);
    const float d = v.LengthSquared() - along * along;
    if (d > bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return *best;
}

}  // namespace

// Copying the views also copies pointers into the other contact, so Repoint has to come after
// them; otherwise this contact would read the other's vertices, even after its end. The copy
// constructor comes through here too, so a new field must be added to this list.
CollisionContact& CollisionContact::operator=(const CollisionContact& other) {
  if (this == &other) return *this;
  m_start = other.m_start;
  m_end = other.m_end;
  m_topThird = other.m_topThird;
  m_sideThird = other.m_sideThird;
  m_topNormal = other.m_topNormal;
  m_sideNormal = other.m_sideNormal;
  m_edgeView = other.m_edgeView;
  m_topView = other.m_topView;
  m_sideView = other.m_sideView;
  m_collider = other.m_collider;
  m_sourceEdge = other.m_sourceEdge;
  m_nearestPoint = other.m_nearestPoint;
  m_distanceSquared = other.m_distanceSquared;
  Repoint();
  return *this;
}

// Sets only the pointers inside the views. The top runs start to end and the side end to start, so
// the two faces pass along their shared edge in opposite directions.
void CollisionContact::Repoint() {
  m_edgeView.m_start = &m_start;
  m_edgeView.m_end = &m_end;
  m_edgeView.m_top = &m_topView;
  m_edgeView.m_side = &m_sideView;
  m_topView.m_p0 = &m_start;
  m_topView.m_p1 = &m_end;
  m_topView.m_p2 = &m_topThird;
  m_topView.m_normal = &m_topNormal;
  m_sideView.m_p0 = &m_end;
  m_sideView.m_p1 = &m_start;
  m_sideView.m_p2 = &m_sideThird;
  m_sideView.m_normal = &m_sideNormal;
}

// The edge must have both faces. The nearest point and distance are not set here; TestContactEdge
// adds them after this call.
void CollisionContact::Fill(const Collider& collider, const CollisionEdge& edge) {
  const Vector3& pos = collider.m_position;
  const Quaternion& rot = collider.m_rotation;
  m_start = LocalToWorld(pos, rot, *edge.m_start);
  m_end = LocalToWorld(pos, rot, *edge.m_end);
  m_topThird = LocalToWorld(pos, rot, ThirdVertex(*edge.m_top, *edge.m_start, edge.m_direction));
  m_sideThird = LocalToWorld(pos, rot, ThirdVertex(*edge.m_side, *edge.m_start, edge.m_direction));
  m_topNormal = LocalToWorldDir(rot, *edge.m_top->m_normal);
  m_sideNormal = LocalToWorldDir(rot, *edge.m_side->m_normal);
  m_edgeView = CollisionEdge();
  m_edgeView.m_direction = LocalToWorldDir(rot, edge.m_direction);
  // A rigid transform keeps lengths, so this one is copied as it is.
  m_edgeView.m_length = edge.m_length;
  m_edgeView.m_class = 0;
  // The links still lead to the collider's own edges, whose vertices are in its frame, while the
  // view's own vertices are in the world.
  m_edgeView.m_previous = edge.m_previous;
  m_edgeView.m_next = edge.m_next;
  m_edgeView.m_dotWithNext = 0.0f;
  m_topView = CollisionTriangle();
  m_topView.m_flags = edge.m_top->m_flags;
  m_sideView = CollisionTriangle();
  m_sideView.m_flags = edge.m_side->m_flags;
  m_collider = const_cast<Collider*>(&collider);
  m_sourceEdge = &edge;
  Repoint();
}

bool TestContactEdge(const Collider& collider, const CollisionEdge& edge, const CollisionQuery& query,
                     const Vector3& p, const Vector3& a, const Vector3& b, bool meshRules, float& best,
                     CollisionContact& contact) {
  const float dA = edge.m_top->m_normal->Dot(a);
  const float dB = edge.m_side->m_normal->Dot(b);
  const float slack = meshRules ? 0.0001f : 0.0f;
  // For a lower limit of 0.7 a mesh edge passes at 0.69995, while a box edge does not.
  if (dA + slack < query.m_minA || dA - slack > query.m_maxA) return false;
  if (dB + slack < query.m_minB || dB - slack > query.m_maxB) return false;
  // Distance along the edge from its start to the foot of the perpendicular from p; this is why
  // the direction must have unit length.
  const float w = edge.m_direction.Dot(p - *edge.m_start);
  Vector3 nearest;
  if (w < 0.0f) {
    nearest = *edge.m_start;
  } else if (w <= edge.m_length) {
    nearest = *edge.m_start + edge.m_direction * w;
  } else {
    nearest = *edge.m_end;
  }
  const float m = query.m_margin;
  // With a length of 4 and a margin of 0.5, a mesh edge accepts w from 0.5 to 3.5 and a box edge
  // from 0.5 to 4.
  if (meshRules) {
    if (w - m < 0.0f || w + m > edge.m_length) return false;
  } else if (m > w || w > edge.m_length) {
    return false;
  }
  const float d2 = (nearest - p).LengthSquared();
  if (d2 > query.m_radius * query.m_radius) return false;
  // best carries over from edge to edge, so the edge facing the side axis most wins and a tie
  // keeps the earlier one. The contact is written only after this last test, so a refused edge
  // leaves it as it was.
  if (!(dB > best)) return false;
  contact.Fill(collider, edge);
  contact.m_nearestPoint = LocalToWorld(collider.m_position, collider.m_rotation, nearest);
  contact.m_distanceSquared = d2;
  best = dB;
  return true;
}
