// CollisionTriangle: one triangle of a box or a mesh. Its vertices and normal live in arrays
// its collider owns; triangles that share a corner point at one vertex object, so the pointer
// tells shared corners. Front faces are those whose normal points against the incoming
// direction. The stamp marks the last query that tested it (32 bits: it never wraps in play).
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class CollisionTriangle {
 private:
  // std::min and std::max of two floats, as the bounds have always been taken.
  static float Min(float a, float b) { return b < a ? b : a; }
  static float Max(float a, float b) { return a < b ? b : a; }
  // Where (px, py) lies against the line a-b, in x and y only.
  static float Cross2D(const Vector3& a, const Vector3& b, float px, float py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
  }
  static bool SameSign2D(float point, float third) { return point == 0.0f || (point > 0.0f) == (third > 0.0f); }

 public:
  CollisionTriangle() = default;
  CollisionTriangle(const Vector3* p0, const Vector3* p1, const Vector3* p2, const Vector3* normal, uint32_t flags)
      : m_p0(p0), m_p1(p1), m_p2(p2), m_normal(normal), m_flags(flags) {}
  virtual ~CollisionTriangle() = default;

  // Whether p lies in the infinite prism over the triangle, edges included.
  bool ContainsPoint(const Vector3& p) const;
  // Front faces only; the plane point is written even when it lies outside.
  bool IntersectSegment(const Vector3& a, const Vector3& b, Vector3& out) const;
  // Front faces only; the hit must lie between origin and end.
  bool IntersectRay(const Vector3& origin, const Vector3& direction, const Vector3& end, Vector3& out) const;
  // The cheap form for a ray straight down: upward-facing front faces, x-y projection test.
  bool ProbeDown(const Vector3& origin, const Vector3& direction, const Vector3& end, Vector3& out) const;
  // The same for corners a, b, c and normal n given by value (a mesh's packed copies).
  static bool ProbeDown(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n, const Vector3& origin,
                        const Vector3& direction, const Vector3& end, Vector3& out) {
    float sides[3];
    ProbeSides(a, b, c, sides);
    return ProbeDown(a, b, c, n, sides, origin, direction, end, out);
  }
  // The same with each corner's side of its opposite edge worked out before (ProbeSides).
  static bool ProbeDown(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n, const float* sides,
                        const Vector3& origin, const Vector3& direction, const Vector3& end, Vector3& out) {
    if (n.Dot(direction) >= 0.0f || n.z <= 0.0f) return false;
    if (!SameSign2D(Cross2D(a, b, origin.x, origin.y), sides[0])) return false;
    if (!SameSign2D(Cross2D(b, c, origin.x, origin.y), sides[1])) return false;
    if (!SameSign2D(Cross2D(c, a, origin.x, origin.y), sides[2])) return false;
    const float h = a.z + ((a.x - origin.x) * n.x + (a.y - origin.y) * n.y) / n.z;
    if (h < end.z || h > origin.z) return false;
    out = Vector3(origin.x, origin.y, h);
    return true;
  }
  static void ProbeSides(const Vector3& a, const Vector3& b, const Vector3& c, float* sides) {
    sides[0] = Cross2D(a, b, c.x, c.y);
    sides[1] = Cross2D(b, c, a.x, a.y);
    sides[2] = Cross2D(c, a, b.x, b.y);
  }
  // The nearest point of the perimeter; on equal distances the later edge wins.
  void ClosestPointOnEdges(const Vector3& p, Vector3& out) const;
  void GetBounds(Vector3& outMin, Vector3& outMax) const {
    const Vector3 &a = *m_p0, &b = *m_p1, &c = *m_p2;
    outMin = Vector3(Min(Min(a.x, b.x), c.x), Min(Min(a.y, b.y), c.y), Min(Min(a.z, b.z), c.z));
    outMax = Vector3(Max(Max(a.x, b.x), c.x), Max(Max(a.y, b.y), c.y), Max(Max(a.z, b.z), c.z));
  }
  bool IsInsideBox(const Vector3& boxMin, const Vector3& boxMax) const;
  // Sphere pre-test against the box's bounding sphere, then the exact test.
  bool OverlapsBox(const Vector3& boxMin, const Vector3& boxMax, const Vector3& boxCentre, float boxRadius) const;
  // The sphere of that pre-test (centroid, distance to the farthest corner), and the test with
  // it worked out before, for a triangle tested against many boxes.
  void GetSphere(Vector3& centre, float& radius) const;
  bool OverlapsBox(const Vector3& boxMin, const Vector3& boxMax, const Vector3& boxCentre, float boxRadius,
                   const Vector3& sphereCentre, float sphereRadius) const;
  // The in-plane test of IntersectRay for a point already on the plane.
  bool PlanePointInside(const Vector3& point) const;

  uint32_t m_stamp = 0;
  const Vector3* m_p0 = nullptr;
  const Vector3* m_p1 = nullptr;
  const Vector3* m_p2 = nullptr;
  const Vector3* m_normal = nullptr;
  uint32_t m_flags = 0;
};
