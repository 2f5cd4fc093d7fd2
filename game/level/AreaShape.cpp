// Camera area geometry: building the flat region and keeping a camera inside it.
#include "game/level/AreaShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Platform.h"
#include "game/application/DebugDraw.h"
#include "game/application/MathHelpers.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraDebugText.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/level/CameraRig.h"
#include "game/level/PathCurve.h"

namespace {

// Flattens a camera area's triangles to z = 0 and keeps the camera where the straight line to its
// target stays inside them. ConstrainCamera asks the rig for a position, walks that line triangle
// by triangle and, if the walk leaves the area, slides the camera along the boundary before the
// rig applies height. Walks and edge searches report through shared members (first, last and
// crossed triangle, edge, crossing point), and each one overwrites the last result, so the order
// of calls matters and values needed later are copied first.
constexpr float kStep = 0.01f;
constexpr float kEndTolerance = 1e-4f;
// Compared with a difference of squared distances, not of distances.
constexpr float kTieTolerance = 5e-4f;
// Start value for searches over squared distances, so a triangle about 316,000 units away or
// farther is never chosen.
constexpr float kFar = 1e11f;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, 0.0f); }

Vector3 UnitFlat(const Vector3& v) {
  Vector3 u(v.x, v.y, 0.0f);
  u.Normalize();
  return u;
}

Vector3 Unit(const Vector3& v) {
  Vector3 u = v;
  u.Normalize();
  return u;
}

Vector3 ClosestOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
  return PathCurve::ClosestPointOnSegment(a, b, p);
}

// Expects i on the line through a and b, where being no farther from either end than the segment's
// length means lying between them. For a = (0,0), b = (10,0), the point (12,0) fails since 144 >
// 100. The tolerance accepts a crossing at a corner that rounding pushed just outside.
bool WithinSegment(const Vector3& i, const Vector3& a, const Vector3& b) {
  const float len2 = (b - a).LengthSquared();
  if ((i - a).LengthSquared() <= len2 && (i - b).LengthSquared() <= len2) return true;
  auto at = [&](const Vector3& end) {
    return std::fabs(i.x - end.x) <= kEndTolerance && std::fabs(i.y - end.y) <= kEndTolerance &&
           std::fabs(end.z) <= kEndTolerance;
  };
  return at(a) || at(b);
}

float DirectionAngle(const Vector3& from, const Vector3& to) {
  float a = std::atan2(to.y - from.y, to.x - from.x);
  if (a < 0.0f) a += kTwoPi;
  return a;
}

}  // namespace

// The mesh serves only to get triangles out of the model. Its corners point into its own vertex
// array, so subtracting the array's start turns them into indices, which also fit the world points
// because those are pushed in the same order.
AreaShape::AreaShape(StaticModel* model, const Vector3& position, const Vector3& scale, const Quaternion& rotation,
                     float height, int32_t mode, float angle, float speed)
    : m_rig(new CameraRig(height, mode, angle, speed)) {
  CollisionMesh mesh(1u, model);
  mesh.SetSize(scale, false);
  mesh.Build();
  const std::vector<Vector3>& local = mesh.GetVertices();
  std::vector<Vector3> points;
  points.reserve(local.size());
  for (const Vector3& v : local) points.push_back(LocalToWorld(position, rotation, v));
  std::vector<uint32_t> indices;
  const Vector3* base = local.empty() ? nullptr : local.data();
  for (const CollisionTriangle* t : mesh.GetTriangles()) {
    if (!t || !base) continue;
    for (const Vector3* corner : {t->m_p0, t->m_p1, t->m_p2}) indices.push_back(static_cast<uint32_t>(corner - base));
  }
  BuildTriangles(points, indices);
}

// Points are x, y, z triples and indices come three to a triangle. Bad indices are not caught here
// but in BuildTriangles.
AreaShape::AreaShape(const float* points, int32_t pointCount, const uint16_t* indices, int32_t triangleCount,
                     float height, int32_t mode, float angle, float speed)
    : m_rig(new CameraRig(height, mode, angle, speed)) {
  std::vector<Vector3> p;
  for (int32_t i = 0; points && i < pointCount; ++i) p.emplace_back(points[i * 3], points[i * 3 + 1], points[i * 3 + 2]);
  std::vector<uint32_t> idx;
  if (indices && triangleCount > 0) idx.assign(indices, indices + static_cast<size_t>(triangleCount) * 3);
  BuildTriangles(p, idx);
}

