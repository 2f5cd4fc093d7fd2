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

float InverseOrHuge(float v) {
  // Huge rather than infinite, so that a zero offset times it stays 0 rather than NaN.
  constexpr float kHuge = 1e30f;
  if (v == 0.0f) return std::signbit(v) ? -kHuge : kHuge;
  const float inverse = 1.0f / v;
  return std::fabs(inverse) > kHuge ? std::copysign(kHuge, v) : inverse;
}

// Which children of a flat node the segment o + d t, t in [0, length], crosses (a bit each),
// and where it enters and leaves each child's box. `inverse` holds 1 / d per axis (huge where d
// is 0), so that an axis the segment runs along only rules a box out when the start lies
// outside its slab. The boxes carry the slack already.
template <typename Node>
inline uint32_t CrossedChildren(const Node& n, const Vector3& o, const Vector3& inverse, float length, float* enter,
                                float* leave) {
  uint32_t crossed = 0;
#if defined(__SSE2__)
  const __m128 ox = _mm_set1_ps(o.x), oy = _mm_set1_ps(o.y), oz = _mm_set1_ps(o.z);
  const __m128 ix = _mm_set1_ps(inverse.x), iy = _mm_set1_ps(inverse.y), iz = _mm_set1_ps(inverse.z);
  const __m128 zero = _mm_setzero_ps(), far = _mm_set1_ps(length);
  for (int h = 0; h < 8; h += 4) {
    const __m128 nx = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.lo[0] + h), ox), ix);
    const __m128 fx = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.hi[0] + h), ox), ix);
    const __m128 ny = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.lo[1] + h), oy), iy);
    const __m128 fy = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.hi[1] + h), oy), iy);
    const __m128 nz = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.lo[2] + h), oz), iz);
    const __m128 fz = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(n.hi[2] + h), oz), iz);
    const __m128 t0 =
        _mm_max_ps(_mm_max_ps(zero, _mm_min_ps(nx, fx)), _mm_max_ps(_mm_min_ps(ny, fy), _mm_min_ps(nz, fz)));
    const __m128 t1 =
        _mm_min_ps(_mm_min_ps(far, _mm_max_ps(nx, fx)), _mm_min_ps(_mm_max_ps(ny, fy), _mm_max_ps(nz, fz)));
    _mm_storeu_ps(enter + h, t0);
    _mm_storeu_ps(leave + h, t1);
    crossed |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(t0, t1))) << h;
  }
#else
  for (int i = 0; i < 8; ++i) {
    const float nx = (n.lo[0][i] - o.x) * inverse.x, fx = (n.hi[0][i] - o.x) * inverse.x;
    const float ny = (n.lo[1][i] - o.y) * inverse.y, fy = (n.hi[1][i] - o.y) * inverse.y;
    const float nz = (n.lo[2][i] - o.z) * inverse.z, fz = (n.hi[2][i] - o.z) * inverse.z;
    enter[i] = std::max(std::max(0.0f, std::min(nx, fx)), std::max(std::min(ny, fy), std::min(nz, fz)));
    leave[i] = std::min(std::min(length, std::max(nx, fx)), std::min(std::max(ny, fy), std::max(nz, fz)));
    if (enter[i] <= leave[i]) crossed |= 1u << i;
  }
