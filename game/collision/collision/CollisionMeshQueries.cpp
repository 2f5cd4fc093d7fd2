// The collision mesh's ray cast and box overlap: octree walks that may start at the node a
// client's cache remembers, with per-triangle stamps and the downward probe for rays straight
// down.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionQuery.h"

namespace {

// The part of the segment o + d t, t in [0, length], that lies in the box (borders included,
// with a little slack against rounding): false when there is none, else where it starts and ends.
// `inverse` holds 1 / d per axis, a huge value of d's sign where d is 0, so that an axis the
// segment runs along only rules it out when the start lies outside the slab.
inline bool SegmentInBox(const Vector3& o, const Vector3& inverse, float length, const Vector3& lo, const Vector3& hi,
                         float& enter, float& leave) {
  constexpr float kSlack = 1e-4f;
  float nx = (lo.x - kSlack - o.x) * inverse.x, fx = (hi.x + kSlack - o.x) * inverse.x;
  float ny = (lo.y - kSlack - o.y) * inverse.y, fy = (hi.y + kSlack - o.y) * inverse.y;
  float nz = (lo.z - kSlack - o.z) * inverse.z, fz = (hi.z + kSlack - o.z) * inverse.z;
  const float t0 = std::max(std::max(0.0f, std::min(nx, fx)), std::max(std::min(ny, fy), std::min(nz, fz)));
  const float t1 = std::min(std::min(length, std::max(nx, fx)), std::min(std::max(ny, fy), std::max(nz, fz)));
  enter = t0;
  leave = t1;
  return t0 <= t1;
}

float InverseOrHuge(float v) {
  constexpr float kHuge = 1e30f;
  return v == 0.0f ? (std::signbit(v) ? -kHuge : kHuge) : 1.0f / v;
}

#if defined(__SSE2__)
// Whether two boxes, each as (x, y, z, unused) lanes, are apart on some axis.
inline bool BoxesApart(const float* aLo, const float* aHi, __m128 bLo, __m128 bHi) {
  const __m128 apart = _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(aHi), bLo), _mm_cmpgt_ps(_mm_load_ps(aLo), bHi));
  return (_mm_movemask_ps(apart) & 7) != 0;
}
#endif

}  // namespace

// One ray's walk through the triangle tree, in the mesh's frame. The nearest hit so far is kept
// as a triangle and a point; the detail is filled once, for the winner.
struct CollisionMesh::RayWalkState {
  CollisionQuery* query = nullptr;
  Vector3 origin, direction, end;
  Vector3 inverse;
  float length = 0.0f;
  float directionSquared = 1.0f;
  uint32_t mask = 0;
  bool straightDown = false;
  float best = 999999.0f;
  const CollisionTriangle* bestTriangle = nullptr;
  Vector3 bestPoint;
};

bool CollisionMesh::RayCast(CollisionQuery& query, Vector3& hit, CollisionHitDetail& detail, uint32_t surfaceMask) {
  const Vector3& wo = query.m_centre;
  const float t = std::clamp(query.m_direction.Dot(m_worldSphereCentre - wo), 0.0f, query.m_length);
  if ((wo + query.m_direction * t - m_worldSphereCentre).LengthSquared() > m_radiusSquared) return false;
  RayWalkState ray;
  ray.query = &query;
  ray.origin = WorldToLocal(m_position, m_rotation, wo);
  ray.direction = WorldToLocalDir(m_rotation, query.m_direction);
  ray.length = query.m_length;
  ray.end = ray.origin + ray.direction * query.m_length;
  ray.directionSquared = ray.direction.LengthSquared();
  ray.mask = surfaceMask;
  ray.straightDown = ray.direction.z == -1.0f;
  ray.inverse = Vector3(InverseOrHuge(ray.direction.x), InverseOrHuge(ray.direction.y), InverseOrHuge(ray.direction.z));
  const Vector3 &o = ray.origin, &e = ray.end;
  // A hit of an earlier collider of the same world node must be beaten.
  if (detail.m_collider && detail.m_triangle) ray.best = (hit - wo).LengthSquared();

  TriangleOctree* start = &m_triangleRoot;
  TriangleOctree** entry = nullptr;
  bool fromCache = false;
  if (query.m_cache) {
    CollisionQueryCache& cache = *query.m_cache;
    cache.m_lastMesh = this;
    auto it = cache.m_meshNodes.find(this);
    if (it != cache.m_meshNodes.end()) {
      TriangleOctree* node = it->second;
      if (node && PointInBox(o, node->m_min, node->m_max) && PointInBox(e, node->m_min, node->m_max)) {
        start = node;
        fromCache = true;
      } else {
        it->second = nullptr;
      }
      entry = &it->second;
    } else {
      entry = &(cache.m_meshNodes[this] = &m_triangleRoot);
    }
  }
  query.m_foundNode = fromCache ? start : nullptr;
  // The whole ray: a walk that starts at the root or at a cached node (which holds both ends).
  RayWalk(*start, ray, 0.0f, ray.length);
  if (entry && (fromCache || query.m_foundNode))
    *entry = static_cast<TriangleOctree*>(const_cast<void*>(query.m_foundNode));
  if (!ray.bestTriangle) return false;
  detail.Fill(*this, *ray.bestTriangle);
  hit = LocalToWorld(m_position, m_rotation, ray.bestPoint);
  return true;
}

