// The collision mesh's ray cast and box overlap: octree walks that may start at the node a
// client's cache remembers, with per-triangle stamps and the downward probe for rays straight
// down.
#include <algorithm>
#include <cmath>

#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionQuery.h"

namespace {

bool RayNearSphere(const Vector3& o, const Vector3& d, float length, const Vector3& centre, float radiusSquared) {
  const float t = std::clamp(d.Dot(centre - o), 0.0f, length);
  return (o + d * t - centre).LengthSquared() <= radiusSquared;
}

bool OutsideBox(const CollisionTriangle& t, const Vector3& lo, const Vector3& hi) {
  const Vector3 &a = *t.m_p0, &b = *t.m_p1, &c = *t.m_p2;
  return (a.x < lo.x && b.x < lo.x && c.x < lo.x) || (a.x > hi.x && b.x > hi.x && c.x > hi.x) ||
         (a.y < lo.y && b.y < lo.y && c.y < lo.y) || (a.y > hi.y && b.y > hi.y && c.y > hi.y) ||
         (a.z < lo.z && b.z < lo.z && c.z < lo.z) || (a.z > hi.z && b.z > hi.z && c.z > hi.z);
}

}  // namespace

bool CollisionMesh::RayCast(CollisionQuery& query, Vector3& hit, CollisionHitDetail& detail, uint32_t surfaceMask) {
  const Vector3& wo = query.m_centre;
  const float t = std::clamp(query.m_direction.Dot(m_worldSphereCentre - wo), 0.0f, query.m_length);
  if ((wo + query.m_direction * t - m_worldSphereCentre).LengthSquared() > m_radiusSquared) return false;
  const Vector3 o = WorldToLocal(m_position, m_rotation, wo);
  const Vector3 d = WorldToLocalDir(m_rotation, query.m_direction);
  const Vector3 end = o + d * query.m_length;

  TriangleOctree** entry = nullptr;
  if (query.m_cache) {
    CollisionQueryCache& cache = *query.m_cache;
    cache.m_lastMesh = this;
    auto it = cache.m_meshNodes.find(this);
    if (it != cache.m_meshNodes.end()) {
      TriangleOctree* node = it->second;
      if (node && PointInBox(o, node->m_min, node->m_max) && PointInBox(end, node->m_min, node->m_max)) {
        query.m_foundNode = node;
        const bool result = RayWalk(*node, query, o, d, end, wo, hit, detail, surfaceMask);
        it->second = static_cast<TriangleOctree*>(const_cast<void*>(query.m_foundNode));
        return result;
      }
      it->second = nullptr;
      entry = &it->second;
    } else {
      entry = &(cache.m_meshNodes[this] = &m_triangleRoot);
    }
  }
  query.m_foundNode = nullptr;
  const bool result = RayWalk(m_triangleRoot, query, o, d, end, wo, hit, detail, surfaceMask);
  if (entry && query.m_foundNode) *entry = static_cast<TriangleOctree*>(const_cast<void*>(query.m_foundNode));
  return result;
}

bool CollisionMesh::RayWalk(TriangleOctree& node, CollisionQuery& query, const Vector3& o, const Vector3& d,
                            const Vector3& end, const Vector3& worldOrigin, Vector3& hit, CollisionHitDetail& detail,
                            uint32_t mask) {
  if (query.m_cache && query.m_foundNode != &node && PointInBox(o, node.m_min, node.m_max) &&
      PointInBox(end, node.m_min, node.m_max))
    query.m_foundNode = &node;
  bool answer = false;
  for (TriangleOctree* child : node.m_children) {
    if (RayNearSphere(o, d, query.m_length, child->m_centre, child->m_radius * child->m_radius) &&
        SegmentBoxOverlap(o, end, child->m_min, child->m_max))
      answer = RayWalk(*child, query, o, d, end, worldOrigin, hit, detail, mask) || answer;
  }
  if (!node.m_children.empty() || !node.m_items) return answer;
  float best = 999999.0f;
  if (detail.m_collider && detail.m_triangle) best = (hit - worldOrigin).LengthSquared();
  const bool straightDown = d.z == -1.0f;
  // The ray's box, a little wider than the ray so that rounding never turns away a triangle
  // the exact tests would hit; triangles wholly to one side of it cannot be hit.
  const Vector3 slack(1e-3f, 1e-3f, 1e-3f);
  const Vector3 lo = Vector3(std::min(o.x, end.x), std::min(o.y, end.y), std::min(o.z, end.z)) - slack;
  const Vector3 hi = Vector3(std::max(o.x, end.x), std::max(o.y, end.y), std::max(o.z, end.z)) + slack;
  for (CollisionTriangle* t : *node.m_items) {
    if (!(t->m_flags & mask) || t->m_stamp == query.m_stamp) continue;
    t->m_stamp = query.m_stamp;
    if (OutsideBox(*t, lo, hi)) continue;
    Vector3 p;
    const bool hitIt = straightDown ? t->ProbeDown(o, d, end, p) : t->IntersectRay(o, d, end, p);
    if (!hitIt) continue;
    const float d2 = (p - o).LengthSquared();
    if (d2 >= best) continue;
    detail.Fill(*this, *t);
    hit = LocalToWorld(m_position, m_rotation, p);
    best = d2;
    answer = true;
  }
  return answer;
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