#endif
  return crossed & ((1u << n.childCount) - 1u);
}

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

  if (m_triangleRoot.m_flatIndex == TriangleOctree::kNoFlatIndex) return false;
  TriangleOctree* start = &m_triangleRoot;
  bool fromCache = false;
  if (query.m_cache) {
    CollisionQueryCache& cache = *query.m_cache;
    TriangleOctree* node = nullptr;
    if (cache.FindMeshNode(this, node)) {
      if (node && node->m_flatIndex != TriangleOctree::kNoFlatIndex && PointInBox(o, node->m_min, node->m_max) &&
          PointInBox(e, node->m_min, node->m_max)) {
        start = node;
        fromCache = true;
      } else {
        cache.SetMeshNode(this, nullptr);
      }
    } else {
      cache.SetMeshNode(this, &m_triangleRoot);
    }
  }
  query.m_foundNode = fromCache ? start : nullptr;
  // The whole ray: a walk that starts at the root or at a cached node (which holds both ends).
  RayWalk(start->m_flatIndex, ray, 0.0f, ray.length);
  if (query.m_cache && (fromCache || query.m_foundNode))
    query.m_cache->SetMeshNode(this, static_cast<TriangleOctree*>(const_cast<void*>(query.m_foundNode)));
  if (!ray.bestTriangle) return false;
  detail.Fill(*this, *ray.bestTriangle);
  hit = LocalToWorld(m_position, m_rotation, ray.bestPoint);
  return true;
}

void CollisionMesh::RayWalk(int32_t start, RayWalkState& ray, float enter, float leave) {
  CollisionQuery& query = *ray.query;
  struct Pending {
    int32_t node;
    float enter, leave;
  };
  // Each level pushes at most its children, and the tree's depth is bounded.
  constexpr int kCapacity = kRayLanes * (TriangleOctree::kMaxDepth + 2);
  Pending stack[kCapacity];
  int top = 0;
  Pending at{start, enter, leave};
  // The deepest node holding the whole ray, for the client's cache.
  auto noteFound = [&query, &ray](TriangleOctree* node) {
    if (query.m_cache && query.m_foundNode != node && PointInBox(ray.origin, node->m_min, node->m_max) &&
        PointInBox(ray.end, node->m_min, node->m_max))
      query.m_foundNode = node;
  };
  for (;;) {
    // Children are walked nearest first; one that starts beyond the best hit can hold nothing
    // nearer. A little slack: the entry is worked out in floats, as are the hits it is
    // compared with.
    const float near = std::max(0.0f, at.enter - 1e-3f);
    if (near * near * ray.directionSquared <= ray.best) {
      if (at.node < 0) {
        const RayLeafRange& leaf = m_rayLeaves[static_cast<size_t>(~at.node)];
        noteFound(leaf.node);
        RayLeaf(leaf.first, leaf.count, ray, at.enter, at.leave);
      } else {
        const RayNode& n = m_rayNodes[static_cast<size_t>(at.node)];
        noteFound(n.node);
        alignas(16) float entries[kRayLanes], exits[kRayLanes];
        uint32_t crossed = CrossedChildren(n, ray.origin, ray.inverse, ray.length, entries, exits);
        // Crossed children by entry, nearest first (ties in child order); the nearest is walked
        // next, the others wait on the stack farthest first.
        int order[kRayLanes];
        int count = 0;
        while (crossed) {
          const int lane = __builtin_ctz(crossed);
          crossed &= crossed - 1;
          int i = count++;
          for (; i > 0 && entries[order[i - 1]] > entries[lane]; --i) order[i] = order[i - 1];
          order[i] = lane;
        }
        if (count > 0) {
          for (int i = std::min(count, kCapacity - top + 1); i-- > 1;)
            stack[top++] = {n.child[order[i]], entries[order[i]], exits[order[i]]};
          at = {n.child[order[0]], entries[order[0]], exits[order[0]]};
          continue;
        }
      }
    }
    if (top == 0) return;
    at = stack[--top];
  }
}

void CollisionMesh::RayLeaf(int32_t first, int32_t count, RayWalkState& ray, float enter, float leave) {
  if (count <= 0) return;
  const Vector3 &o = ray.origin, &d = ray.direction;
  // Only the stretch of the ray inside this leaf, and before the best hit so far, can still
  // hit: its box turns away most of the leaf's triangles.
  if (ray.best < 999999.0f) leave = std::min(leave, std::sqrt(ray.best / ray.directionSquared) + 1e-3f);
  const Vector3 a = o + d * enter, b = o + d * leave, slack(1e-3f, 1e-3f, 1e-3f);
  const Vector3 lo = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)) - slack;
  const Vector3 hi = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) + slack;
  const TriangleQuad* quad = m_quads.data() + first;
  const TriangleQuad* const last = quad + count;
