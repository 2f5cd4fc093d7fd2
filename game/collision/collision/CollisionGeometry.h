// The free geometric routines of the collision code: the rigid transform between a collider's
// frame and the world (rotation by the conjugate of the usual quaternion matrix, so that the
// two directions stay exact inverses), segment and triangle tests against axis-aligned boxes
// and the oriented-box overlap test. Stateless, allocation-free, single precision; touching
// counts as overlapping everywhere. The world is z-up.
#pragma once
#include "core/Math3D.h"

// The same for directions (no position). Inline: every ray and box query turns a few vectors.
inline Vector3 LocalToWorldDir(const Quaternion& q, const Vector3& v) {
  const Vector3 u(q.x, q.y, q.z);
  const Vector3 t = v.Cross(u);
  return v + t * (2.0f * q.w) + t.Cross(u) * 2.0f;
}
inline Vector3 WorldToLocalDir(const Quaternion& q, const Vector3& v) {
  const Vector3 u(q.x, q.y, q.z);
  const Vector3 s = u.Cross(v);
  return v + s * (2.0f * q.w) + u.Cross(s) * 2.0f;
}
// position + the vector turned by the rotation.
inline Vector3 LocalToWorld(const Vector3& position, const Quaternion& rotation, const Vector3& v) {
  return position + LocalToWorldDir(rotation, v);
}
// The inverse of LocalToWorld.
inline Vector3 WorldToLocal(const Vector3& position, const Quaternion& rotation, const Vector3& p) {
  return WorldToLocalDir(rotation, p - position);
}

// Inline: every tree walk tests a few boxes a node.
// Whether p lies in the box, borders included.
inline bool PointInBox(const Vector3& p, const Vector3& mn, const Vector3& mx) {
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}
// Whether two boxes overlap, touching included.
inline bool BoxesOverlap(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax) {
  return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
         aMax.z >= bMin.z;
}
// Whether the inner box lies in the outer one, borders included.
inline bool BoxInBox(const Vector3& innerMin, const Vector3& innerMax, const Vector3& outerMin, const Vector3& outerMax) {
  return PointInBox(innerMin, outerMin, outerMax) && PointInBox(innerMax, outerMin, outerMax);
}

// Separating-axis triangle against box test (Akenine-Möller).
bool TriangleBoxOverlap(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& boxMin,
                        const Vector3& boxMax);
// Separating-axis segment against box test.
bool SegmentBoxOverlap(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax);
void SegmentBounds(const Vector3& a, const Vector3& b, Vector3& outMin, Vector3& outMax);
bool SegmentInsideBox(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax);

struct OrientedBox {
  Vector3 position;
  Quaternion rotation;
  Vector3 halfExtents;
};
// The 15-axis separating test; separated only when strictly apart along some axis.
bool OrientedBoxesOverlap(const OrientedBox& a, const OrientedBox& b);

// The two world corners taken into the frame and sorted per axis. Only these two corners are
// transformed, so a turned frame gets a box that need not cover the whole world box.
void WorldBoxToLocal(const Vector3& position, const Quaternion& rotation, const Vector3& worldMin,
                     const Vector3& worldMax, Vector3& outMin, Vector3& outMax);
