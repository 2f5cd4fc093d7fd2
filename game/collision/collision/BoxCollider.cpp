// The box's geometry, bounds, ray, overlap, sphere, face-crossing and contact tests.
#include "game/collision/collision/BoxCollider.h"

#include <cmath>

#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/level/LevelNode.h"

namespace {

// Keeps a box as corners, triangles and ledge edges in its own local space and answers queries by
// bringing them into that space. Build allocates the arrays and links triangles and edges to the
// corners by pointer, so a later resize only has to rewrite the corners. The setters just mark
// dirty bits; Update must run before the tests, which read the cached radius, sphere centre and
// boxes. Ray, overlap and contact tests turn away distant queries by bounding sphere before they
// look at triangles or edges.
constexpr float kUnitCorners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                      {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                      {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};

// Local-space normals in face order, which must match the triangle table: triangle i lies on face
// i / 2.
const Vector3 kFaceNormals[6] = {Vector3(0, 0, -1), Vector3(0, -1, 0), Vector3(1, 0, 0),
                                 Vector3(0, 1, 0),  Vector3(-1, 0, 0), Vector3(0, 0, 1)};

// Corner indices of triangles 0-11 in winding order.
constexpr int kTriangleCorners[12][3] = {{0, 2, 1}, {0, 3, 2}, {0, 1, 4}, {1, 5, 4}, {1, 2, 5}, {2, 6, 5},
                                         {2, 3, 6}, {3, 7, 6}, {3, 0, 7}, {0, 4, 7}, {4, 5, 6}, {6, 7, 4}};

// Ledge edges: start corner, end corner, top triangle, side triangle.
constexpr int kEdges[8][4] = {{4, 5, 10, 3}, {5, 6, 10, 5}, {6, 7, 11, 7}, {7, 4, 11, 9},
                              {1, 0, 0, 2},  {2, 1, 0, 4},  {3, 2, 1, 6},  {0, 3, 1, 8}};

// Starting value for the squared-distance searches, so a candidate 1000 units away (squared
// 1000000) is never taken. The contact search starts from its negative.
constexpr float kNoBest = 999999.0f;

// The limit is on the squared length: a length of 1.0001 gives about 1.0002 and fails. NaN fails
// too, and the callers then skip their quick rejection and go on to the exact test.
bool UnitTurn(const Quaternion& q) { return std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-4f; }

// Room for rounding round a box near this point: the pre-tests below only turn away what the
// exact tests would turn away by a wide margin.
float Room(const Vector3& p) { return 1e-2f + 1e-4f * std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z))); }

// Whether the segment from o along d for t in [0, length] may meet the box grown by room.
bool SegmentMayMeetBox(const Vector3& o, const Vector3& d, float length, const Vector3& boxMin, const Vector3& boxMax,
                       float room) {
  // The range of t still inside every slab handled so far. Each axis can only narrow it.
  float enter = 0.0f, leave = length;
  const float from[3] = {o.x, o.y, o.z}, along[3] = {d.x, d.y, d.z};
  const float lo[3] = {boxMin.x - room, boxMin.y - room, boxMin.z - room};
  const float hi[3] = {boxMax.x + room, boxMax.y + room, boxMax.z + room};
  for (int i = 0; i < 3; ++i) {
    // Nearly parallel to this slab: dividing would blow up, and the start coordinate alone
    // decides.
    if (std::fabs(along[i]) < 1e-12f) {
      if (from[i] < lo[i] || from[i] > hi[i]) return false;
      continue;
    }
    // From -2 along +1 with limits -0.5 and 0.5, a is 1.5 and b is 2.5. A negative direction swaps
    // them, hence the min and max below.
    const float a = (lo[i] - from[i]) / along[i], b = (hi[i] - from[i]) / along[i];
    enter = std::max(enter, std::min(a, b));
    leave = std::min(leave, std::max(a, b));
  }
  // Written as a negation so that a NaN comparison keeps the segment for the exact test.
  return !(enter > leave + room);
}

}  // namespace

const Vector3& BoxCollider::FaceNormal(int32_t face) { return kFaceNormals[face >= 0 && face < 6 ? face : 0]; }

