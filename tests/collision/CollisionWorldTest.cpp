// The collision world: registration before and after the build, static to dynamic moves, the
// four queries (sphere, collider, contacts, ray) with filters, ignore lists, stop-at-first,
// sorting, the nearest hit across both trees, the static cache, removal, and query stamps.
#include <gtest/gtest.h>

#include <memory>

#include "game/collision/collision/BoxCollider.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::MakeMesh;
using collision_test::Soup;
using collision_test::WorldTest;

// The position is the box's centre and size is its full edge length: Box(Vector3(0, 0, -1), 2.0f)
// spans z from -2 to 0. The caller keeps ownership, since the world is only handed the raw
// pointer.
std::unique_ptr<BoxCollider> Box(const Vector3& at, float size = 1.0f, uint32_t flags = 1) {
  return std::make_unique<BoxCollider>(0, flags, at, Quaternion(), Vector3(size, size, size));
}

CollisionQuery Sphere(const Vector3& centre, float radius) {
  CollisionQuery q;
  q.m_centre = centre;
  q.m_radius = radius;
  return q;
}

// The direction has length one, so m_length is in world units: from z = 5 a length of 10 reaches
// down to z = -5.
CollisionQuery DownRay(const Vector3& from, float length) {
  CollisionQuery q;
  q.m_centre = from;
  q.m_direction = Vector3(0, 0, -1);
  q.m_length = length;
  return q;
}

// Each call builds a new query with no flags, ignore list or cache, so the answer depends only on
// the world's state. It searches the candidates for c instead of checking the return value,
// because another collider near the point would also make the query succeed.
bool Finds(CollisionWorld* world, const Vector3& at, Collider* c) {
  CollisionQuery q = Sphere(at, 0.1f);
  CollisionResult r;
  world->OverlapSphere(q, r);
  for (const CollisionCandidate& k : r.m_candidates)
    if (k.collider == c) return true;
  return false;
}

TEST_F(WorldTest, NothingIsFoundBeforeTheBuild) {
  auto a = Box(Vector3());
  world->AddCollider(a.get());
  // The back pointer is set on registration, before the collider can be found by a query.
  EXPECT_EQ(a->m_world, world);
  EXPECT_FALSE(world->IsBuilt());
  EXPECT_FALSE(Finds(world, Vector3(), a.get()));
  world->Build();
  EXPECT_TRUE(world->IsBuilt());
  EXPECT_TRUE(Finds(world, Vector3(), a.get()));
  world->AddCollider(nullptr);
  world->RemoveCollider(nullptr);
}

TEST_F(WorldTest, AStaticColliderMovedToTheDynamicListFollowsItsActiveFlag) {
  auto a = Box(Vector3(0, 0, 0));
  auto b = Box(Vector3(10, 0, 0));
  world->AddCollider(a.get());
  world->AddCollider(b.get());
  world->Build();
  // This makes b dynamic without a rebuild. From here on it can move and be found at its new
  // place, while a stays in the static tree.
  b->RemoveFromStaticTree();
  EXPECT_EQ(b->m_static, 0);
  b->SetPosition(Vector3(20, 0, 0));
  b->CommitUpdate();
  EXPECT_TRUE(Finds(world, Vector3(20, 0, 0), b.get()));
  b->m_active = 0;
  // Changing m_active is not enough by itself: this call brings the dynamic list into line with
  // the flag. As b is the only dynamic collider, the list must then be empty.
  b->UpdateWorldMembership();
  EXPECT_FALSE(Finds(world, Vector3(20, 0, 0), b.get()));
  EXPECT_FALSE(world->GetDynamicRoot().m_items->size());
  b->m_active = 1;
  b->UpdateWorldMembership();
  EXPECT_TRUE(Finds(world, Vector3(20, 0, 0), b.get()));
  EXPECT_TRUE(Finds(world, Vector3(), a.get()));
}

