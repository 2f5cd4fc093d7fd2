// QueryMemo: one controller query (a ray cast, or an overlap of the controller's own test box)
// remembered with the answer it gave, so that the same query asked again of an unchanged world
// is answered without walking it. A standing character asks the same ground ray and the same
// body overlap every step. "The same" is every input the walk reads: the query's fields and
// ignore list, the test box's placement, the query cache's remembered nodes, and the world's
// change count (see Collider::ChangeCount). A replay leaves the query, the result, the stamp
// counter and the ignored colliders as the walk would have.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/collision/collision/CollisionQuery.h"

class BoxCollider;
class Collider;
class CollisionWorld;

class QueryMemo {
 public:
  // Off: every query walks the world (the plain path tests and benchmarks compare against).
  static void SetEnabled(bool on);
  static bool IsEnabled();
  // How many queries were answered from memory so far (tests check the memory was used).
  static uint64_t ReplayCount();

  // As CollisionWorld::RayCast.
  bool RayCast(CollisionWorld& world, CollisionQuery& query, CollisionResult& result);
  // As CollisionWorld::OverlapCollider with the box as the query collider.
  bool OverlapBox(CollisionWorld& world, CollisionQuery& query, CollisionResult& result, BoxCollider& box);
  void Forget() { m_valid = false; }

 private:
  // Every field a walk reads of the query (a ray its segment, an overlap its box), and of the box.
  struct Key {
    uint32_t flags = 0, surfaceMask = 0, typeMask = 0;
    Vector3 centre, direction;
    float length = 0.0f;
    const Collider* queryCollider = nullptr;
    const CollisionQueryCache* cache = nullptr;
    const CollisionWorld* world = nullptr;
    // The ignore list: a character's is its body alone, kept here so that comparing it reads no
    // other memory; longer ones spill into the vector.
    static constexpr size_t kInlineIgnores = 2;
    size_t ignoreCount = 0;
    Collider* ignoreInline[kInlineIgnores] = {};
    std::vector<Collider*> ignoreSpill;
    // The box: what its derived shape is built from, and the shape's bounds.
    Vector3 position, size, halfExtents, sphereCentre, boxMin, boxMax;
    Quaternion rotation;
    float boxRadius = 0.0f;
    uint32_t boxFlags = 0, boxType = 0, shapeless = 0, dirty = 0;
    uint8_t active = 0;
  };
  // What the walks may change in the query cache (the map by its edit count).
  struct CacheState {
    const Collider* lastMesh = nullptr;
    TriangleOctree** lastEntry = nullptr;
    TriangleOctree* lastNode = nullptr;
    ColliderOctree* staticNode = nullptr;
    uint64_t mapEdits = 0;
  };

  static void Capture(Key& key, const CollisionWorld& world, const CollisionQuery& query, const BoxCollider* box);
  static bool Same(const Key& a, const CollisionWorld& world, const CollisionQuery& query, const BoxCollider* box);
  static void Capture(CacheState& state, const CollisionQueryCache* cache);
  static bool Same(const CacheState& state, const CollisionQueryCache* cache);
  bool CanReplay(const CollisionWorld& world, const CollisionQuery& query, const BoxCollider* box) const;
  // Before a walk: its inputs and the cache it starts from.
  void Begin(const CollisionWorld& world, const CollisionQuery& query, const BoxCollider* box);
  // After it: remembered when it left the world and the cache as it found them.
  void End(const CollisionQuery& query, const CollisionResult& result, bool found, const BoxCollider* box);
  // What every replay does first: the ignored colliders, the stamps and the cleared result.
  void BeginReplay(CollisionWorld& world, CollisionQuery& query, CollisionResult& result, BoxCollider* box) const;

  bool m_valid = false;
  uint64_t m_changes = 0;
  Key m_key;
  CacheState m_cache;
  // The answer: what the walk wrote of the query and the result.
  bool m_found = false;
  const void* m_foundNode = nullptr;
  uint8_t m_hit = 0;
  std::vector<CollisionCandidate> m_candidates;
  Collider* m_nearest = nullptr;
  Vector3 m_hitPoint;
  CollisionHitDetail m_hitDetail;
  float m_nearestDistanceSquared = 0.0f;
  // The stamps the walk drew (a box meeting a mesh draws its own) and which of them it left on
  // the box (-1: none).
  uint32_t m_stampCount = 0;
  int32_t m_boxStamp = -1;
  uint32_t m_firstStamp = 0;  // while walking: the counter before the walk
};