BoxCollider::BoxCollider(uint32_t shapeless, uint32_t surfaceFlags, const Vector3& position,
                         const Quaternion& rotation, const Vector3& size)
    : m_shapeless(shapeless) {
  m_type = kTypeBox;
  m_surfaceFlags = surfaceFlags;
  Collider::SetPosition(position);
  Collider::SetRotation(rotation);
  Collider::SetSize(size, false);
  // The base setter leaves the half extents alone, and Build needs them for the radius. They come
  // from m_size because the base may have refused the given size.
  m_halfExtents = m_size * 0.5f;
  Build();
}

BoxCollider::BoxCollider(uint32_t shapeless, uint32_t surfaceFlags) : m_shapeless(shapeless) {
  m_type = kTypeBox;
  m_surfaceFlags = surfaceFlags;
}

void BoxCollider::Build() {
  NoteAnyChange();
  if (m_shapeless) {
    m_dirty = kDirtyAll;
    Update();
    return;
  }
  // Allocated once and kept on a rebuild, so pointers to corners stay valid. The corners must
  // exist before Update, which fills them only when they are there.
  if (!m_corners) m_corners.reset(new Vector3[kCornerCount]);
  if (!m_triangles) m_triangles.reset(new CollisionTriangle[kTriangleCount]);
  // Must come before the flags are copied to the triangles and used for the edge class.
  if (m_surfaceFlags == 0) m_surfaceFlags = SurfaceFlags::kWalk;
  m_dirty = kDirtyAll;
  Update();
  for (int i = 0; i < kTriangleCount; ++i) {
    CollisionTriangle& t = m_triangles[i];
    t.m_stamp = 0;
    t.m_p0 = &m_corners[kTriangleCorners[i][0]];
    t.m_p1 = &m_corners[kTriangleCorners[i][1]];
    t.m_p2 = &m_corners[kTriangleCorners[i][2]];
    t.m_normal = &kFaceNormals[i / 2];
    t.m_flags = m_surfaceFlags;
  }
  // Both faces at an edge carry the box's own flags, so one class serves all eight edges.
  const uint32_t edgeClass = EdgeClass(m_surfaceFlags, m_surfaceFlags);
  if (edgeClass == CollisionEdge::kNoEdge) {
    // Edges from an earlier Build may stay allocated; this flag is what hides them from GetEdges
    // and CollectContact.
    m_hasEdges = 0;
    return;
  }
  m_hasEdges = 1;
  if (!m_edges) m_edges.reset(new CollisionEdge[kEdgeCount]);
  for (int i = 0; i < kEdgeCount; ++i) {
    CollisionEdge& e = m_edges[i];
    e.m_start = &m_corners[kEdges[i][0]];
    e.m_end = &m_corners[kEdges[i][1]];
    // Needs both end pointers set and the corners already computed by Update.
    e.RecomputeDirection();
    e.m_top = &m_triangles[kEdges[i][2]];
    e.m_side = &m_triangles[kEdges[i][3]];
    e.m_class = edgeClass;
  }
}

void BoxCollider::SetSize(const Vector3& size, bool allowZero) {
  Collider::SetSize(size, allowZero);
  m_halfExtents = m_size * 0.5f;
}

void BoxCollider::Update() {
  if (!m_dirty) return;
  if (!m_shapeless) {
    if ((m_dirty & kDirtySize) && m_corners) {
      for (int i = 0; i < kCornerCount; ++i) {
        // Size (2, 4, 6) puts corner 0 at (-1, -2, -3) and corner 6 at (1, 2, 3); the squared
        // radius is then 1 + 4 + 9 = 14.
        m_corners[i] = Vector3(kUnitCorners[i][0] * m_size.x, kUnitCorners[i][1] * m_size.y, kUnitCorners[i][2] * m_size.z);
      }
      // Corners 0 and 6 are opposite; a negative size component swaps them on that axis.
      SegmentBounds(m_corners[0], m_corners[6], m_localBoxMin, m_localBoxMax);
    }
    if (m_dirty & kDirtySize) {
      m_radiusSquared = m_halfExtents.LengthSquared();
      m_radius = std::sqrt(m_radiusSquared);
    }
    m_localSphereCentre = Vector3();
    // Runs for any dirty bit, since position, rotation and size all shape the world box.
    ComputeWorldBox();
  }
  m_dirty = 0;
}

void BoxCollider::CommitUpdate() {
  Update();
  m_dirty = 0;
}

