// The loose octree: when it splits, covering items, items on a shared octant face, empty
// octants, root bounds, and removal.
#include <gtest/gtest.h>

#include <deque>

#include "game/collision/collision/CollisionOctree.h"
#include "game/collision/collision/CollisionTriangle.h"

namespace {

// Triangles over stored corners; each small one sits round a point.
class Items {
 public:
  CollisionTriangle* Small(const Vector3& at, float r = 0.1f) {
    return Make(at + Vector3(-r, -r, 0), at + Vector3(r, -r, 0), at + Vector3(0, r, 0));
  }
  CollisionTriangle* Make(const Vector3& a, const Vector3& b, const Vector3& c) {
    m_points.push_back(a);
    const Vector3* pa = &m_points.back();
    m_points.push_back(b);
    const Vector3* pb = &m_points.back();
    m_points.push_back(c);
    m_triangles.emplace_back(pa, pb, &m_points.back(), &m_normal, 1u);
    return &m_triangles.back();
  }

 private:
  std::deque<Vector3> m_points;
  std::deque<CollisionTriangle> m_triangles;
  Vector3 m_normal{0, 0, 1};
};

const Vector3 kMin(-1.8f, -1.8f, -1.8f), kMax(1.8f, 1.8f, 1.8f);  // radius about 3.1

TEST(CollisionOctree, SplitsOnlyAboveThreeItemsAndTheRadiusThreshold) {
  struct Row {
    int items;
    bool big;
    bool splits;
  };
  const Row rows[] = {{3, false, false}, {4, false, true}, {4, true, false}, {8, false, true}};
  const Vector3 spots[8] = {Vector3(-1, -1, -1), Vector3(1, 1, 1),   Vector3(-1, 1, -1), Vector3(1, -1, 1),
                            Vector3(1, 1, -1),   Vector3(-1, -1, 1), Vector3(1, -1, -1), Vector3(-1, 1, 1)};
  for (const Row& r : rows) {
    Items items;
    std::vector<CollisionTriangle*> list;
    for (int i = 0; i < r.items; ++i) list.push_back(items.Small(spots[i]));
    TriangleOctree root;
    root.SetBounds(kMin, kMax);
    EXPECT_EQ(root.Build(list, r.big), r.items) << r.items << " " << r.big;
    EXPECT_EQ(!root.m_children.empty(), r.splits) << r.items << " " << r.big;
    if (r.splits) {
      EXPECT_EQ(root.m_items, nullptr);
      EXPECT_EQ(root.m_children.size(), static_cast<size_t>(r.items));  // one octant each, empty ones dropped
    } else {
      ASSERT_NE(root.m_items, nullptr);
      EXPECT_EQ(root.m_items->size(), static_cast<size_t>(r.items));
    }
  }
}

TEST(CollisionOctree, CoveringItemsDoNotCountTowardsASplit) {
  Items items;
  std::vector<CollisionTriangle*> list = {items.Small(Vector3(-1, -1, -1)), items.Small(Vector3(1, 1, 1)),
                                          items.Small(Vector3(1, -1, 1))};
  // Two huge triangles whose boxes contain the node box.
  list.push_back(items.Make(Vector3(-10, -10, -10), Vector3(10, -10, 10), Vector3(0, 10, 0)));
  list.push_back(items.Make(Vector3(-10, 10, -10), Vector3(10, 10, 10), Vector3(0, -10, 0)));
  TriangleOctree root;
  root.SetBounds(kMin, kMax);
  EXPECT_EQ(root.Build(list, false), 5);
  EXPECT_TRUE(root.m_children.empty());
}

TEST(CollisionOctree, AnItemOnASharedFaceGoesToTheFirstOctantOnly) {
  Items items;
  // Lies in the plane x = 0 between octant 0 (x min) and octant 2 (x max).
  CollisionTriangle* onFace = items.Make(Vector3(0, -1.5f, -1.5f), Vector3(0, -0.5f, -1.5f), Vector3(0, -1, -0.5f));
  std::vector<CollisionTriangle*> list = {onFace, items.Small(Vector3(1, 1, 1)), items.Small(Vector3(-1, 1, 1)),
                                          items.Small(Vector3(1, -1, 1))};
  TriangleOctree root;
  root.SetBounds(kMin, kMax);
  EXPECT_EQ(root.Build(list, false), 4);
  int holders = 0;
  for (const TriangleOctree* child : root.m_children) {
    if (!child->m_items) continue;
    for (const CollisionTriangle* t : *child->m_items) {
      if (t != onFace) continue;
      ++holders;
      EXPECT_EQ(child->m_max.x, 0.0f);  // the x-min octant
    }
  }
  EXPECT_EQ(holders, 1);
}

TEST(CollisionOctree, ANodeThatReceivesNothingIsEmpty) {
  Items items;
  std::vector<CollisionTriangle*> list = {items.Small(Vector3(50, 50, 50)), items.Small(Vector3(60, 50, 50)),
                                          items.Small(Vector3(50, 60, 50)), items.Small(Vector3(50, 50, 60))};
  TriangleOctree node;
  node.SetBounds(kMin, kMax);
  EXPECT_EQ(node.Build(list, false), 0);
  EXPECT_TRUE(node.m_children.empty());
  EXPECT_TRUE(!node.m_items || node.m_items->empty());
}

TEST(CollisionOctree, RootBoundsAreACubeWithOneBelowAndTwoAbove) {
  Items items;
  std::vector<CollisionTriangle*> list = {items.Make(Vector3(0, 0, 0), Vector3(10, 4, 2), Vector3(10, 0, 0))};
  TriangleOctree root;
  TriangleOctree::ComputeRootBounds(root, list);
  EXPECT_EQ(root.m_min, Vector3(-1, -4, -5));
  EXPECT_EQ(root.m_max, Vector3(12, 9, 8));
  EXPECT_EQ(root.m_centre, Vector3(5.5f, 2.5f, 1.5f));
  std::vector<CollisionTriangle*> none;
  TriangleOctree::ComputeRootBounds(root, none);
  EXPECT_EQ(root.m_min, Vector3(-1, -4, -5));
  std::vector<CollisionTriangle*> nulls = {nullptr};
  TriangleOctree::ComputeRootBounds(root, nulls);
  EXPECT_EQ(root.m_min, Vector3(-2, -2, -2));
  EXPECT_EQ(root.m_max, Vector3(3, 3, 3));
}

TEST(CollisionOctree, RemoveTakesTheFirstOccurrenceAndRemoveAllEvery) {
  Items items;
  // A long triangle across every octant plus four small ones to force a split.
  CollisionTriangle* wide = items.Make(Vector3(-1.7f, -1.7f, -1.7f), Vector3(1.7f, 1.7f, 1.7f), Vector3(1.7f, -1.7f, 1.7f));
  std::vector<CollisionTriangle*> list = {wide, items.Small(Vector3(-1, -1, -1)), items.Small(Vector3(1, 1, 1)),
                                          items.Small(Vector3(1, -1, 1)), items.Small(Vector3(-1, 1, -1))};
  TriangleOctree root;
  root.SetBounds(kMin, kMax);
  const int32_t assignments = root.Build(list, false);
  ASSERT_GT(assignments, 6);  // the wide one is listed in several leaves
  EXPECT_TRUE(root.Remove(wide));
  const int32_t rest = root.RemoveAll(wide);
  EXPECT_EQ(rest, assignments - 4 - 1);
  EXPECT_FALSE(root.Remove(wide));
  root.Clear();
  EXPECT_TRUE(root.m_children.empty());
}

}  // namespace