#if defined(__SSE2__)
  const __m128 lx = _mm_set1_ps(lo.x), ly = _mm_set1_ps(lo.y), lz = _mm_set1_ps(lo.z);
  const __m128 hx = _mm_set1_ps(hi.x), hy = _mm_set1_ps(hi.y), hz = _mm_set1_ps(hi.z);
  const __m128i mask = _mm_set1_epi32(static_cast<int32_t>(ray.mask)), none = _mm_setzero_si128();
  for (; quad != last; ++quad) {
    const __m128i flags = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(quad->flags)), mask);
    __m128 away = _mm_castsi128_ps(_mm_cmpeq_epi32(flags, none));
    away = _mm_or_ps(away, _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(quad->hi[0]), lx), _mm_cmpgt_ps(_mm_load_ps(quad->lo[0]), hx)));
    away = _mm_or_ps(away, _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(quad->hi[1]), ly), _mm_cmpgt_ps(_mm_load_ps(quad->lo[1]), hy)));
    away = _mm_or_ps(away, _mm_or_ps(_mm_cmplt_ps(_mm_load_ps(quad->hi[2]), lz), _mm_cmpgt_ps(_mm_load_ps(quad->lo[2]), hz)));
    for (uint32_t near = ~static_cast<uint32_t>(_mm_movemask_ps(away)) & 15u; near; near &= near - 1)
      RayTriangle(quad->index[__builtin_ctz(near)], ray);
  }
#else
  for (; quad != last; ++quad) {
    for (int i = 0; i < 4; ++i) {
      if (!(quad->flags[i] & ray.mask) || quad->hi[0][i] < lo.x || quad->lo[0][i] > hi.x || quad->hi[1][i] < lo.y ||
          quad->lo[1][i] > hi.y || quad->hi[2][i] < lo.z || quad->lo[2][i] > hi.z)
        continue;
      RayTriangle(quad->index[i], ray);
    }
  }
#endif
}

inline void CollisionMesh::RayTriangle(int32_t index, RayWalkState& ray) {
  CollisionTriangle& t = m_triangleStore[static_cast<size_t>(index)];
  if (t.m_stamp == ray.query->m_stamp) return;
  t.m_stamp = ray.query->m_stamp;
  const TriangleRayData& r = m_rayData[static_cast<size_t>(index)];
  const Vector3 &o = ray.origin, &d = ray.direction;
  Vector3 p;
  float d2 = 0.0f;
  if (ray.straightDown) {
    if (!CollisionTriangle::ProbeDown(r.p0, r.p1, r.p2, r.normal, r.sides, o, d, ray.end, p)) return;
    d2 = (p - o).LengthSquared();
  } else {
    const float nd = r.normal.Dot(d);
    if (nd >= 0.0f) return;  // back faces are never hit
    const float along = (r.planeDistance - r.normal.Dot(o)) / nd;
    if (along < 0.0f || along > ray.length) return;
    d2 = along * along * ray.directionSquared;
    if (d2 >= ray.best) return;
    p = o + d * along;
    const Vector3 w = p - r.p0;
    const float w1 = w.Dot(r.e1), w2 = w.Dot(r.e2);
    const float x = w1 * r.e22 - w2 * r.e12;
    const float y = w2 * r.e11 - w1 * r.e12;
    if (std::signbit(x) || std::signbit(y) || !std::signbit(x + y - r.det)) return;
  }
  if (d2 >= ray.best) return;
  ray.best = d2;
  ray.bestTriangle = &t;
  ray.bestPoint = p;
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
  // The box's corners lie within this sphere round its position, whatever its turn; a triangle
  // whose bounds miss the sphere's box (with room for rounding) cannot overlap it.
  const Vector3& bmin = box->m_localBoxMin;
  const Vector3& bmax = box->m_localBoxMax;
  const float radius = Vector3(std::max(std::fabs(bmin.x), std::fabs(bmax.x)), std::max(std::fabs(bmin.y), std::fabs(bmax.y)),
                               std::max(std::fabs(bmin.z), std::fabs(bmax.z)))
                           .Length();
  const Vector3 at = WorldToLocal(m_position, m_rotation, box->m_position);
  const float room = radius * 1.001f + 1e-3f + 1e-5f * (std::fabs(at.x) + std::fabs(at.y) + std::fabs(at.z));
  // (Turns that are not unit quaternions scale: no bound then.)
  auto unit = [](const Quaternion& q) { return std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-4f; };
  const Vector3 roomV = unit(m_rotation) && unit(box->m_rotation) ? Vector3(room, room, room)
                                                                  : Vector3(INFINITY, INFINITY, INFINITY);
  const OverlapReach near{at - roomV, at + roomV};

  const bool cached = query && query->m_cache;
  if (cached) {
    CollisionQueryCache& cache = *query->m_cache;
    TriangleOctree* node = nullptr;
    if (cache.FindMeshNode(this, node)) {
      if (node && BoxInBox(qmin, qmax, node->m_min, node->m_max)) {
        query->m_foundNode = node;
        const bool result = OverlapWalk(*node, query, qmin, qmax, centre, near, *box, out, surfaceMask);
        cache.SetMeshNode(this, static_cast<TriangleOctree*>(const_cast<void*>(query->m_foundNode)));
        return result;
      }
      cache.SetMeshNode(this, nullptr);
    } else {
      cache.SetMeshNode(this, &m_triangleRoot);
    }
    query->m_foundNode = nullptr;
  }
  const bool result = OverlapWalk(m_triangleRoot, query, qmin, qmax, centre, near, *box, out, surfaceMask);
  if (cached && query->m_foundNode)
    query->m_cache->SetMeshNode(this, static_cast<TriangleOctree*>(const_cast<void*>(query->m_foundNode)));
  return result;
}