bool BoxCollider::RayCast(CollisionQuery& query, Vector3& hit, CollisionHitDetail& detail, uint32_t) {
  if (m_shapeless || !m_triangles) return false;
  const Vector3& o = query.m_centre;
  const Vector3& d = query.m_direction;
  const float len = query.m_length;
  // Nearest point of the segment to the sphere centre, for a unit direction: a centre 5 ahead on a
  // ray of length 3 gives t = 3.
  const float t = std::fmin(std::fmax(d.Dot(m_worldSphereCentre - o), 0.0f), len);
  if ((o + d * t - m_worldSphereCentre).LengthSquared() > m_radiusSquared) return false;
  // One ray is moved into local space instead of twelve triangles into world space. A rotation
  // keeps lengths, so local distances rank the hits correctly.
  const Vector3 lo = WorldToLocal(m_position, m_rotation, o);
  const Vector3 ld = WorldToLocalDir(m_rotation, d);
  const Vector3 end = lo + ld * len;
  // A hit lies on the segment and on the box: a segment that passes the box by more than
  // rounding hits none of its triangles.
  if (len >= 0.0f && UnitTurn(m_rotation) && m_corners &&
      !SegmentMayMeetBox(lo, ld, len, m_localBoxMin, m_localBoxMax, Room(lo) + 1e-4f * std::fabs(len)))
    return false;
  float best = kNoBest;
  bool any = false;
  for (int i = 0; i < kTriangleCount; ++i) {
    Vector3 p;
    if (!m_triangles[i].IntersectRay(lo, ld, end, p)) continue;
    const float d2 = (p - lo).LengthSquared();
    // On a tie, such as a hit on the diagonal shared by a face's two triangles, the first one
    // stays.
    if (d2 >= best) continue;
    best = d2;
    detail.Fill(*this, m_triangles[i]);
    hit = LocalToWorld(m_position, m_rotation, p);
    any = true;
  }
  return any;
}

bool BoxCollider::Overlap(CollisionQuery* query, Collider* other, CollisionTriangle** out, uint32_t surfaceMask) {
  if (!other) return false;
  const float reach = m_radius + other->m_radius;
  // Spheres that just touch count as apart.
  if ((m_worldSphereCentre - other->m_worldSphereCentre).LengthSquared() >= reach * reach) return false;
  if (other->m_type == kTypeMesh) {
    m_stamp = CollisionWorld::NextStamp();
    // The mesh runs the test with the roles swapped, this box being its other collider.
    return other->Overlap(query, this, out, surfaceMask);
  }
  if (other->m_type != kTypeBox) return false;
  auto* box = static_cast<BoxCollider*>(other);
  if (m_shapeless || box->m_shapeless) return false;
  // World boxes that are up to date and apart by more than rounding hold boxes that are apart.
  if (m_dirty == 0 && box->m_dirty == 0 && m_corners && box->m_corners && UnitTurn(m_rotation) &&
      UnitTurn(box->m_rotation)) {
    const float room = std::max(Room(m_position), Room(box->m_position));
    const Vector3 r(room, room, room);
    if (!BoxesOverlap(m_worldBoxMin - r, m_worldBoxMax + r, box->m_worldBoxMin, box->m_worldBoxMax)) return false;
  }
  if (!OrientedBoxesOverlap(box->GetOrientedBox(), GetOrientedBox())) return false;
  // The reported triangle belongs to the other box, on the side that looks at this one. It may be
  // null even though the boxes overlap.
  if (out) *out = FacingTriangle(*box, *this);
  return true;
}