TEST_F(WorldTest, StaticCollidersAddedAfterTheBuildWaitForTheNextBuild) {
  auto a = Box(Vector3());
  world->AddCollider(a.get());
  world->Build();
  auto late = Box(Vector3(5, 0, 0));
  world->AddCollider(late.get());
  EXPECT_FALSE(Finds(world, Vector3(5, 0, 0), late.get()));
  auto mover = Box(Vector3(-5, 0, 0));
  // The flag has to be cleared before AddCollider, which uses it to choose between the dynamic
  // list and waiting for a build.
  mover->m_static = 0;
  world->AddCollider(mover.get());
  EXPECT_TRUE(Finds(world, Vector3(-5, 0, 0), mover.get()));  // dynamic: at once
  world->Build();
  EXPECT_TRUE(Finds(world, Vector3(5, 0, 0), late.get()));
}

TEST_F(WorldTest, IgnoredCollidersKeepTheirOwnActiveFlag) {
  auto on = Box(Vector3());
  auto off = Box(Vector3(0.2f, 0, 0));
  on->m_static = off->m_static = 0;
  world->AddCollider(on.get());
  world->AddCollider(off.get());
  world->Build();
  off->m_active = 0;
  off->UpdateWorldMembership();
  CollisionQuery q = Sphere(Vector3(), 1.0f);
  // Naming one collider twice matters if ignoring is done by clearing m_active and restoring it
  // later: the second entry would save the cleared 0 and could leave the collider switched off for
  // good.
  q.m_ignore = {on.get(), off.get(), on.get()};
  CollisionResult r;
  EXPECT_FALSE(world->OverlapSphere(q, r));
  EXPECT_EQ(on->m_active, 1);
  EXPECT_EQ(off->m_active, 0);  // switched off before the query: stays off
  EXPECT_TRUE(Finds(world, Vector3(), on.get()));
  EXPECT_FALSE(Finds(world, Vector3(0.2f, 0, 0), off.get()));
  // Only the active collider is listed. The query must not bring back the one that
  // UpdateWorldMembership took out.
  EXPECT_EQ(world->GetDynamicRoot().m_items->size(), 1u);
}

TEST_F(WorldTest, StopAtFirstEndsInTheDynamicList) {
  auto fixed = Box(Vector3());
  auto moving = Box(Vector3(0.5f, 0, 0));
  auto second = Box(Vector3(-0.5f, 0, 0));
  moving->m_static = second->m_static = 0;
  for (Collider* c : {static_cast<Collider*>(fixed.get()), static_cast<Collider*>(moving.get()),
                      static_cast<Collider*>(second.get())})
    world->AddCollider(c);
  world->Build();
  CollisionQuery q = Sphere(Vector3(), 1.0f);
  q.m_flags = CollisionQuery::kStopAtFirst;
  CollisionResult r;
  // All three boxes overlap the sphere, yet the single candidate is the first dynamic one added.
  // The dynamic list is therefore searched before the static tree, and in the order of
  // registration.
  ASSERT_TRUE(world->OverlapSphere(q, r));
  EXPECT_EQ(r.m_hit, 1);
  ASSERT_EQ(r.m_candidates.size(), 1u);
  EXPECT_EQ(r.m_candidates[0].collider, moving.get());
  q.m_flags = 0;
  ASSERT_TRUE(world->OverlapSphere(q, r));
  // The same result object is used again: three candidates and not four show that a query clears
  // what the last one left.
  EXPECT_EQ(r.m_candidates.size(), 3u);
  // Filters: a surface mask without Walk, or a type mask without boxes, sees nothing.
  q.m_surfaceMask = 0x8;
  // The boxes carry flag 1, and 1 & 0x8 is 0, so the surface filter rejects them all.
  EXPECT_FALSE(world->OverlapSphere(q, r));
  // The surface mask is opened again so that the next miss can come only from the type mask.
  q.m_surfaceMask = 0xFFFF;
  q.m_typeMask = Collider::kTypeMesh;
  EXPECT_FALSE(world->OverlapSphere(q, r));
  EXPECT_EQ(r.m_hit, 0);
}