AreaShape::~AreaShape() = default;

// All vertices are stored before the first triangle is made, because triangles are given the
// addresses of elements of m_vertices and growing that vector would move them. Triangle pointers
// kept from earlier walks do not survive a rebuild.
void AreaShape::BuildTriangles(const std::vector<Vector3>& points, const std::vector<uint32_t>& indices) {
  m_vertices.clear();
  for (const Vector3& v : points) m_vertices.push_back(Flat(v));
  m_triangles.clear();
  m_triangles.reserve(indices.size() / 3);
  int32_t dropped = 0;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const size_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= m_vertices.size() || b >= m_vertices.size() || c >= m_vertices.size()) {
      ++dropped;
      continue;
    }
    const Vector3 &pa = m_vertices[a], &pb = m_vertices[b], &pc = m_vertices[c];
    // A triangle without area would contain every point of the plane and divide by zero.
    if (std::fabs((pb - pa).Cross(pc - pa).z) * 0.5f < kMinTriangleArea) {
      ++dropped;
      continue;
    }
    m_triangles.emplace_back(&pa, &pb, &pc, &m_up, 0u);
  }
  if (dropped > 0) Log("camera area: %d triangles without area or with bad corners left out", dropped);
}

void AreaShape::BindTarget(LevelObject* object) { m_rig->Bind(object); }

void AreaShape::ResetRig() { m_rig->Reset(); }

// Finds where the infinite line from a towards b first enters the sphere, so the result may lie
// outside the segment. l is the centre's distance along the line and disc the squared half chord.
// For a = (0,0), b = (10,0), c = (4,3), r = 5: l = 4, disc = 16, and out is (0,0). Swapping a and
// b gives the other crossing, (8,0).
bool AreaShape::LineSphereCrossing(const Vector3& a, const Vector3& b, const Vector3& c, float r, Vector3& out) {
  if ((b - a).LengthSquared() <= 0.0f) return false;
  const Vector3 u = Unit(b - a);
  const float l = u.Dot(c - a);
  const float e2 = (c - a).LengthSquared();
  const float disc = r * r + l * l - e2;
  if (disc < 0.0f) return false;
  out = a + u * (l - std::sqrt(disc));
  return true;
}

Vector3 AreaShape::ClosestBoundaryPoint(const CollisionTriangle* triangle, const Vector3& p) {
  if (!triangle) return Vector3();
  const Vector3 &c1 = *triangle->m_p0, &c2 = *triangle->m_p1, &c3 = *triangle->m_p2;
  const Vector3 q12 = ClosestOnSegment(c1, c2, p), q13 = ClosestOnSegment(c1, c3, p), q23 = ClosestOnSegment(c2, c3, p);
  const float d12 = (q12 - p).LengthSquared(), d13 = (q13 - p).LengthSquared(), d23 = (q23 - p).LengthSquared();
  if (d12 < d13 && d12 < d23) return q12;
  return d23 <= d13 ? q23 : q13;
}

// Solves for the point on line a-b and leaves the range test to WithinSegment. With a = (0,0), b =
// (4,0), c = (1,-1), d = (1,1) the denominator is 8, t is 0.25 and the crossing (1,0). Parallel
// segments never intersect here, even when they overlap.
bool AreaShape::SegmentsIntersect(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, Vector3& out) {
  const float rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const float denominator = rx * sy - ry * sx;
  if (denominator == 0.0f) return false;
  const float t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / denominator;
  const Vector3 i(a.x + rx * t, a.y + ry * t, 0.0f);
  if (!std::isfinite(i.x) || !std::isfinite(i.y)) return false;
  if (!WithinSegment(i, a, b) || !WithinSegment(i, c, d)) return false;
  out = i;
  return true;
}

const CollisionTriangle* AreaShape::TriangleAt(const Vector3& p) const {
  const Vector3 flat = Flat(p);
  for (const CollisionTriangle& t : m_triangles) {
    if (t.ContainsPoint(flat)) return &t;
  }
  return nullptr;
}

