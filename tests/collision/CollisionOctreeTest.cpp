// The loose octree: when it splits, covering items, items on a shared octant face, empty
// octants, root bounds, and removal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "core/Random.h"
#include "game/collision/collision/CollisionEdge.h"
#include "game/collision/collision/CollisionGeometry.h"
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
  // However many items a node holds, it splits only above the size limit.
  const Row rows[] = {{3, false, false}, {4, false, true}, {4, true, false}, {8, false, true}, {200, true, false}};
  const Vector3 spots[8] = {Vector3(-1, -1, -1), Vector3(1, 1, 1),   Vector3(-1, 1, -1), Vector3(1, -1, 1),
                            Vector3(1, 1, -1),   Vector3(-1, -1, 1), Vector3(1, -1, -1), Vector3(-1, 1, 1)};
  for (const Row& r : rows) {
    Items items;
    std::vector<CollisionTriangle*> list;
    for (int i = 0; i < r.items; ++i) list.push_back(items.Small(spots[i % 8]));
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

// An octree built the plain way, node by node: every octant scans all of its parent's items
// in order, takes those inside or overlapping it, and hides those wholly inside it from the
// octants after it; a node splits past three items that do not cover it while its radius is
// above the size limit (2, or 4 for a big tree), however many items it holds.
template <typename Item>
struct PlainNode {
  Vector3 min, max, centre;
  float radius = 0.0f;
  std::vector<Item*> items;
  bool leaf = false;
  std::vector<std::unique_ptr<PlainNode>> children;
};

template <typename Item>
struct PlainBuild {
  std::function<void(const Item*, Vector3&, Vector3&)> bounds;
  std::function<bool(const Item*, const PlainNode<Item>&)> overlaps;
  bool big = false;

  static void SetBounds(PlainNode<Item>& n, const Vector3& mn, const Vector3& mx) {
    n.min = mn;
    n.max = mx;
    n.centre = (mn + mx) * 0.5f;
    n.radius = (mx - mn).Length() * 0.5f;
  }
  static bool Within(const Vector3& aMin, const Vector3& aMax, const Vector3& bMin, const Vector3& bMax) {
    return aMin.x >= bMin.x && aMax.x <= bMax.x && aMin.y >= bMin.y && aMax.y <= bMax.y && aMin.z >= bMin.z &&
           aMax.z <= bMax.z;
  }
  int32_t Build(PlainNode<Item>& n, std::vector<Item*>& list, int depth) {
    std::vector<Item*> local;
    int32_t covering = 0;
    for (Item*& item : list) {
      if (!item) continue;
      Vector3 mn, mx;
      bounds(item, mn, mx);
      if (!BoxesOverlap(mn, mx, n.min, n.max)) continue;
      const bool inside = Within(mn, mx, n.min, n.max);
      if (!inside && !overlaps(item, n)) continue;
      local.push_back(item);
      if (Within(n.min, n.max, mn, mx)) ++covering;
      if (inside) item = nullptr;
    }
    const int32_t count = static_cast<int32_t>(local.size());
    const float threshold = big ? 16.0f : 4.0f, r2 = n.radius * n.radius;
    if (count - covering > 3 && r2 > threshold && std::isfinite(n.radius) && depth < TriangleOctree::kMaxDepth) {
      const float xs[2] = {n.min.x, n.max.x}, ys[2] = {n.min.y, n.max.y}, zs[2] = {n.min.z, n.max.z};
      int32_t sum = 0;
      for (int k = 0; k < 8; ++k) {
        const Vector3 corner(xs[(k >> 1) & 1], ys[k & 1], zs[k >> 2]);
        auto child = std::make_unique<PlainNode<Item>>();
        SetBounds(*child, Vector3(std::min(n.centre.x, corner.x), std::min(n.centre.y, corner.y), std::min(n.centre.z, corner.z)),
                  Vector3(std::max(n.centre.x, corner.x), std::max(n.centre.y, corner.y), std::max(n.centre.z, corner.z)));
        const int32_t got = Build(*child, local, depth + 1);
        if (got > 0) {
          sum += got;
          n.children.push_back(std::move(child));
        }
      }
      return sum;
    }
    n.leaf = true;
    n.items = local;
    return count;
  }
};

// The same boxes, children and leaf lists, node for node.
template <typename Item>
void ExpectSameTree(const CollisionOctree<Item>& got, const PlainNode<Item>& want, const std::string& path) {
  ASSERT_EQ(std::memcmp(&got.m_min, &want.min, sizeof(Vector3)), 0) << path;
  ASSERT_EQ(std::memcmp(&got.m_max, &want.max, sizeof(Vector3)), 0) << path;
  ASSERT_EQ(got.m_children.size(), want.children.size()) << path;
  if (want.leaf) {
    ASSERT_NE(got.m_items, nullptr) << path;
    ASSERT_EQ(*got.m_items, want.items) << path;
  } else {
    ASSERT_TRUE(!got.m_items || got.m_items->empty()) << path;
  }
  for (size_t i = 0; i < want.children.size(); ++i)
    ExpectSameTree(*got.m_children[i], *want.children[i], path + "/" + std::to_string(i));
}

// Random soups of triangles and segments, small and large, many of them lying in the planes
// that split the octants, in a dense heap and over a big root: the
// triangle and edge trees are the plain build's, and the given list loses the same items.
TEST(CollisionOctree, TheBuildIsThePlainNodeByNodeBuild) {
  for (int round = 0; round < 12; ++round) {
    Random::Seed(static_cast<uint32_t>(100 + round));
    // Even rounds: a root cube whose split planes fall on multiples of a sixteenth of it.
    const bool big = round % 3 == 2, aligned = round % 2 == 0;
    const float half = big ? 32.0f : 8.0f;
    auto onGrid = [&] { return static_cast<float>(Random::RangeInt(-8, 8)) * half / 8.0f; };
    auto anywhere = [&] { return Random::RangeFloat(-half, half); };
    std::deque<Vector3> points;
    std::deque<CollisionTriangle> triangles;
    std::deque<CollisionEdge> edges;
    const Vector3 normal(0, 0, 1);
    std::vector<CollisionTriangle*> triangleList;
    std::vector<CollisionEdge*> edgeList;
    const int count = 40 + round * 60;
    for (int i = 0; i < count; ++i) {
      const int kind = Random::RangeInt(0, 3);
      Vector3 a(anywhere(), anywhere(), anywhere());
      if (kind == 1) a = Vector3(1.0f, 1.0f, 1.0f) + Vector3(Random::RangeFloat(-0.4f, 0.4f), Random::RangeFloat(-0.4f, 0.4f),
                                                              Random::RangeFloat(-0.4f, 0.4f));  // a crowd
      const float reach = Random::RangeInt(0, 4) == 0 ? half * 2.0f : 0.6f;
      Vector3 b = a + Vector3(Random::RangeFloat(-reach, reach), Random::RangeFloat(-reach, reach), Random::RangeFloat(-reach, reach));
      Vector3 c = a + Vector3(0.3f, -0.2f, 0.1f);
      if (kind >= 2) {
        // Flat in a grid plane of one axis, or along a grid line of two.
        const int axis = Random::RangeInt(0, 2);
        const float at = onGrid();
        (&a.x)[axis] = (&b.x)[axis] = (&c.x)[axis] = at;
        if (kind == 3) {
          const int other = (axis + 1) % 3;
          const float along = onGrid();
          (&a.x)[other] = (&b.x)[other] = (&c.x)[other] = along;
        }
      }
      points.push_back(a);
      const Vector3* pa = &points.back();
      points.push_back(b);
      const Vector3* pb = &points.back();
      points.push_back(c);
      triangles.emplace_back(pa, pb, &points.back(), &normal, 1u);
      triangleList.push_back(Random::RangeInt(0, 20) == 0 ? nullptr : &triangles.back());
      edges.emplace_back();
      edges.back().m_start = pa;
      edges.back().m_end = pb;
      edgeList.push_back(&edges.back());
    }
    const Vector3 cubeMin(-half, -half, -half), cubeMax(half, half, half);
    const std::string where = "round " + std::to_string(round);
    {
      TriangleOctree root;
      if (aligned) {
        root.SetBounds(cubeMin, cubeMax);
      } else {
        TriangleOctree::ComputeRootBounds(root, triangleList);
      }
      PlainNode<CollisionTriangle> want;
      PlainBuild<CollisionTriangle>::SetBounds(want, root.m_min, root.m_max);
      PlainBuild<CollisionTriangle> plain;
      plain.bounds = [](const CollisionTriangle* t, Vector3& mn, Vector3& mx) { t->GetBounds(mn, mx); };
      plain.overlaps = [](const CollisionTriangle* t, const PlainNode<CollisionTriangle>& n) {
        return t->OverlapsBox(n.min, n.max, n.centre, n.radius);
      };
      plain.big = big || root.IsBig();
      std::vector<CollisionTriangle*> wantList = triangleList, gotList = triangleList;
      const int32_t wantCount = plain.Build(want, wantList, 0);
      EXPECT_EQ(root.Build(gotList, plain.big), wantCount) << where;
      EXPECT_EQ(gotList, wantList) << where;
      ExpectSameTree(root, want, where + " triangles");
    }
    {
      EdgeOctree root;
      if (aligned) {
        root.SetBounds(cubeMin, cubeMax);
      } else {
        EdgeOctree::ComputeRootBounds(root, edgeList);
      }
      PlainNode<CollisionEdge> want;
      PlainBuild<CollisionEdge>::SetBounds(want, root.m_min, root.m_max);
      PlainBuild<CollisionEdge> plain;
      plain.bounds = [](const CollisionEdge* e, Vector3& mn, Vector3& mx) { SegmentBounds(*e->m_start, *e->m_end, mn, mx); };
      plain.overlaps = [](const CollisionEdge* e, const PlainNode<CollisionEdge>& n) {
        return SegmentBoxOverlap(*e->m_start, *e->m_end, n.min, n.max);
      };
      plain.big = big || root.IsBig();
      std::vector<CollisionEdge*> wantList = edgeList, gotList = edgeList;
      const int32_t wantCount = plain.Build(want, wantList, 0);
      EXPECT_EQ(root.Build(gotList, plain.big), wantCount) << where;
      EXPECT_EQ(gotList, wantList) << where;
      ExpectSameTree(root, want, where + " edges");
    }
  }
}

// The build's four-at-once triangle-box test against the scalar one, pair by pair: random
// triangles and boxes, many of them on the box's faces, edges and corners or along its axes,
// degenerate ones, and corners that are not finite numbers.
TEST(CollisionOctree, TheBatchedTriangleBoxTestIsTheScalarOne) {
  Random::Seed(4242);
  const float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
  auto coordinate = [&](float lo, float hi) {
    switch (Random::RangeInt(0, 9)) {
      case 0: return lo;
      case 1: return hi;
      case 2: return (lo + hi) * 0.5f;
      case 3: return static_cast<float>(Random::RangeInt(-4, 4)) * 0.5f;
      case 4: return std::nextafter(hi, hi + 1.0f);
      case 5: return std::nextafter(lo, lo - 1.0f);
      default: return Random::RangeFloat(lo - 2.0f, hi + 2.0f);
    }
  };
  int64_t meets = 0, total = 0;
  for (int round = 0; round < 20000; ++round) {
    Vector3 points[4][3], mins[4], maxs[4];
    const Vector3* corners[4][3];
    const Vector3 *minOf[4], *maxOf[4];
    for (int lane = 0; lane < 4; ++lane) {
      Vector3 mn(Random::RangeFloat(-2, 1), Random::RangeFloat(-2, 1), Random::RangeFloat(-2, 1));
      Vector3 mx = mn + Vector3(Random::RangeFloat(0, 2), Random::RangeFloat(0, 2), Random::RangeFloat(0, 2));
      if (Random::RangeInt(0, 3) == 0) mx = mn + Vector3(1.0f, 1.0f, 1.0f);  // a cube on the half-unit grid
      auto halfUnit = [](float x) { return std::round(x * 2) / 2; };
      if (Random::RangeInt(0, 3) == 0) mn = Vector3(halfUnit(mn.x), halfUnit(mn.y), halfUnit(mn.z));
      mins[lane] = mn;
      maxs[lane] = mx;
      for (int k = 0; k < 3; ++k) {
        Vector3& c = points[lane][k];
        c = Vector3(coordinate(mn.x, mx.x), coordinate(mn.y, mx.y), coordinate(mn.z, mx.z));
        // Flat in an axis plane, or a corner repeated.
        if (k > 0 && Random::RangeInt(0, 5) == 0) {
          (&c.x)[Random::RangeInt(0, 2)] = (&points[lane][0].x)[Random::RangeInt(0, 2)];
        }
        if (k > 0 && Random::RangeInt(0, 30) == 0) c = points[lane][k - 1];
      }
      if (Random::RangeInt(0, 200) == 0) (&points[lane][Random::RangeInt(0, 2)].x)[Random::RangeInt(0, 2)] = kNaN;
      if (Random::RangeInt(0, 200) == 0) (&points[lane][Random::RangeInt(0, 2)].x)[Random::RangeInt(0, 2)] = -kInf;
      for (int k = 0; k < 3; ++k) corners[lane][k] = &points[lane][k];
      minOf[lane] = &mins[lane];
      maxOf[lane] = &maxs[lane];
    }
    const uint32_t got = TriangleBoxOverlap4(corners, minOf, maxOf);
    for (int lane = 0; lane < 4; ++lane) {
      const bool want = TriangleBoxOverlap(points[lane][0], points[lane][1], points[lane][2], mins[lane], maxs[lane]);
      ASSERT_EQ((got >> lane) & 1u, want ? 1u : 0u) << "round " << round << " lane " << lane;
      meets += want ? 1 : 0;
      ++total;
    }
    ASSERT_EQ(got >> 4, 0u);
  }
  // Both answers are common, so neither is right by default.
  EXPECT_GT(meets, total / 5);
  EXPECT_LT(meets, total * 4 / 5);
}

}  // namespace
