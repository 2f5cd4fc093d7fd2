// Query defaults, the registry of live caches, hit details and results.
#include "game/collision/collision/CollisionQuery.h"

#include <algorithm>

#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionGeometry.h"

namespace {
// Every live cache, so that removing or rebuilding a collider can purge their entries.
std::vector<CollisionQueryCache*>& LiveCaches() {
  // Built on the first call, which a cache's constructor makes, so the list is complete before any
  // static cache is and is destroyed after it.
  static std::vector<CollisionQueryCache*> caches;
  return caches;
}
}  // namespace

// Caches cannot be copied, so the address listed here stays that of the one object until its
// destructor takes it out.
CollisionQueryCache::CollisionQueryCache() { LiveCaches().push_back(this); }

CollisionQueryCache::~CollisionQueryCache() {
  std::vector<CollisionQueryCache*>& caches = LiveCaches();
  caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
}

bool CollisionQueryCache::FindMeshNode(const Collider* mesh, TriangleOctree*& node) {
  // A remembered miss has a null m_lastEntry and is looked up again. On a miss node comes back
  // null, but a null node can also belong to an entry, so callers must go by the return value.
  if (m_lastMesh != mesh || !m_lastEntry) {
    m_lastMesh = mesh;
    auto it = m_meshNodes.find(mesh);
    m_lastEntry = it == m_meshNodes.end() ? nullptr : &it->second;
    m_lastNode = m_lastEntry ? *m_lastEntry : nullptr;
  }
  node = m_lastNode;
  return m_lastEntry != nullptr;
}

// Entries of a node map keep their addresses while others come and go.
void CollisionQueryCache::SetMeshNode(const Collider* mesh, TriangleOctree* node) {
  if (m_lastMesh != mesh || !m_lastEntry) {
    m_lastMesh = mesh;
    const size_t before = m_meshNodes.size();
    // For a new mesh this inserts a null entry, so a first non-null node moves m_mapEdits twice,
    // once here and once below. Readers should compare the count for equality and not take it as a
    // number of meshes.
    m_lastEntry = &m_meshNodes[mesh];
    if (m_meshNodes.size() != before) ++m_mapEdits;
  } else if (m_lastNode == node) {
    return;
  }
  m_lastNode = node;
  if (*m_lastEntry != node) ++m_mapEdits;
  *m_lastEntry = node;
}

void CollisionQueryCache::Clear() {
  m_lastMesh = nullptr;
  m_lastEntry = nullptr;
  m_lastNode = nullptr;
  m_staticNode = nullptr;
  m_meshNodes.clear();
  ++m_mapEdits;
}

void CollisionQueryCache::PurgeCollider(const Collider* collider) {
  for (CollisionQueryCache* cache : LiveCaches()) {
    if (cache->m_meshNodes.erase(collider) != 0) ++cache->m_mapEdits;
    // The erase above frees the map entry m_lastEntry points at, so the remembered lookup must go
    // with it.
    if (cache->m_lastMesh == collider) {
      cache->m_lastMesh = nullptr;
      cache->m_lastEntry = nullptr;
      cache->m_lastNode = nullptr;
    }
  }
}

void CollisionQueryCache::PurgeStaticNodes() {
  for (CollisionQueryCache* cache : LiveCaches()) cache->m_staticNode = nullptr;
}

// The ignore list, the shape and ray fields and the stamp keep their values.
void CollisionQuery::RestoreDefaults() {
  m_cache = nullptr;
  m_flags = 0;
  m_surfaceMask = SurfaceFlags::kDefaultQueryMask;
  m_typeMask = 0xFFFF;
}

CollisionHitDetail& CollisionHitDetail::operator=(const CollisionHitDetail& other) {
  if (this == &other) return *this;
  m_normal = other.m_normal;
  m_p0 = other.m_p0;
  m_p1 = other.m_p1;
  m_p2 = other.m_p2;
  m_view = other.m_view;
  m_collider = other.m_collider;
  m_triangle = other.m_triangle;
  // The copied view still points at other's vectors; without this it would dangle once other is
  // gone.
  Repoint();
  return *this;
}

void CollisionHitDetail::Repoint() {
  m_view.m_p0 = &m_p0;
  m_view.m_p1 = &m_p1;
  m_view.m_p2 = &m_p2;
  m_view.m_normal = &m_normal;
}

void CollisionHitDetail::Fill(const Collider& collider, const CollisionTriangle& triangle) {
  const Vector3& pos = collider.m_position;
  const Quaternion& rot = collider.m_rotation;
  m_normal = LocalToWorldDir(rot, *triangle.m_normal);
  m_p0 = LocalToWorld(pos, rot, *triangle.m_p0);
  m_p1 = LocalToWorld(pos, rot, *triangle.m_p1);
  m_p2 = LocalToWorld(pos, rot, *triangle.m_p2);
  m_view.m_stamp = triangle.m_stamp;
  m_view.m_flags = triangle.m_flags;
  m_collider = const_cast<Collider*>(&collider);
  // Unlike the corners, this is the collider's own triangle and is valid no longer than that
  // triangle is.
  m_triangle = &triangle;
  Repoint();
}

void CollisionHitDetail::Clear() {
  m_collider = nullptr;
  m_triangle = nullptr;
}

void CollisionResult::Clear() {
  m_hit = 0;
  m_candidates.clear();
  m_nearest = nullptr;
  m_contacts.clear();
}