TEST_F(WorldTest, ColliderOverlapAgainstBoxesAndMeshesWithDetail) {
  Soup soup;
  soup.Floor(-10, -10, 10, 10, 0);
  auto floor = MakeMesh(soup, "Walk");
  auto crate = Box(Vector3(3, 0, 1), 2.0f, 0x20);
  world->AddCollider(floor.get());
  world->AddCollider(crate.get());
  world->Build();
  // The body spans x 3.4 to 4.4 and z -0.1 to 0.9, so it cuts the floor at z = 0 and the crate,
  // which spans x 2 to 4 and z 0 to 2. It is never added to the world, so it cannot turn up among
  // its own candidates.
  BoxCollider body(0, 0x80, Vector3(3.9f, 0, 0.4f), Quaternion(), Vector3(1, 1, 1));
  body.m_static = 0;
  CollisionQuery q;
  q.m_queryCollider = &body;
  q.m_flags = CollisionQuery::kReportDetail;
  CollisionResult r;
  ASSERT_TRUE(world->OverlapCollider(q, r));
  ASSERT_EQ(r.m_candidates.size(), 2u);
  for (const CollisionCandidate& c : r.m_candidates) {
    ASSERT_NE(c.detail, nullptr);
    if (c.collider == crate.get()) {
      // The overlap is 0.6 along x and 0.9 along z, so the shortest way out is through the crate's
      // +x face.
      EXPECT_EQ(*c.detail->m_normal, Vector3(1, 0, 0));
    }
    if (c.collider == floor.get()) {
      EXPECT_EQ(c.detail->m_flags, 1u);
    }
  }
  // The body now spans z 1.5 to 2.5, clear of the floor, and lies well to the -x side of the
  // crate.
  body.SetPosition(Vector3(-3, 0, 2));
  body.CommitUpdate();
  EXPECT_FALSE(world->OverlapCollider(q, r));
  EXPECT_TRUE(r.m_candidates.empty());
}

TEST_F(WorldTest, ContactsComeSortedByDistance) {
  // Two blocks whose -y top edges lie at squared distances 4 and 1 from the query point.
  auto far = Box(Vector3(0.5f, 1, -1), 2.0f);
  auto near = Box(Vector3(0, 0, -1), 2.0f);
  // The farther block is registered first, so results left in registration order would fail the
  // checks below. Both edges are in reach, as the squared radius is 6.25.
  world->AddCollider(far.get());
  world->AddCollider(near.get());
  world->Build();
  CollisionQuery q;
  q.m_centre = Vector3(0, -2, 0);
  q.m_radius = 2.5f;
  CollisionResult r;
  ASSERT_TRUE(world->CollectContacts(q, r));
  ASSERT_EQ(r.m_contacts.size(), 2u);
  EXPECT_EQ(r.m_contacts[0].m_collider, near.get());
  EXPECT_FLOAT_EQ(r.m_contacts[0].m_distanceSquared, 1.0f);
  EXPECT_EQ(r.m_contacts[1].m_collider, far.get());
  EXPECT_FLOAT_EQ(r.m_contacts[1].m_distanceSquared, 4.0f);
  EXPECT_EQ(r.m_contacts[0].m_nearestPoint, Vector3(0, -1, 0));
  // The view points into its own contact. Sorting moves contacts within the vector, so the
  // pointers have to be set again afterwards, or a view would show another contact's edge.
  EXPECT_EQ(r.m_contacts[0].m_edgeView.m_start, &r.m_contacts[0].m_start);
}

TEST_F(WorldTest, TheNearestRayHitAcrossBothTrees) {
  Soup soup;
  soup.Floor(-10, -10, 10, 10, 0);
  auto floor = MakeMesh(soup, "Walk");
  world->AddCollider(floor.get());
  world->Build();
  CollisionQuery q = DownRay(Vector3(1, 1, 5), 10);
  CollisionResult r;
  ASSERT_TRUE(world->RayCast(q, r));
  EXPECT_EQ(r.m_nearest, floor.get());
  EXPECT_EQ(r.m_hitPoint, Vector3(1, 1, 0));
  EXPECT_FLOAT_EQ(r.m_nearestDistanceSquared, 25.0f);
  EXPECT_EQ(r.m_hitDetail.m_normal, Vector3(0, 0, 1));
  EXPECT_EQ(r.m_hitDetail.m_view.m_p0, &r.m_hitDetail.m_p0);
  // A ray reports through m_nearest and the hit fields; m_hit and the candidate list stay empty
  // even on success.
  EXPECT_EQ(r.m_hit, 0);
  EXPECT_TRUE(r.m_candidates.empty());
  // A moving crate on the floor is nearer; one above the ray's start is not in its way.
  auto crate = Box(Vector3(1, 1, 1), 2.0f);
  crate->m_static = 0;
  // The crate is dynamic, so no rebuild is needed. Its top is at z = 2, a squared distance of 9
  // against the floor's 25.
  world->AddCollider(crate.get());
  ASSERT_TRUE(world->RayCast(q, r));
  EXPECT_EQ(r.m_nearest, crate.get());
  EXPECT_NEAR(r.m_hitPoint.z, 2.0f, 1e-5f);
  crate->SetPosition(Vector3(1, 1, 8));
  crate->CommitUpdate();
  ASSERT_TRUE(world->RayCast(q, r));
  EXPECT_EQ(r.m_nearest, floor.get());
  // Too short to reach the floor.
  q.m_length = 4.9f;
  EXPECT_FALSE(world->RayCast(q, r));
  // The floor from the previous cast must not remain as the nearest hit when this one misses.
  EXPECT_EQ(r.m_nearest, nullptr);
}