void CollisionMesh::RayWalk(TriangleOctree& node, RayWalkState& ray, float enter, float leave) {
  CollisionQuery& query = *ray.query;
  const Vector3 &o = ray.origin, &d = ray.direction;
  if (query.m_cache && query.m_foundNode != &node && PointInBox(o, node.m_min, node.m_max) &&
      PointInBox(ray.end, node.m_min, node.m_max))
    query.m_foundNode = &node;
  if (!node.m_children.empty()) {
    // Nearest child first; once a child starts beyond the best hit, so do the rest.
    TriangleOctree* order[8];
    float entries[8], exits[8];
    int count = 0;
    for (TriangleOctree* child : node.m_children) {
      float in = 0.0f, out = 0.0f;
      if (count == 8 || !SegmentInBox(o, ray.inverse, ray.length, child->m_min, child->m_max, in, out)) continue;
      int at = count++;
      for (; at > 0 && entries[at - 1] > in; --at) {
        entries[at] = entries[at - 1];
        exits[at] = exits[at - 1];
        order[at] = order[at - 1];
      }
      entries[at] = in;
      exits[at] = out;
      order[at] = child;
    }
    for (int i = 0; i < count; ++i) {
      // A little slack: the entry is worked out in floats, as are the hits it is compared with.
      const float near = std::max(0.0f, entries[i] - 1e-3f);
      if (near * near * ray.directionSquared > ray.best) break;
      RayWalk(*order[i], ray, entries[i], exits[i]);
    }
    return;
  }
  if (!node.m_items || node.m_packedFirst < 0) return;
  const PackedTriangle* packed = m_packed.data() + node.m_packedFirst;
  const PackedTriangle* const last = packed + node.m_items->size();
  const uint32_t stamp = query.m_stamp;
  // Only the stretch of the ray inside this leaf, and before the best hit so far, can still
  // hit: its box turns away most of the leaf's triangles.
  if (ray.best < 999999.0f) leave = std::min(leave, std::sqrt(ray.best / ray.directionSquared) + 1e-3f);
  const Vector3 a = o + d * enter, b = o + d * leave, slack(1e-3f, 1e-3f, 1e-3f);
  const Vector3 lo = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)) - slack;
  const Vector3 hi = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) + slack;
#if defined(__SSE2__)
  const __m128 rayLo = _mm_setr_ps(lo.x, lo.y, lo.z, 0.0f), rayHi = _mm_setr_ps(hi.x, hi.y, hi.z, 0.0f);