CollisionTriangle* BoxCollider::FacingTriangle(BoxCollider& a, const BoxCollider& b) {
  if (!a.m_triangles) return nullptr;
  const Vector3 d = WorldToLocal(a.m_position, a.m_rotation, b.m_position);
  CollisionTriangle* best = nullptr;
  float bestDistance = kNoBest;
  bool anyFacing = false;
  for (int i = 0; i < kTriangleCount; ++i) {
    CollisionTriangle& t = a.m_triangles[i];
    const Vector3& n = *t.m_normal;
    // Measured from a's centre, not from the face plane, so a position inside the box still has
    // facing sides.
    if (n.Dot(d) <= 0.0f) continue;
    anyFacing = true;
    // For a cube of side 2 and d = (3, 0.2, 0.1), the +X face gives height 2 and the plane point
    // (1, 0.2, 0.1), which lies inside the face.
    const float height = n.Dot(d - *t.m_p0);
    const Vector3 onPlane = d - n * height;
    if (!t.PlanePointInside(onPlane)) continue;
    const float d2 = height * height;
    if (d2 < bestDistance) {
      bestDistance = d2;
      best = &t;
    }
  }
  // No face looks at b when d is zero, as with coinciding centres; the result is then null.
  if (best || !anyFacing) return best;
  // Reached when b lies off an edge or corner, for example d = (3, 3, 3) on that cube, where every
  // projection misses its face.
  bestDistance = kNoBest;
  for (int i = 0; i < kTriangleCount; ++i) {
    CollisionTriangle& t = a.m_triangles[i];
    if (t.m_normal->Dot(d) <= 0.0f) continue;
    Vector3 q;
    t.ClosestPointOnEdges(d, q);
    const float d2 = (q - d).LengthSquared();
    if (d2 < bestDistance) {
      bestDistance = d2;
      best = &t;
    }
  }
  return best;
}

bool BoxCollider::ContainsSphere(const Vector3& point, float radiusSquared, uint32_t) {
  if (!m_triangles) return false;
  const Vector3 p = WorldToLocal(m_position, m_rotation, point);
  for (int i = 0; i < kTriangleCount; ++i) {
    const CollisionTriangle& t = m_triangles[i];
    Vector3 q;
    t.ClosestPointOnEdges(p, q);
    if ((q - p).LengthSquared() < radiusSquared) return true;
    // q lies in the triangle's plane, so the sign tells the side: a positive value puts the point
    // outside this face.
    if ((p - q).Dot(*t.m_normal) > 0.0f) return false;
  }
  // The point is behind the planes of all twelve triangles, so it is inside the box.
  return true;
}

bool BoxCollider::SegmentCrossesFace(int32_t face, const Vector3& from, const Vector3& to) {
  if (!m_triangles || face < 0 || face >= 6) return false;
  // A segment this short has no usable direction.
  if (std::fabs(from.x - to.x) <= kEpsilon && std::fabs(from.y - to.y) <= kEpsilon && std::fabs(from.z - to.z) <= kEpsilon)
    return false;
  const Vector3 a = WorldToLocal(m_position, m_rotation, from);
  const Vector3 b = WorldToLocal(m_position, m_rotation, to);
  for (int i = face * 2; i <= face * 2 + 1; ++i) {
    const CollisionTriangle& t = m_triangles[i];
    // Only a segment moving against the outward normal counts, that is, one entering through the
    // face; leaving or running parallel does not.
    if (t.m_normal->Dot(b - a) >= 0.0f) continue;
    Vector3 p;
    if (t.IntersectSegment(a, b, p) && t.ContainsPoint(p)) return true;
  }
  return false;
}

bool BoxCollider::CollectContact(const CollisionQuery& query, CollisionContact& contact) {
  if (!m_hasEdges || !m_edges) return false;
  const Vector3& p = query.m_centre;
  const float reach = m_radius + query.m_radius;
  if ((m_worldSphereCentre - p).LengthSquared() >= reach * reach) return false;
  // Skips a box whose centre lies on the positive side of the query centre along m_axisB.
  if ((m_position - p).Dot(query.m_axisB) > 0.0f) return false;
  const Vector3 lp = WorldToLocal(m_position, m_rotation, p);
  const Vector3 la = WorldToLocalDir(m_rotation, query.m_axisA);
  const Vector3 lb = WorldToLocalDir(m_rotation, query.m_axisB);
  float best = -kNoBest;
  for (int i = 0; i < kEdgeCount; ++i) TestContactEdge(*this, m_edges[i], query, lp, la, lb, false, best, contact);
  // The contact may arrive already naming another collider's edge, so its collider is checked as
  // well. An inactive box returns false even when the contact names it.
  return contact.m_sourceEdge != nullptr && contact.m_collider == this && m_active != 0;
}

int32_t BoxCollider::GetGameMaterial(uint32_t surfaceFlag) const {
  return (surfaceFlag & m_surfaceFlags) ? m_gameMaterial : -1;
}

void BoxCollider::SetGameMaterials(const IdList* ids) {
  m_gameMaterial = -1;
  // A box has a single material, so only the first id is used; a null or empty list leaves -1.
  if (ids && ids->count > 0 && !ids->ids.empty()) m_gameMaterial = ids->ids[0];
}