TEST_F(WorldTest, TheStaticCacheRemembersTheLeafAndStartsThere) {
  // Many small static blocks make the static tree split.
  std::vector<std::unique_ptr<BoxCollider>> blocks;
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y) {
      blocks.push_back(Box(Vector3(x * 6.0f, y * 6.0f, 0), 2.0f));
      world->AddCollider(blocks.back().get());
    }
  world->Build();
  ASSERT_FALSE(world->GetStaticRoot().m_children.empty());
  CollisionQueryCache cache;
  // Short enough to fit in one octant below the root (the root splits at z = 0.5).
  CollisionQuery q = DownRay(Vector3(12, 12, 1.5f), 0.6f);
  q.m_cache = &cache;
  CollisionResult r;
  ASSERT_TRUE(world->RayCast(q, r));
  const Vector3 first = r.m_hitPoint;
  // Blocks are stored with y running fastest, so the one at (12, 12) has x = 2, y = 2 and index
  // 14.
  EXPECT_EQ(r.m_nearest, blocks[2 * 6 + 2].get());
  ColliderOctree* node = cache.m_staticNode;
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node, &world->GetStaticRoot());
  // This cast can start from the remembered node, and must end with the same node and the same hit
  // point as the search from the root.
  ASSERT_TRUE(world->RayCast(q, r));
  EXPECT_EQ(cache.m_staticNode, node);
  EXPECT_EQ(r.m_hitPoint, first);
  // The collider query remembers the deepest node holding the body's box in the same cache.
  BoxCollider body(0, 0x80, Vector3(12, 12, 1.2f), Quaternion(), Vector3(0.5f, 0.5f, 0.5f));
  body.m_static = 0;
  CollisionQuery bodyQuery;
  bodyQuery.m_cache = &cache;
  bodyQuery.m_queryCollider = &body;
  ASSERT_TRUE(world->OverlapCollider(bodyQuery, r));
  EXPECT_EQ(r.m_candidates.size(), 1u);
  ColliderOctree* bodyNode = cache.m_staticNode;
  ASSERT_NE(bodyNode, nullptr);
  EXPECT_NE(bodyNode, &world->GetStaticRoot());
  ASSERT_TRUE(world->OverlapCollider(bodyQuery, r));
  EXPECT_EQ(cache.m_staticNode, bodyNode);
  // A body far away starts again from the root.
  body.SetPosition(Vector3(30, 30, 1.2f));
  body.CommitUpdate();
  ASSERT_TRUE(world->OverlapCollider(bodyQuery, r));
  EXPECT_EQ(r.m_candidates[0].collider, blocks[5 * 6 + 5].get());
  EXPECT_NE(cache.m_staticNode, bodyNode);
  // A rebuild frees the nodes: no cache may keep one.
  world->Build();
  EXPECT_EQ(cache.m_staticNode, nullptr);
}