// Distance is measured to the edges even when p lies inside a triangle, so a containing triangle
// gets no preference. Null when the area has no triangles.
const CollisionTriangle* AreaShape::FindNearestTriangle(const Vector3& p) const {
  const CollisionTriangle* best = nullptr;
  float bestDistance = kFar;
  for (const CollisionTriangle& t : m_triangles) {
    const float d = (ClosestBoundaryPoint(&t, p) - p).LengthSquared();
    if (d < bestDistance) {
      bestDistance = d;
      best = &t;
    }
  }
  return best;
}

// Takes the first crossed edge in the order listed, not the nearest. The members are written only
// on a hit, so after a miss they still describe an earlier crossing.
bool AreaShape::FindCrossedEdge(const CollisionTriangle* triangle, const Vector3& s, const Vector3& e) {
  if (!triangle) return false;
  const Vector3* edges[3][2] = {{triangle->m_p0, triangle->m_p2}, {triangle->m_p0, triangle->m_p1},
                                {triangle->m_p1, triangle->m_p2}};
  for (const auto& edge : edges) {
    Vector3 i;
    if (!SegmentsIntersect(*edge[0], *edge[1], s, e, i)) continue;
    m_crossedTriangle = triangle;
    m_edge[0] = *edge[0];
    m_edge[1] = *edge[1];
    m_crossing = i;
    return true;
  }
  return false;
}

const CollisionTriangle* AreaShape::FindExitTriangle(const Vector3& s, const Vector3& e) {
  m_crossedTriangle = nullptr;
  const CollisionTriangle* best = nullptr;
  float bestDistance = kFar;
  for (const CollisionTriangle& t : m_triangles) {
    const float d = (ClosestBoundaryPoint(&t, e) - e).LengthSquared();
    // The distance test must come first: FindCrossedEdge then runs only for a triangle that would
    // become the best, and the members end up describing the one returned.
    if (d < bestDistance && FindCrossedEdge(&t, s, e)) {
      bestDistance = d;
      best = &t;
    }
  }
  return best;
}

// Cuts the line of the stored edge with the circle around c and picks the crossing nearer to
// reference, or on a near tie the one whose direction is closer to angle. For the edge
// (0,0)-(10,0), c = (4,3), r = 5 and reference (7,0), the choice between (0,0) and (8,0) is (8,0).
// The stored edge is then reversed, so m_edge[0] is the end the crossing was measured from.
bool AreaShape::EdgeCircleCrossing(const Vector3& c, const Vector3& reference, float r, float angle, Vector3& out) {
  const Vector3 a = m_edge[0], b = m_edge[1];
  Vector3 x1, x2;
  const bool has1 = LineSphereCrossing(a, b, c, r, x1);
  const bool has2 = LineSphereCrossing(b, a, c, r, x2);
  bool second;
  if (has1 && has2) {
    const float d1 = (x1 - reference).LengthSquared(), d2 = (x2 - reference).LengthSquared();
    if (std::fabs(d1 - d2) <= kTieTolerance) {
      second = CameraAngleGap(DirectionAngle(c, x2), angle) <= CameraAngleGap(DirectionAngle(c, x1), angle);
    } else {
      second = d2 < d1;
    }
  } else if (has1 || has2) {
    second = has2;
  } else {
    return false;
  }
  out = second ? x2 : x1;
  if (second) {
    m_edge[0] = b;
    m_edge[1] = a;
  }
  return true;
}

// True when the walk ends inside the area, false when it steps out of it. m_firstTriangle stays
// null if the start is already outside. After leaving, m_crossedTriangle, m_edge and m_crossing
// describe the edge it left through; after a success they may still hold an inner edge passed on
// the way.
bool AreaShape::WalkSegment(const Vector3& from, const Vector3& to) {
  Vector3 p = Flat(from);
  const Vector3 q = Flat(to);
  const Vector3 u = UnitFlat(q - p);
  m_firstTriangle = m_lastTriangle = m_crossedTriangle = nullptr;
  const CollisionTriangle* previous = nullptr;
  // Every step moves on along the segment, so a walk can cross each triangle only so often.
  const size_t limit = m_triangles.size() * 4 + 8;
  for (size_t step = 0; step < limit; ++step) {
    const CollisionTriangle* t = TriangleAt(p);
    if (!t) return false;
    m_lastTriangle = t;
    if (step == 0) m_firstTriangle = t;
    if (t == previous || !FindCrossedEdge(t, p, q)) return true;
    // A point exactly on a shared edge could be found in the old triangle again, so the walk
    // resumes a little beyond it. Landing in the same triangle anyway ends the walk as a success.
    p = m_crossing + u * kStep;
    previous = t;
  }
  Log("camera area: a walk passed %zu triangles; treated as leaving the area", limit);
  return false;
}