bool CollisionMesh::OverlapWalk(TriangleOctree& node, CollisionQuery* query, const Vector3& qmin, const Vector3& qmax,
                                const Vector3& centre, const OverlapReach& reach, BoxCollider& box,
                                CollisionTriangle** out, uint32_t mask) {
  if (query && query->m_cache && query->m_foundNode != &node && BoxInBox(qmin, qmax, node.m_min, node.m_max))
    query->m_foundNode = &node;
  const Vector3 r(box.m_radius, box.m_radius, box.m_radius);
  for (TriangleOctree* child : node.m_children) {
    if (BoxesOverlap(centre - r, centre + r, child->m_min, child->m_max) &&
        OverlapWalk(*child, query, qmin, qmax, centre, reach, box, out, mask))
      return true;
  }
  if (!node.m_items) return false;
  Vector3 boxMin = box.m_localBoxMin, boxMax = box.m_localBoxMax;
  for (CollisionTriangle* t : *node.m_items) {
    if (!(t->m_flags & mask) || t->m_stamp == box.m_stamp) continue;
    t->m_stamp = box.m_stamp;
    const Vector3 &a = *t->m_p0, &b = *t->m_p1, &c = *t->m_p2;
    if (std::max(a.x, std::max(b.x, c.x)) < reach.min.x || std::min(a.x, std::min(b.x, c.x)) > reach.max.x ||
        std::max(a.y, std::max(b.y, c.y)) < reach.min.y || std::min(a.y, std::min(b.y, c.y)) > reach.max.y ||
        std::max(a.z, std::max(b.z, c.z)) < reach.min.z || std::min(a.z, std::min(b.z, c.z)) > reach.max.z)
      continue;
    Vector3 p[3] = {a, b, c};
    for (Vector3& v : p) v = WorldToLocal(box.m_position, box.m_rotation, LocalToWorld(m_position, m_rotation, v));
    if (!TriangleBoxOverlap(p[0], p[1], p[2], boxMin, boxMax)) continue;
    if (out) *out = t;
    return true;
  }
  return false;
}
