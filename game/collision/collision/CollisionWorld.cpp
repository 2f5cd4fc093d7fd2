// The collision world: registration, the build, list membership and the four queries.
#include "game/collision/collision/CollisionWorld.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "game/application/DebugMenu.h"
#include "game/collision/collision/CollisionGeometry.h"

namespace {

bool RayNearNode(const Vector3& o, const Vector3& d, float length, const ColliderOctree& node) {
  const float t = std::clamp(d.Dot(node.m_centre - o), 0.0f, length);
  return (o + d * t - node.m_centre).LengthSquared() <= node.m_radius * node.m_radius;
}

// Strictly nearer than the reach on each axis.
bool AxesWithin(const Vector3& a, const Vector3& b, float reach) {
  return std::fabs(a.x - b.x) < reach && std::fabs(a.y - b.y) < reach && std::fabs(a.z - b.z) < reach;
}

}  // namespace

// Switches the query's ignored colliders off for the walks and gives each its own active flag
// back afterwards (one switched off before the query stays off).
struct CollisionWorld::IgnoreScope {
  explicit IgnoreScope(CollisionQuery& q) : query(q) {
    saved.reserve(q.m_ignore.size());
    for (Collider* c : q.m_ignore) {
      saved.push_back(c ? c->m_active : 0);
      if (c && c->m_active) {
        c->m_active = 0;
        c->UpdateWorldMembership();
      }
    }
  }
  ~IgnoreScope() {
    // In reverse, so that a collider listed twice ends with the flag it had before the query.
    for (size_t i = query.m_ignore.size(); i-- > 0;) {
      Collider* c = query.m_ignore[i];
      if (!c || i >= saved.size() || c->m_active == saved[i]) continue;
      c->m_active = saved[i];
      c->UpdateWorldMembership();
    }
  }
  CollisionQuery& query;
  std::vector<uint8_t> saved;
};

CollisionWorld* CollisionWorld::GetInstance() {
  if (!s_instance) s_instance = new (std::nothrow) CollisionWorld();
  return s_instance;
}

void CollisionWorld::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

uint32_t CollisionWorld::NextStamp() {
  const uint32_t stamp = s_stampCounter++;
  if (s_stampCounter == 0) s_stampCounter = 1;
  return stamp == 0 ? NextStamp() : stamp;
}

int32_t CollisionWorld::GetDebugMode() { return g_collisionDebugMode; }

void CollisionWorld::SetDebugMode(int32_t mode) { g_collisionDebugMode = mode & 3; }

int32_t CollisionWorld::CycleDebugMode() {
  g_collisionDebugMode = (g_collisionDebugMode + 1) & 3;
  return g_collisionDebugMode;
}

CollisionWorld::CollisionWorld() = default;

// The colliders are not touched: their owners may have freed them already.
CollisionWorld::~CollisionWorld() { CollisionQueryCache::PurgeStaticNodes(); }

void CollisionWorld::AddCollider(Collider* collider) {
  if (!collider) return;
  if (collider->m_static || !IsBuilt()) {
    m_colliders.push_back(collider);
  } else if (collider->m_active) {
    collider->m_world = this;
    AddToDynamicList(collider);
  }
  collider->m_world = this;
}

void CollisionWorld::RemoveCollider(Collider* collider) {
  if (!collider) return;
  // Every listing goes: a freed collider must not stay in any leaf or list.
  m_colliders.erase(std::remove(m_colliders.begin(), m_colliders.end(), collider), m_colliders.end());
  m_staticRoot.RemoveAll(collider);
  m_dynamicRoot.RemoveAll(collider);
  CollisionQueryCache::PurgeCollider(collider);
  if (collider->m_world == this) collider->m_world = nullptr;
}

void CollisionWorld::Build() {
  std::vector<Collider*> copy = m_colliders;
  CollisionQueryCache::PurgeStaticNodes();
  m_staticRoot.Clear();
  ColliderOctree::ComputeRootBounds(m_staticRoot, copy);
  m_staticRoot.Build(copy, m_staticRoot.IsBig());
  m_dynamicRoot.Clear();
  m_dynamicRoot.SetBounds(m_staticRoot.m_min, m_staticRoot.m_max);
  if (!m_dynamicRoot.m_items) m_dynamicRoot.m_items = std::make_unique<std::vector<Collider*>>();
  for (Collider* c : copy) {
    if (c && !c->m_static && c->m_active) AddToDynamicList(c);
  }
}

void CollisionWorld::AddToDynamicList(Collider* collider) {
  if (!collider || !IsBuilt() || !collider->m_active || collider->m_static) return;
  std::vector<Collider*>& items = *m_dynamicRoot.m_items;
  if (std::find(items.begin(), items.end(), collider) == items.end()) items.push_back(collider);
}

