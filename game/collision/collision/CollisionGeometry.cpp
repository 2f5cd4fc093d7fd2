// Rigid transforms, box tests and the oriented-box separating-axis test.
#include "game/collision/collision/CollisionGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

float Component(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// The triangle's projection on one axis against the box's projected radius.
bool AxisSeparates(float p0, float p1, float p2, float rad) {
  // The box is centred on the origin, so it covers -rad to rad on the axis. The comparisons are
  // strict: projections 1, 2 and 3 against a radius of 1 only touch and do not separate.
  const float mn = std::min(p0, std::min(p1, p2));
  const float mx = std::max(p0, std::max(p1, p2));
  return mn > rad || mx < -rad;
}

// Takes the box corners lying least and farthest along the normal, relative to a point on the
// plane; the plane cuts the box when they are not both on one side. For normal (0, 0, 1), a plane
// at z = 2 and a half height of 1 they are at -3 and -1, so there is no overlap. Only signs count,
// so the normal need not have unit length.
bool PlaneBoxOverlap(const Vector3& normal, const Vector3& vert, const Vector3& half) {
  Vector3 vmin, vmax;
  for (int q = 0; q < 3; ++q) {
    const float n = Component(normal, q), v = Component(vert, q), h = Component(half, q);
    float& lo = q == 0 ? vmin.x : (q == 1 ? vmin.y : vmin.z);
    float& hi = q == 0 ? vmax.x : (q == 1 ? vmax.y : vmax.z);
    if (n > 0.0f) {
      lo = -h - v;
      hi = h - v;
    } else {
      lo = h - v;
      hi = -h - v;
    }
  }
  if (normal.Dot(vmin) > 0.0f) return false;
  return normal.Dot(vmax) >= 0.0f;
}

}  // namespace

bool TriangleBoxOverlap(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& boxMin,
                        const Vector3& boxMax) {
  // Everything is moved so that the box's centre is the origin, as both helpers expect.
  const Vector3 c = (boxMin + boxMax) * 0.5f;
  const Vector3 h = (boxMax - boxMin) * 0.5f;
  const Vector3 v[3] = {p0 - c, p1 - c, p2 - c};
  // The box's own axes first: they separate most often and cost least.
  if (AxisSeparates(v[0].x, v[1].x, v[2].x, h.x)) return false;
  if (AxisSeparates(v[0].y, v[1].y, v[2].y, h.y)) return false;
  if (AxisSeparates(v[0].z, v[1].z, v[2].z, h.z)) return false;
  const Vector3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  // The nine cross products of the box axes with the edges.
  for (const Vector3& edge : e) {
    // These axes need no normalizing, since the projections and the radius grow by the same
    // factor. An edge parallel to a box axis gives a zero axis, where 0 > 0 is false and nothing
    // separates.
    const Vector3 axes[3] = {Vector3(0, -edge.z, edge.y), Vector3(edge.z, 0, -edge.x), Vector3(-edge.y, edge.x, 0)};
    for (const Vector3& a : axes) {
      const float rad = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z);
      if (AxisSeparates(a.Dot(v[0]), a.Dot(v[1]), a.Dot(v[2]), rad)) return false;
    }
  }
  // The triangle's plane.
  return PlaneBoxOverlap(e[0].Cross(e[1]), v[0], h);
}

bool SegmentBoxOverlap(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax) {
  // e is the box's half size, w half the segment and t its midpoint seen from the box's centre. A
  // segment from x = 3 to x = 5 against a box from -1 to 1 has t.x = 4 and reaches 1 + 1 = 2, so
  // it is separate.
  const Vector3 e = (boxMax - boxMin) * 0.5f;
  const Vector3 c = (boxMin + boxMax) * 0.5f;
  const Vector3 w = (b - a) * 0.5f;
  const Vector3 t = (a + b) * 0.5f - c;
  Vector3 aw(std::fabs(w.x), std::fabs(w.y), std::fabs(w.z));
  if (std::fabs(t.z) > e.z + aw.z) return false;
  if (std::fabs(t.x) > e.x + aw.x) return false;
  if (std::fabs(t.y) > e.y + aw.y) return false;
  // Slack against a segment parallel to an axis, where the cross products vanish.
  aw = aw + Vector3(1e-7f, 1e-7f, 1e-7f);
  // The last three axes are the cross products of the segment with x, y and z in turn.
  if (std::fabs(t.y * w.z - t.z * w.y) > e.y * aw.z + e.z * aw.y) return false;
  if (std::fabs(t.z * w.x - t.x * w.z) > e.x * aw.z + e.z * aw.x) return false;
  if (std::fabs(t.x * w.y - t.y * w.x) > e.x * aw.y + e.y * aw.x) return false;
  return true;
}

// outMin is written before a and b are read for outMax, so it must not be the same object as
// either.
void SegmentBounds(const Vector3& a, const Vector3& b, Vector3& outMin, Vector3& outMax) {
  outMin = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  outMax = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// A box is convex, so both ends inside mean that the whole segment is inside.
bool SegmentInsideBox(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax) {
  return PointInBox(a, boxMin, boxMax) && PointInBox(b, boxMin, boxMax);
}

// Both rotations must be unit quaternions, or the turned axes lose their length and the projected
// radii no longer fit the half extents.
bool OrientedBoxesOverlap(const OrientedBox& a, const OrientedBox& b) {
  // The negated y axis changes nothing: every projection below is used by its absolute value.
  const Vector3 unit[3] = {Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, 1)};
  Vector3 axesA[3], axesB[3];
  for (int i = 0; i < 3; ++i) {
    axesA[i] = LocalToWorldDir(a.rotation, unit[i]);
    axesB[i] = LocalToWorldDir(b.rotation, unit[i]);
  }
  const float ha[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
  const float hb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
  const Vector3 t = b.position - a.position;
  // eps keeps near-parallel edge pairs, whose cross product is almost zero, from separating.
  auto separated = [&](const Vector3& axis, float eps) {
    float ra = 0.0f, rb = 0.0f;
    for (int i = 0; i < 3; ++i) {
      ra += ha[i] * (std::fabs(axesA[i].Dot(axis)) + eps);
      rb += hb[i] * (std::fabs(axesB[i].Dot(axis)) + eps);
    }
    return std::fabs(t.Dot(axis)) > ra + rb;
  };
  // The six face axes have unit length and need no slack. Two boxes with half size 1 and centres 2
  // apart along x give 2 > 2, so they still overlap; at 2.5 they separate.
  for (int i = 0; i < 3; ++i) {
    if (separated(axesA[i], 0.0f) || separated(axesB[i], 0.0f)) return false;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (separated(axesA[i].Cross(axesB[j]), 1e-6f)) return false;
    }
  }
  return true;
}

void WorldBoxToLocal(const Vector3& position, const Quaternion& rotation, const Vector3& worldMin,
                     const Vector3& worldMax, Vector3& outMin, Vector3& outMax) {
  // With a frame turned by 45 degrees about z at the origin, the world box from (0, 0, 0) to (1,
  // 1, 1) has its far corner land on the x or y axis at 1.414, so the result has no width along
  // the other one.
  const Vector3 a = WorldToLocal(position, rotation, worldMin);
  const Vector3 b = WorldToLocal(position, rotation, worldMax);
  // Turning can swap which corner is lower on an axis, so the two are sorted again to keep min at
  // or below max.
  SegmentBounds(a, b, outMin, outMax);
}