TEST_F(WorldTest, RemovingAColliderForgetsEveryListingAndCacheEntry) {
  Soup soup;
  for (int x = 0; x < 8; ++x) soup.Floor(x * 4.0f, 0, x * 4.0f + 4, 4, 0);
  auto floor = MakeMesh(soup, "Walk");
  std::vector<std::unique_ptr<BoxCollider>> blocks;
  for (int i = 0; i < 6; ++i) {
    blocks.push_back(Box(Vector3(i * 5.0f, 2, 0.5f), 1.0f));
    world->AddCollider(blocks.back().get());
  }
  world->AddCollider(floor.get());
  world->Build();
  CollisionQueryCache cache;
  // The ray passes between the blocks at x = 0 and x = 5, so the floor is all it can hit.
  CollisionQuery q = DownRay(Vector3(2.5f, 1, 3), 5);
  q.m_cache = &cache;
  CollisionResult r;
  ASSERT_TRUE(world->RayCast(q, r));
  // The cache also keeps an entry per mesh, keyed by the collider's address, which would dangle
  // once the mesh is freed.
  ASSERT_EQ(cache.m_meshNodes.count(floor.get()), 1u);
  // The floor spans several leaves of the static tree; it is listed in none of them after.
  auto listings = [&](const Collider* c) {
    int n = 0;
    std::vector<const ColliderOctree*> stack = {&world->GetStaticRoot()};
    while (!stack.empty()) {
      const ColliderOctree* node = stack.back();
      stack.pop_back();
      if (node->m_items)
        for (const Collider* item : *node->m_items) n += item == c;
      for (const ColliderOctree* child : node->m_children) stack.push_back(child);
    }
    return n;
  };
  ASSERT_GT(listings(floor.get()), 1);
  world->RemoveCollider(floor.get());
  EXPECT_EQ(listings(floor.get()), 0);
  EXPECT_EQ(cache.m_meshNodes.count(floor.get()), 0u);
  EXPECT_EQ(floor->m_world, nullptr);
  // The mesh is really destroyed before the next cast, which uses the same cache, so any pointer
  // left in the tree or cache would be followed into freed memory.
  floor.reset();
  EXPECT_FALSE(world->RayCast(q, r));
  CollisionQuery onBlock = DownRay(Vector3(5, 2, 3), 5);
  ASSERT_TRUE(world->RayCast(onBlock, r));
  EXPECT_EQ(r.m_nearest, blocks[1].get());
}

TEST_F(WorldTest, AColliderUntouchedFor255QueriesIsFoundByThe256th) {
  auto target = Box(Vector3());
  auto elsewhere = Box(Vector3(50, 0, 0));
  world->AddCollider(target.get());
  world->AddCollider(elsewhere.get());
  world->Build();
  CollisionQuery near = Sphere(Vector3(), 0.5f);
  CollisionResult r;
  ASSERT_TRUE(world->OverlapSphere(near, r));
  CollisionQuery far = Sphere(Vector3(50, 0, 0), 0.5f);
  // With a stamp of one byte, the target would keep stamp s while the last query came round to s +
  // 256, the same byte, and it would be skipped as already tested.
  for (int i = 0; i < 255; ++i) world->OverlapSphere(far, r);
  ASSERT_TRUE(world->OverlapSphere(near, r));
  EXPECT_EQ(r.m_candidates[0].collider, target.get());
  // The 32-bit counter skips 0, the stamp of items no query has tested.
  CollisionWorld::SetStampCounter(0xFFFFFFFFu);
  // NextStamp hands out the current value and then advances, so the largest value is still used
  // before the wrap to 1.
  EXPECT_EQ(CollisionWorld::NextStamp(), 0xFFFFFFFFu);
  EXPECT_EQ(CollisionWorld::NextStamp(), 1u);
  world->Build();
  CollisionWorld::SetStampCounter(0);
  EXPECT_TRUE(world->OverlapSphere(near, r));
}

TEST_F(WorldTest, DebugModeCycles) {
  // The mode is static and outlives a single test, so it is set to a known start before the cycle
  // 1, 2, 3, 0 is checked.
  CollisionWorld::SetDebugMode(0);
  EXPECT_EQ(CollisionWorld::CycleDebugMode(), 1);
  EXPECT_EQ(CollisionWorld::CycleDebugMode(), 2);
  EXPECT_EQ(CollisionWorld::CycleDebugMode(), 3);
  EXPECT_EQ(CollisionWorld::CycleDebugMode(), 0);
}

}  // namespace