Vector3 AreaShape::ConstrainCamera(const Vector3& t, const Vector3& o, float d) {
  Vector3 c = m_rig->GetOffset(t, o, d);
  if (!WalkSegment(c, t)) c = SlideToArea(c, t, m_rig->GetAngle(), d);
  return m_rig->ApplyHeight(c, t);
}

Vector3 AreaShape::SlideToArea(const Vector3& c, const Vector3& t, float angle, float d) {
  const Vector3 cf = Flat(c), tf = Flat(t);
  // Both come from the walk camera to target that ConstrainCamera has just made; the walk back on
  // the next lines overwrites them.
  const CollisionTriangle* rememberedFirst = m_firstTriangle;
  const CollisionTriangle* rememberedLast = m_lastTriangle;
  WalkSegment(tf, cf);
  // The camera started inside but the target is outside. All other cases go to Slide, which relies
  // on the state of the walk from target to camera.
  if (rememberedFirst && !m_firstTriangle) return SlideFromOutside(cf, tf, angle, rememberedLast);
  return Slide(cf, tf, angle, d);
}

// Puts a point just past the found crossing in the target's place, with its distance to s as the
// radius. The camera stays where it is if nothing is crossed, or if the walk back last crossed q,
// the triangle in which the camera's own walk ended.
Vector3 AreaShape::SlideFromOutside(const Vector3& s, const Vector3& t, float angle, const CollisionTriangle* q) {
  if (!FindExitTriangle(s, t)) return s;
  const Vector3 u = Unit(t - s);
  const Vector3 inside = m_crossing + u * kStep;
  WalkSegment(inside, s);
  if (m_crossedTriangle == q) return s;
  return Slide(s, inside, angle, (inside - s).Length());
}

// Expects the members left by a walk from t to s. If that walk started inside and crossed an edge,
// the camera goes onto that edge at distance d from the target where possible. Otherwise the
// target or the camera is moved and the call repeats, with depth bounding the recursion.
Vector3 AreaShape::Slide(const Vector3& s, const Vector3& t, float angle, float d, int32_t depth) {
  if (depth > kMaxSlideDepth) {
    Log("camera area: slide deeper than %d steps; keeping (%g, %g)", kMaxSlideDepth, s.x, s.y);
    return s;
  }
  if (m_firstTriangle && m_crossedTriangle) {
    Vector3 o;
    if (!EdgeCircleCrossing(t, m_crossing, d, angle, o)) o = Vector3();
    // Copied because the walks below overwrite m_edge, while the last fallback still needs this
    // edge.
    const Vector3 e0 = m_edge[0], e1 = m_edge[1];
    const float len2 = (e1 - e0).LengthSquared();
    // The circle met the edge's line beyond its ends. The nearest point of the edge gives a new
    // direction from the target, and the point at distance d that way is used only if it lies in
    // the area.
    if ((o - e0).LengthSquared() > len2 || (o - e1).LengthSquared() > len2) {
      const Vector3 f = ClosestOnSegment(e0, e1, o);
      const Vector3 g = t + Unit(f - t) * d;
      if (TriangleAt(g)) o = g;
    }
    if (WalkSegment(o, t)) return o;
    if (TriangleAt(t)) {
      // The target is inside but cannot be reached from o, so the camera goes to the last edge
      // crossed on the way from the target to o.
      WalkSegment(t, o);
      return ClosestOnSegment(m_edge[0], m_edge[1], o);
    }
    return ClosestOnSegment(e0, e1, o);
  }
  if (FindExitTriangle(s, t)) {
    const Vector3 u = Unit(t - s);
    const Vector3 p = m_crossing + u * kStep;
    const float e = (p - s).Length();
    // Moving the target closer must shorten the radius by more than one step, or the camera stays.
    // With d = 5, a distance of 4.995 returns s, while 3 goes on with radius 3.
    if (d - e <= kStep) return s;
    // Renews the first triangle and the crossed edge for the shifted target before the recursive
    // call reads them.
    WalkSegment(p, s);
    return Slide(s, p, angle, e, depth + 1);
  }
  const CollisionTriangle* x = FindNearestTriangle(s);
  const Vector3 b = ClosestBoundaryPoint(x, s);
  if (!x) return b;
  // The line to the target crosses no triangle. If the nearest boundary is at least d away, its
  // closest point is the answer; otherwise the camera is moved by d towards it and tried again.
  if ((b - s).LengthSquared() >= d * d) return b;
  const Vector3 u = Unit(b - s);
  const Vector3 moved = s + u * d;
  const Vector3 q = b + u * kStep;
  m_crossedTriangle = nullptr;
  if (!FindCrossedEdge(x, q, t)) return s;
  // Marks the start as inside, so the recursive call takes the edge branch with the edge just
  // found.
  m_firstTriangle = m_crossedTriangle;
  return Slide(moved, t, angle, d, depth + 1);
}