#endif
  for (; packed != last; ++packed) {
    const PackedTriangle& pt = *packed;
    if (!(pt.flags & ray.mask)) continue;
#if defined(__SSE2__)
    if (BoxesApart(pt.lo, pt.hi, rayLo, rayHi)) continue;
#else
    if (pt.hi[0] < lo.x || pt.lo[0] > hi.x || pt.hi[1] < lo.y || pt.lo[1] > hi.y || pt.hi[2] < lo.z || pt.lo[2] > hi.z)
      continue;
#endif
    CollisionTriangle& t = m_triangleStore[static_cast<size_t>(pt.index)];
    if (t.m_stamp == stamp) continue;
    t.m_stamp = stamp;
    const TriangleRayData& r = m_rayData[static_cast<size_t>(pt.index)];
    Vector3 p;
    float d2 = 0.0f;
    if (ray.straightDown) {
      if (!CollisionTriangle::ProbeDown(r.p0, r.p1, r.p2, r.normal, o, d, ray.end, p)) continue;
      d2 = (p - o).LengthSquared();
    } else {
      const float nd = r.normal.Dot(d);
      if (nd >= 0.0f) continue;  // back faces are never hit
      const float along = (r.planeDistance - r.normal.Dot(o)) / nd;
      if (along < 0.0f || along > ray.length) continue;
      d2 = along * along * ray.directionSquared;
      if (d2 >= ray.best) continue;
      p = o + d * along;
      const Vector3 w = p - r.p0;
      const float w1 = w.Dot(r.e1), w2 = w.Dot(r.e2);
      const float x = w1 * r.e22 - w2 * r.e12;
      const float y = w2 * r.e11 - w1 * r.e12;
      if (std::signbit(x) || std::signbit(y) || !std::signbit(x + y - r.det)) continue;
    }
    if (d2 >= ray.best) continue;
    ray.best = d2;
    ray.bestTriangle = &t;
    ray.bestPoint = p;
  }
}

bool CollisionMesh::Overlap(CollisionQuery* query, Collider* other, CollisionTriangle** out, uint32_t surfaceMask) {
  if (!other || other->m_type != kTypeBox) return false;
  auto* box = static_cast<BoxCollider*>(other);
  if (box->m_shapeless) return false;
  const float reach = m_radius + box->m_radius;
  if ((m_worldSphereCentre - box->m_worldSphereCentre).LengthSquared() >= reach * reach) return false;
  const Vector3 centre = WorldToLocal(m_position, m_rotation, box->m_worldSphereCentre);
  Vector3 qmin, qmax;
  WorldBoxToLocal(m_position, m_rotation, box->m_worldBoxMin, box->m_worldBoxMax, qmin, qmax);

  TriangleOctree** entry = nullptr;
  if (query && query->m_cache) {
    CollisionQueryCache& cache = *query->m_cache;
    cache.m_lastMesh = this;
    auto it = cache.m_meshNodes.find(this);
    if (it != cache.m_meshNodes.end()) {
      TriangleOctree* node = it->second;
      if (node && BoxInBox(qmin, qmax, node->m_min, node->m_max)) {
        query->m_foundNode = node;
        const bool result = OverlapWalk(*node, query, qmin, qmax, centre, *box, out, surfaceMask);
        it->second = static_cast<TriangleOctree*>(const_cast<void*>(query->m_foundNode));
        return result;
      }
      it->second = nullptr;
      entry = &it->second;
    } else {
      entry = &(cache.m_meshNodes[this] = &m_triangleRoot);
    }
    query->m_foundNode = nullptr;
  }
  const bool result = OverlapWalk(m_triangleRoot, query, qmin, qmax, centre, *box, out, surfaceMask);
  if (entry && query->m_foundNode) *entry = static_cast<TriangleOctree*>(const_cast<void*>(query->m_foundNode));
  return result;
}

bool CollisionMesh::OverlapWalk(TriangleOctree& node, CollisionQuery* query, const Vector3& qmin, const Vector3& qmax,
                                const Vector3& centre, BoxCollider& box, CollisionTriangle** out, uint32_t mask) {
  if (query && query->m_cache && query->m_foundNode != &node && BoxInBox(qmin, qmax, node.m_min, node.m_max))
    query->m_foundNode = &node;
  const Vector3 r(box.m_radius, box.m_radius, box.m_radius);
  for (TriangleOctree* child : node.m_children) {
    if (BoxesOverlap(centre - r, centre + r, child->m_min, child->m_max) &&
        OverlapWalk(*child, query, qmin, qmax, centre, box, out, mask))
      return true;
  }
  if (!node.m_items) return false;
  Vector3 boxMin = box.m_localBoxMin, boxMax = box.m_localBoxMax;
  for (CollisionTriangle* t : *node.m_items) {
    if (!(t->m_flags & mask) || t->m_stamp == box.m_stamp) continue;
    t->m_stamp = box.m_stamp;
    Vector3 p[3] = {*t->m_p0, *t->m_p1, *t->m_p2};
    for (Vector3& v : p) v = WorldToLocal(box.m_position, box.m_rotation, LocalToWorld(m_position, m_rotation, v));
    if (!TriangleBoxOverlap(p[0], p[1], p[2], boxMin, boxMax)) continue;
    if (out) *out = t;
    return true;
  }
  return false;
}
