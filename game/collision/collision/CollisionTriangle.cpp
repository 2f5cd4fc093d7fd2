// Triangle tests: prism containment, segment and ray hits, the downward probe, perimeter
// distance and box overlap.
#include "game/collision/collision/CollisionTriangle.h"

#include <algorithm>
#include <cmath>

#include "game/collision/collision/CollisionGeometry.h"

namespace {

// Compares the two cross products' directions: a dot product of zero means p is on the edge's line
// and counts as inside. Height over the plane drops out: with start (0,0,0), end (1,0,0), opposite
// (0,1,0) and p (0,2,5) the crosses are (0,-5,2) and (0,0,1), whose dot is 2.
bool SameSideOfEdge(const Vector3& start, const Vector3& end, const Vector3& opposite, const Vector3& p) {
  const Vector3 e = end - start;
  return e.Cross(p - start).Dot(e.Cross(opposite - start)) >= 0.0f;
}

Vector3 ClosestOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
  const Vector3 ab = b - a;
  const float len2 = ab.LengthSquared();
  // A segment of no length would divide by zero below, so its start is the answer.
  if (len2 <= 0.0f) return a;
  const float t = std::clamp((p - a).Dot(ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

}  // namespace

bool CollisionTriangle::ContainsPoint(const Vector3& p) const {
  return SameSideOfEdge(*m_p1, *m_p2, *m_p0, p) && SameSideOfEdge(*m_p0, *m_p2, *m_p1, p) &&
         SameSideOfEdge(*m_p0, *m_p1, *m_p2, p);
}

bool CollisionTriangle::IntersectSegment(const Vector3& a, const Vector3& b, Vector3& out) const {
  const Vector3& n = *m_normal;
  const Vector3 d = b - a;
  const float g = n.Dot(d);
  // Turns away back faces and segments parallel to the plane, which also keeps the division below
  // from zero.
  if (g >= 0.0f) return false;
  // Solves for the fraction along a-b. From z 5 to z -5 against the plane z 0 with normal (0,0,1),
  // g is -10 and the fraction is -5 / -10 = 0.5.
  out = a + d * ((n.Dot(*m_p0) - n.Dot(a)) / g);
  if (!ContainsPoint(out)) return false;
  const float len2 = d.LengthSquared();
  // The point is on the line through a and b, so being within the segment's length of both ends
  // puts it between them; one check alone would let through points beyond the other end.
  return (out - a).LengthSquared() <= len2 && (out - b).LengthSquared() <= len2;
}

bool CollisionTriangle::PlanePointInside(const Vector3& point) const {
  const Vector3 e1 = *m_p1 - *m_p0;
  const Vector3 e2 = *m_p2 - *m_p0;
  const Vector3 d = point - *m_p0;
  const float d1 = d.Dot(e1), d2 = d.Dot(e2), e11 = e1.Dot(e1), e22 = e2.Dot(e2), e12 = e1.Dot(e2);
  // x and y are the point's coordinates along the two edges, scaled by the determinant so that
  // nothing is divided; z is their sum less the determinant and must be negative. With unit legs
  // at right angles, (0.25, 0.25) gives x 0.25, y 0.25 and z -0.5, inside; (0.5, 0.5) gives z 0,
  // so the edge opposite m_p0 counts as outside.
  const float x = d1 * e22 - d2 * e12;
  const float y = d2 * e11 - d1 * e12;
  const float z = x + y - (e11 * e22 - e12 * e12);
  return !std::signbit(x) && !std::signbit(y) && std::signbit(z);
}

bool CollisionTriangle::IntersectRay(const Vector3& origin, const Vector3& direction, const Vector3& end,
                                     Vector3& out) const {
  const Vector3& n = *m_normal;
  const float nd = n.Dot(direction);
  if (nd >= 0.0f) return false;
  // The direction may have any length, as the division by nd makes up for it; the reach is set by
  // end alone. A miss leaves out untouched.
  const Vector3 hit = origin + direction * ((n.Dot(*m_p0) - n.Dot(origin)) / nd);
  // The distance checks first: they are cheaper and turn most planes away.
  const float len2 = (end - origin).LengthSquared();
  if ((hit - origin).LengthSquared() > len2 || (hit - end).LengthSquared() > len2) return false;
  if (!PlanePointInside(hit)) return false;
  out = hit;
  return true;
}

bool CollisionTriangle::ProbeDown(const Vector3& origin, const Vector3& direction, const Vector3& end,
                                  Vector3& out) const {
  return ProbeDown(*m_p0, *m_p1, *m_p2, *m_normal, origin, direction, end, out);
}

void CollisionTriangle::ClosestPointOnEdges(const Vector3& p, Vector3& out) const {
  // A point over the middle of the triangle also gets a point on an edge, not its own projection.
  const Vector3 candidates[3] = {ClosestOnSegment(*m_p0, *m_p1, p), ClosestOnSegment(*m_p1, *m_p2, p),
                                 ClosestOnSegment(*m_p2, *m_p0, p)};
  float best = (candidates[0] - p).LengthSquared();
  out = candidates[0];
  for (int i = 1; i < 3; ++i) {
    const float d = (candidates[i] - p).LengthSquared();
    if (d <= best) {
      best = d;
      out = candidates[i];
    }
  }
}

bool CollisionTriangle::IsInsideBox(const Vector3& boxMin, const Vector3& boxMax) const {
  return PointInBox(*m_p0, boxMin, boxMax) && PointInBox(*m_p1, boxMin, boxMax) && PointInBox(*m_p2, boxMin, boxMax);
}

void CollisionTriangle::GetSphere(Vector3& centre, float& radius) const {
  // The farthest point of a triangle from any point is a corner, so this sphere holds the whole
  // triangle, though it need not be the smallest.
  centre = (*m_p0 + *m_p1 + *m_p2) * 0.33333334f;
  const float r2 = std::max((*m_p0 - centre).LengthSquared(),
                            std::max((*m_p1 - centre).LengthSquared(), (*m_p2 - centre).LengthSquared()));
  radius = std::sqrt(r2);
}

bool CollisionTriangle::OverlapsBox(const Vector3& boxMin, const Vector3& boxMax, const Vector3& boxCentre,
                                    float boxRadius) const {
  Vector3 c;
  float r = 0.0f;
  GetSphere(c, r);
  return OverlapsBox(boxMin, boxMax, boxCentre, boxRadius, c, r);
}

bool CollisionTriangle::OverlapsBox(const Vector3& boxMin, const Vector3& boxMax, const Vector3& boxCentre,
                                    float boxRadius, const Vector3& sphereCentre, float sphereRadius) const {
  const float reach = boxRadius + sphereRadius;
  // Spheres that just touch are turned away. boxRadius must reach the box's corners, or
  // overlapping triangles would be lost here.
  if ((boxCentre - sphereCentre).LengthSquared() >= reach * reach) return false;
  auto in = [&boxMin, &boxMax](const Vector3& p) {
    return p.x >= boxMin.x && p.x <= boxMax.x && p.y >= boxMin.y && p.y <= boxMax.y && p.z >= boxMin.z &&
           p.z <= boxMax.z;
  };
  if (in(*m_p0) || in(*m_p1) || in(*m_p2)) return true;
  // Still needed with no corner inside: a large triangle can cut through the box with its corners
  // all beyond it.
  return TriangleBoxOverlap(*m_p0, *m_p1, *m_p2, boxMin, boxMax);
}