bool CollisionWorld::RemoveFromDynamicTree(Collider* collider) {
  if (!collider || !IsBuilt()) return false;
  return m_dynamicRoot.Remove(collider);
}

void CollisionWorld::MoveStaticToDynamic(Collider* collider) {
  if (!collider) return;
  // A static collider may be listed in several leaves; none may keep it.
  const bool found = m_staticRoot.RemoveAll(collider) > 0;
  if (found && IsBuilt() && collider->m_active && !collider->m_static) AddToDynamicList(collider);
}

bool CollisionWorld::Passes(const Collider* c, const CollisionQuery& query) const {
  return c && c->m_active && c->m_stamp != query.m_stamp && (query.m_typeMask & c->m_type) != 0 &&
         (query.m_surfaceMask & c->m_surfaceFlags) != 0;
}

namespace {
void NormaliseAccumulated(CollisionResult& result) {
  if (!result.m_candidates.empty() && result.m_normal.LengthSquared() != 0.0f) result.m_normal.Normalize();
}
}  // namespace

bool CollisionWorld::OverlapSphere(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(query);
  query.m_stamp = NextStamp();
  result.Clear();
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  m_walkingStatic = 0;
  bool found = SphereWalk(m_dynamicRoot, query, result);
  if (!(found && stop)) {
    m_walkingStatic = 1;
    found = SphereWalk(m_staticRoot, query, result) || found;
  }
  NormaliseAccumulated(result);
  return found;
}

bool CollisionWorld::SphereWalk(const ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  bool found = false;
  if (node.m_items) {
    for (Collider* c : *node.m_items) {
      if (!Passes(c, query)) continue;
      c->m_stamp = query.m_stamp;
      const float reach = c->m_radius + query.m_radius;
      if (!AxesWithin(c->m_worldSphereCentre, query.m_centre, reach)) continue;
      if ((c->m_worldSphereCentre - query.m_centre).LengthSquared() >= reach * reach) continue;
      result.m_hit = 1;
      result.m_candidates.push_back(CollisionCandidate{c, nullptr});
      found = true;
      if (stop) return true;
    }
  }
  const Vector3 r(query.m_radius, query.m_radius, query.m_radius);
  for (const ColliderOctree* child : node.m_children) {
    if (!BoxesOverlap(query.m_centre - r, query.m_centre + r, child->m_min, child->m_max)) continue;
    if (SphereWalk(*child, query, result)) {
      found = true;
      if (stop) return true;
    }
  }
  return found;
}

bool CollisionWorld::OverlapCollider(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(query);
  query.m_stamp = NextStamp();
  result.Clear();
  Collider* s = query.m_queryCollider;
  if (!s) return false;
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  m_walkingStatic = 0;
  bool found = ColliderWalk(m_dynamicRoot, query, result);
  if (!(found && stop)) {
    m_walkingStatic = 1;
    ColliderOctree* start = &m_staticRoot;
    if (query.m_cache) {
      ColliderOctree* cached = query.m_cache->m_staticNode;
      if (cached && BoxInBox(s->m_worldBoxMin, s->m_worldBoxMax, cached->m_min, cached->m_max)) {
        start = cached;
      } else {
        query.m_cache->m_staticNode = nullptr;
      }
    }
    found = ColliderWalk(*start, query, result) || found;
  }
  m_walkingStatic = 0;
  NormaliseAccumulated(result);
  return found;
}

bool CollisionWorld::ColliderWalk(ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  Collider* s = query.m_queryCollider;
  const bool stop = query.m_flags & CollisionQuery::kStopAtFirst;
  if (m_walkingStatic && query.m_cache && query.m_cache->m_staticNode != &node &&
      BoxInBox(s->m_worldBoxMin, s->m_worldBoxMax, node.m_min, node.m_max))
    query.m_cache->m_staticNode = &node;
  s->m_stamp = query.m_stamp;
  bool found = false;
  if (node.m_items) {
    for (Collider* k : *node.m_items) {
      if (k == s || !Passes(k, query)) continue;
      k->m_stamp = query.m_stamp;
      if (!AxesWithin(s->m_worldSphereCentre, k->m_worldSphereCentre, s->m_radius + k->m_radius)) continue;
      CollisionTriangle* detail = nullptr;
      const bool wantDetail = query.m_flags & CollisionQuery::kReportDetail;
      if (!s->Overlap(&query, k, wantDetail ? &detail : nullptr, query.m_surfaceMask)) continue;
      result.m_hit = 1;
      result.m_candidates.push_back(CollisionCandidate{k, detail});
      found = true;
      if (stop) return true;
    }
  }
  for (ColliderOctree* child : node.m_children) {
    if (!BoxesOverlap(s->m_worldBoxMin, s->m_worldBoxMax, child->m_min, child->m_max)) continue;
    if (ColliderWalk(*child, query, result)) {
      found = true;
      if (stop) return true;
    }
  }
  return found;
}

