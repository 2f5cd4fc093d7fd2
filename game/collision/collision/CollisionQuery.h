// What a query of the collision world takes and gives: CollisionQuery (what to look for and
// how to filter), CollisionQueryCache (a client's remembered start nodes, one per querying
// character), CollisionHitDetail (a world-space copy of the triangle hit), CollisionCandidate
// and CollisionResult. A cache is told when a mesh it names is removed or rebuilt, so it never
// leads a walk into a freed node.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/Math3D.h"
#include "game/collision/collision/CollisionEdge.h"
#include "game/collision/collision/CollisionOctree.h"
#include "game/collision/collision/CollisionTriangle.h"
#include "game/collision/collision/SurfaceFlags.h"

class Collider;

class CollisionQueryCache {
 public:
  CollisionQueryCache();
  ~CollisionQueryCache();
  CollisionQueryCache(const CollisionQueryCache&) = delete;
  CollisionQueryCache& operator=(const CollisionQueryCache&) = delete;

  // Forgets the entry of that collider (removed or rebuilt) in every live cache.
  static void PurgeCollider(const Collider* collider);
  // Forgets every cached static-tree node (the static tree is rebuilt or destroyed).
  static void PurgeStaticNodes();
  void Clear();
  // Whether the mesh has an entry, and its node. The last one looked up is remembered with a
  // copy of its node, since a character's queries meet the same ground mesh again and again and
  // the map's entry is seldom in the processor's cache.
  bool FindMeshNode(const Collider* mesh, TriangleOctree*& node);
  // Makes or updates the mesh's entry.
  void SetMeshNode(const Collider* mesh, TriangleOctree* node);

  const Collider* m_lastMesh = nullptr;  // the last map position looked up
  TriangleOctree** m_lastEntry = nullptr;  // its entry (null: none)
  TriangleOctree* m_lastNode = nullptr;    // the entry's node while m_lastEntry is set
  ColliderOctree* m_staticNode = nullptr;
  std::unordered_map<const Collider*, TriangleOctree*> m_meshNodes;
  // Moves whenever an entry of the map is added, removed or repointed: whoever saw the map at
  // one count knows it unchanged at the same count without walking it.
  uint64_t m_mapEdits = 0;
};

class CollisionQuery {
 public:
  static constexpr uint32_t kStopAtFirst = 0x1;
  static constexpr uint32_t kReportDetail = 0x2;

  CollisionQuery() = default;
  // Cache, flags and masks back to their construction values.
  void RestoreDefaults();

  CollisionQueryCache* m_cache = nullptr;
  const void* m_foundNode = nullptr;
  uint32_t m_flags = 0;
  uint32_t m_surfaceMask = SurfaceFlags::kDefaultQueryMask;
  uint32_t m_typeMask = 0xFFFF;
  uint8_t m_restore = 1;
  std::vector<Collider*> m_ignore;
  Vector3 m_centre;
  float m_radius = 1.0f;
  float m_margin = 0.0f;
  Vector3 m_axisA = Vector3(0.0f, 0.0f, 1.0f);
  float m_minA = 0.0f;
  float m_maxA = 1.0f;
  Vector3 m_axisB = Vector3(0.0f, -1.0f, 0.0f);
  float m_minB = 0.0001f;
  float m_maxB = 1.0f;
  Vector3 m_direction = Vector3(0.0f, 0.0f, -1.0f);
  float m_length = 999999.0f;
  Collider* m_queryCollider = nullptr;
  uint32_t m_stamp = 0;
};

class CollisionHitDetail {
 public:
  CollisionHitDetail() { Repoint(); }
  CollisionHitDetail(const CollisionHitDetail& other) { *this = other; }
  CollisionHitDetail& operator=(const CollisionHitDetail& other);

  // World normal and corners of a collider's triangle; the view points at this detail's copies.
  void Fill(const Collider& collider, const CollisionTriangle& triangle);
  void Clear();

  Vector3 m_normal;
  Vector3 m_p0;
  Vector3 m_p1;
  Vector3 m_p2;
  CollisionTriangle m_view;
  Collider* m_collider = nullptr;
  const CollisionTriangle* m_triangle = nullptr;

 private:
  void Repoint();
};

struct CollisionCandidate {
  Collider* collider = nullptr;
  CollisionTriangle* detail = nullptr;
};

class CollisionResult {
 public:
  // Hit, candidates, nearest collider and contacts; the rest keeps its values.
  void Clear();

  uint8_t m_hit = 0;
  std::vector<CollisionCandidate> m_candidates;
  Vector3 m_normal;
  Collider* m_nearest = nullptr;
  Vector3 m_hitPoint;
  CollisionHitDetail m_hitDetail;
  std::vector<CollisionContact> m_contacts;
  float m_nearestDistanceSquared = 0.0f;
};
