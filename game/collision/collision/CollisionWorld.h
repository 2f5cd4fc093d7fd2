// CollisionWorld: the one place that knows every collider of the running level. Static
// colliders go into an octree built once after the level has loaded; colliders that move,
// appear or disappear later live in a dynamic list (the dynamic root's items, in no particular
// order) binned on a grid, and a query visits the listed colliders near it in the order they
// joined the list, as a walk of the list in that order would. Four queries run against it: sphere
// overlap, overlap with a query collider, ledge-contact search and nearest-hit ray cast.
// Game thread only: queries change shared state (stamps, ignored colliders' active flags).
#pragma once
#include <cstdint>
#include <vector>

#include "game/collision/collision/Collider.h"
#include "game/collision/collision/CollisionOctree.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/DynamicGrid.h"

class CollisionWorld {
 public:
  // Debug drawing modes the debug menu cycles through.
  static constexpr int32_t kDebugOff = 0;
  static constexpr int32_t kDebugBoxes = 1;
  static constexpr int32_t kDebugMeshes = 2;
  static constexpr int32_t kDebugAll = 3;
  static constexpr float kDebugDrawDistance = 9999999.0f;

  // The world, made empty on first call; null only when out of memory.
  static CollisionWorld* GetInstance();
  static CollisionWorld* Peek() { return s_instance; }
  // Frees the world, its trees and lists (not the colliders).
  static void DestroyInstance();
  // The next query stamp (never 0, which marks an item no query has tested).
  static uint32_t NextStamp();
  static uint32_t PeekStamp() { return s_stampCounter; }
  // For tests of the wrap: the value the next stamp is drawn from.
  static void SetStampCounter(uint32_t value) { s_stampCounter = value; }
  // The collision debug mode lives with the debug menu, whose "Draw collisions" option cycles
  // it; these read and write the same value.
  static int32_t GetDebugMode();
  static void SetDebugMode(int32_t mode);
  // 0 -> 1 -> 2 -> 3 -> 0.
  static int32_t CycleDebugMode();

  CollisionWorld();
  ~CollisionWorld();
  CollisionWorld(const CollisionWorld&) = delete;
  CollisionWorld& operator=(const CollisionWorld&) = delete;

  // Registers a collider (null ignored); see the lists it lands in by its flags and the build.
  void AddCollider(Collider* collider);
  // Forgets every listing of the collider and every cache entry naming it (null ignored).
  void RemoveCollider(Collider* collider);
  // Static colliders into the static tree, the other active ones into the dynamic list.
  void Build();
  bool IsBuilt() const { return m_dynamicRoot.m_items != nullptr; }
  void AddToDynamicList(Collider* collider);
  bool RemoveFromDynamicTree(Collider* collider);
  void MoveStaticToDynamic(Collider* collider);
  // A listed moving collider's bounding sphere changed.
  void DynamicMoved(Collider* collider);
  bool IsDynamic(const Collider* collider) const;

  // Each returns true when it found something.
  bool OverlapSphere(CollisionQuery& query, CollisionResult& result);
  bool OverlapCollider(CollisionQuery& query, CollisionResult& result);
  bool CollectContacts(CollisionQuery& query, CollisionResult& result);
  bool RayCast(CollisionQuery& query, CollisionResult& result);
  // What a query does to the colliders it ignores (their place in the moving list), without the
  // walks: for a caller that already knows the query's answer.
  void ReplayIgnores(CollisionQuery& query);

  // Draws the registered colliders the debug mode selects (triangles and ledge edges).
  void DrawDebug(float maxDistance);

  const std::vector<Collider*>& GetColliders() const { return m_colliders; }
  const ColliderOctree& GetStaticRoot() const { return m_staticRoot; }
  const ColliderOctree& GetDynamicRoot() const { return m_dynamicRoot; }

 private:
  // Steps 1-3 and 5-6 of every query around its walks.
  struct IgnoreScope;
  bool Passes(const Collider* c, const CollisionQuery& query) const;
  bool SphereWalk(const ColliderOctree& node, CollisionQuery& query, CollisionResult& result);
  bool ColliderWalk(ColliderOctree& node, CollisionQuery& query, CollisionResult& result);
  void ContactWalk(const ColliderOctree& node, CollisionQuery& query, CollisionResult& result);
  bool RayWalk(ColliderOctree& node, CollisionQuery& query, CollisionResult& result);
  // The listed moving colliders near a rectangle of the ground plan whose kinds the query's
  // masks take, in list order.
  const std::vector<Collider*>& Nearby(float x0, float y0, float x1, float y1, const CollisionQuery& query);
  // The four walks' tests of one node's items (the static tree's nodes or the nearby movers).
  bool SphereItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result);
  bool ColliderItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result);
  void ContactItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result);
  bool RayItems(const std::vector<Collider*>& items, CollisionQuery& query, CollisionResult& result);
  bool DynamicSphere(CollisionQuery& query, CollisionResult& result);
  bool DynamicCollider(CollisionQuery& query, CollisionResult& result);
  void DynamicContacts(CollisionQuery& query, CollisionResult& result);
  bool DynamicRay(CollisionQuery& query, CollisionResult& result);
  void RemoveDynamic(Collider* collider);
  // Listed in this world's dynamic list, and the world its membership updates reach.
  bool ListedHere(const Collider* collider) const;
  // A listed collider leaves the list and joins it again at once.
  void Rejoin(Collider* collider);

  std::vector<Collider*> m_colliders;
  ColliderOctree m_staticRoot;
  ColliderOctree m_dynamicRoot;
  uint8_t m_walkingStatic = 0;
  DynamicGrid m_grid;
  std::vector<Collider*> m_nearby;
  uint64_t m_dynamicJoins = 0;

  static inline CollisionWorld* s_instance = nullptr;
  static inline uint32_t s_stampCounter = 1;
};