bool CollisionWorld::CollectContacts(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(query);
  query.m_stamp = NextStamp();
  result.Clear();
  m_walkingStatic = 0;
  ContactWalk(m_dynamicRoot, query, result);
  m_walkingStatic = 1;
  ContactWalk(m_staticRoot, query, result);
  m_walkingStatic = 0;
  NormaliseAccumulated(result);
  if (result.m_contacts.empty()) return false;
  std::sort(result.m_contacts.begin(), result.m_contacts.end(),
            [](const CollisionContact& a, const CollisionContact& b) { return a.m_distanceSquared < b.m_distanceSquared; });
  return true;
}

void CollisionWorld::ContactWalk(const ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  if (node.m_items) {
    for (Collider* c : *node.m_items) {
      if (!Passes(c, query)) continue;
      c->m_stamp = query.m_stamp;
      CollisionContact contact;
      if (c->CollectContact(query, contact)) result.m_contacts.push_back(contact);
    }
  }
  const Vector3 r(query.m_radius, query.m_radius, query.m_radius);
  for (const ColliderOctree* child : node.m_children) {
    if (BoxesOverlap(query.m_centre - r, query.m_centre + r, child->m_min, child->m_max))
      ContactWalk(*child, query, result);
  }
}

bool CollisionWorld::RayCast(CollisionQuery& query, CollisionResult& result) {
  IgnoreScope ignore(query);
  query.m_stamp = NextStamp();
  result.Clear();
  result.m_nearestDistanceSquared = 999999.0f;
  const Vector3 end = query.m_centre + query.m_direction * query.m_length;
  m_walkingStatic = 0;
  bool found = RayWalk(m_dynamicRoot, query, result);
  m_walkingStatic = 1;
  ColliderOctree* start = &m_staticRoot;
  if (query.m_cache) {
    ColliderOctree* cached = query.m_cache->m_staticNode;
    if (cached && PointInBox(query.m_centre, cached->m_min, cached->m_max) && PointInBox(end, cached->m_min, cached->m_max)) {
      start = cached;
    } else {
      query.m_cache->m_staticNode = nullptr;
    }
  }
  found = RayWalk(*start, query, result) || found;
  m_walkingStatic = 0;
  NormaliseAccumulated(result);
  return found;
}

bool CollisionWorld::RayWalk(ColliderOctree& node, CollisionQuery& query, CollisionResult& result) {
  const Vector3& o = query.m_centre;
  const Vector3& d = query.m_direction;
  const float length = query.m_length;
  const Vector3 end = o + d * length;
  if (m_walkingStatic && query.m_cache && query.m_cache->m_staticNode != &node && PointInBox(o, node.m_min, node.m_max) &&
      PointInBox(end, node.m_min, node.m_max))
    query.m_cache->m_staticNode = &node;
  bool found = false;
  if (node.m_items) {
    Vector3 hit;
    CollisionHitDetail detail;
    const Vector3 mid = o + d * (length * 0.5f);
    for (Collider* c : *node.m_items) {
      if (!Passes(c, query)) continue;
      c->m_stamp = query.m_stamp;
      if (!AxesWithin(c->m_worldSphereCentre, mid, c->m_radius + length * 0.5f)) continue;
      if (!c->RayCast(query, hit, detail, query.m_surfaceMask)) continue;
      const float d2 = (hit - o).LengthSquared();
      if (d2 >= result.m_nearestDistanceSquared) continue;
      result.m_nearestDistanceSquared = d2;
      result.m_nearest = c;
      result.m_hitPoint = hit;
      result.m_hitDetail = detail;
      found = true;
    }
  }
  for (ColliderOctree* child : node.m_children) {
    if (RayNearNode(o, d, length, *child) && SegmentBoxOverlap(o, end, child->m_min, child->m_max))
      found = RayWalk(*child, query, result) || found;
  }
  return found;
}

void CollisionWorld::DrawDebug(float maxDistance) {
  const int32_t mode = GetDebugMode();
  if (mode == kDebugOff) return;
  for (Collider* c : m_colliders) {
    if (!c) continue;
    const bool wanted = mode == kDebugAll || (mode == kDebugBoxes && c->m_type == Collider::kTypeBox) ||
                        (mode == kDebugMeshes && c->m_type == Collider::kTypeMesh);
    if (wanted) c->DebugDraw(false, true, false, true, maxDistance);
  }
}