// Draws the area at height z with numbered triangles, the triangles passed from eye to target, and
// the circle of radius d around p with the rig's angle. It repeats the walk itself because
// WalkSegment would reset the first and last triangle.
void AreaShape::DebugDraw(float z, const Vector3& eye, const Vector3& target, const Vector3& p, float d) {
  auto at = [z](const Vector3& v) { return Vector3(v.x, v.y, z); };
  char label[16];
  for (size_t i = 0; i < m_triangles.size(); ++i) {
    const CollisionTriangle& t = m_triangles[i];
    DrawWorldLine(at(*t.m_p0), at(*t.m_p1), 0xFF0000FFu, true);
    DrawWorldLine(at(*t.m_p1), at(*t.m_p2), 0xFF0000FFu, false);
    DrawWorldLine(at(*t.m_p2), at(*t.m_p0), 0xFF0000FFu, false);
    std::snprintf(label, sizeof label, "%d", static_cast<int>(i));
    DrawCameraDebugText(at((*t.m_p0 + *t.m_p1 + *t.m_p2) * (1.0f / 3.0f)), label);
  }
  if (const CollisionTriangle* holder = TriangleAt(p)) {
    DrawCameraDebugText(at(*holder->m_p0), "A");
    DrawCameraDebugText(at(*holder->m_p1), "B");
    DrawCameraDebugText(at(*holder->m_p2), "C");
  }
  // The walk of the sight segment, one triangle a step.
  Vector3 from = Flat(eye);
  const Vector3 to = Flat(target);
  const Vector3 u = UnitFlat(to - from);
  const CollisionTriangle* previous = nullptr;
  for (size_t step = 0; step < m_triangles.size() * 4 + 8; ++step) {
    const CollisionTriangle* t = TriangleAt(from);
    if (!t || t == previous) break;
    DrawWorldLine(at(*t->m_p0), at(*t->m_p1), 0xFF00FF00u, false);
    DrawWorldLine(at(*t->m_p1), at(*t->m_p2), 0xFF00FF00u, false);
    DrawWorldLine(at(*t->m_p2), at(*t->m_p0), 0xFF00FF00u, false);
    const Vector3 savedEdge[2] = {m_edge[0], m_edge[1]};
    const Vector3 savedCrossing = m_crossing;
    const CollisionTriangle* savedCrossed = m_crossedTriangle;
    const bool crossed = FindCrossedEdge(t, from, to);
    // Read before the saved members are put back, since restoring m_crossing would lose the point
    // just found.
    const Vector3 next = m_crossing + u * kStep;
    m_edge[0] = savedEdge[0];
    m_edge[1] = savedEdge[1];
    m_crossing = savedCrossing;
    m_crossedTriangle = savedCrossed;
    if (!crossed) break;
    from = next;
    previous = t;
  }
  const int32_t kSegments = 64;
  for (int32_t i = 0; i < kSegments; ++i) {
    const float a0 = kTwoPi * static_cast<float>(i) / kSegments, a1 = kTwoPi * static_cast<float>(i + 1) / kSegments;
    DrawWorldLine(Vector3(p.x + std::cos(a0) * d, p.y + std::sin(a0) * d, z),
                  Vector3(p.x + std::cos(a1) * d, p.y + std::sin(a1) * d, z), 0xFFFF0000u, false);
  }
  const float angle = m_rig->GetAngle();
  DrawWorldLine(at(p), Vector3(p.x + std::cos(angle) * d, p.y + std::sin(angle) * d, z), 0xFF00FF00u, false);
}
