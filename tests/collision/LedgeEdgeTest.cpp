// Ledge edges: classes, the grabbable test on a step, a floor and a concave corner, the 0.5
// length limit, merging collinear runs, box contacts with the default axes, and the mesh
// contact that the leaf visited last wins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Random.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionQuery.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::MakeMesh;
using collision_test::ModelMeshTest;
using collision_test::Soup;
using collision_test::SoupSubMesh;

TEST(EdgeClass, FromTopAndSideKinds) {
  struct Row {
    uint32_t top, side, edgeClass;
  };
  const Row rows[] = {{0x1, 0x1, 2},        {0x1, 0x20, 0x8000},  {0x20, 0x1, 0x8000}, {0x41, 0x8, 0x40},
                      {0x400, 0x8, 0x400},  {0x401, 0x8, 2},      {0x8, 0x1, 0x8000},  {0x0, 0x0, 0x8000}};
  for (const Row& r : rows) EXPECT_EQ(EdgeClass(r.top, r.side), r.edgeClass) << r.top << " " << r.side;
}

// A walkable top at z = 0 over y in [0, 2] and a wall below its y = 0 border facing -y; with
// `concave` the top lies on the wall's front (y < 0) and the wall rises instead.
struct Corner {
  Soup top, wall;
  Corner(float length, bool concave) {
    const float ty = concave ? -2.0f : 2.0f;
    const float wz = concave ? 2.0f : -2.0f;
    top.Quad(top.Vertex(0, 0, 0), top.Vertex(length, 0, 0), top.Vertex(length, ty, 0), top.Vertex(0, ty, 0));
    if (concave) std::swap(top.indices[1], top.indices[2]), std::swap(top.indices[4], top.indices[5]);
    const uint16_t a = wall.Vertex(0, 0, 0), b = wall.Vertex(0, 0, wz), c = wall.Vertex(length, 0, wz),
                   d = wall.Vertex(length, 0, 0);
    if (concave) {
      wall.Quad(a, d, c, b);
    } else {
      wall.Quad(a, b, c, d);
    }
  }
};

using LedgeMesh = ModelMeshTest;

TEST_F(LedgeMesh, AConvexStepEdgeIsALedgeAlongTopCrossSide) {
  Corner corner(2.0f, false);
  Load({{SoupSubMesh(corner.top, "Walk"), SoupSubMesh(corner.wall, "Slide")}});
  auto mesh = Build();
  ASSERT_EQ(mesh->GetEdges().size(), 1u);
  const CollisionEdge& e = *mesh->GetEdges()[0];
  EXPECT_EQ(e.m_class, 2u);
  EXPECT_EQ(*e.m_top->m_normal, Vector3(0, 0, 1));
  EXPECT_EQ(*e.m_side->m_normal, Vector3(0, -1, 0));
  EXPECT_EQ(e.m_direction, Vector3(1, 0, 0));  // (0, 0, 1) x (0, -1, 0)
  EXPECT_EQ(*e.m_start, Vector3(0, 0, 0));
  EXPECT_EQ(*e.m_end, Vector3(2, 0, 0));
  EXPECT_FLOAT_EQ(e.m_length, 2.0f);
}

TEST_F(LedgeMesh, NoLedgeOnAConcaveCornerOrAFlatFloor) {
  Corner corner(2.0f, true);
  Load({{SoupSubMesh(corner.top, "Walk"), SoupSubMesh(corner.wall, "Slide")}});
  auto mesh = Build();
  ASSERT_EQ(mesh->GetTriangleCount(), 4);
  for (const CollisionTriangle* t : mesh->GetTriangles()) {
    if (t->m_flags == 1) {
      EXPECT_EQ(*t->m_normal, Vector3(0, 0, 1));
    }
    if (t->m_flags == 8) {
      EXPECT_EQ(*t->m_normal, Vector3(0, -1, 0));
    }
  }
  EXPECT_TRUE(mesh->GetEdges().empty());
  Soup floor;
  floor.Floor(0, 0, 4, 4, 0);
  floor.Floor(4, 0, 8, 4, 0);
  EXPECT_TRUE(MakeMesh(floor, "Walk")->GetEdges().empty());
}

TEST_F(LedgeMesh, EdgesShorterThanHalfAUnitAreNoLedges) {
  for (float length : {0.49f, 0.5f}) {
    Corner corner(length, false);
    Load({{SoupSubMesh(corner.top, "Walk"), SoupSubMesh(corner.wall, "Slide")}});
    EXPECT_EQ(Build()->GetEdges().size(), length < 0.5f ? 0u : 1u) << length;
  }
}

TEST_F(LedgeMesh, CollinearEdgesOfOneClassMergeAndAnotherClassStopsThem) {
  // Three wall-top segments along x; the middle top is NoClimb in the second run.
  for (bool mixed : {false, true}) {
    std::vector<bake::SubMeshRecord> subs;
    for (int i = 0; i < 3; ++i) {
      Corner segment(2.0f, false);
      for (size_t k = 0; k < segment.top.positions.size(); k += 3) segment.top.positions[k] += 2.0f * i;
      for (size_t k = 0; k < segment.wall.positions.size(); k += 3) segment.wall.positions[k] += 2.0f * i;
      subs.push_back(SoupSubMesh(segment.top, mixed && i == 1 ? "NoClimb" : "Walk"));
      subs.push_back(SoupSubMesh(segment.wall, "Slide"));
    }
    Load({subs});
    auto mesh = Build();
    if (!mixed) {
      ASSERT_EQ(mesh->GetEdges().size(), 1u);
      const CollisionEdge& e = *mesh->GetEdges()[0];
      EXPECT_EQ(*e.m_start, Vector3(0, 0, 0));
      EXPECT_EQ(*e.m_end, Vector3(6, 0, 0));
      EXPECT_FLOAT_EQ(e.m_length, 6.0f);
      EXPECT_EQ(e.m_previous, nullptr);
      EXPECT_EQ(e.m_next, nullptr);
    } else {
      ASSERT_EQ(mesh->GetEdges().size(), 3u);
      int noClimb = 0;
      for (const CollisionEdge* e : mesh->GetEdges()) {
        noClimb += e->m_class == 0x40;
        EXPECT_FLOAT_EQ(e->m_length, 2.0f);
      }
      EXPECT_EQ(noClimb, 1);
      // The three stay linked in a chain along the wall.
      int linked = 0;
      for (const CollisionEdge* e : mesh->GetEdges()) linked += (e->m_next != nullptr) + (e->m_previous != nullptr);
      EXPECT_EQ(linked, 4);
    }
  }
}

TEST(LedgeContact, ABoxGivesItsTopEdgeOnTheQuerySideWithDefaultAxes) {
  BoxCollider box(0, 1, Vector3(), Quaternion(), Vector3(2, 2, 2));
  CollisionQuery q;
  q.m_centre = Vector3(0.3f, -1.2f, 1.1f);
  CollisionContact contact;
  ASSERT_TRUE(box.CollectContact(q, contact));
  EXPECT_EQ(contact.m_sourceEdge, &box.GetEdges()[0]);
  EXPECT_EQ(contact.m_start, Vector3(-1, -1, 1));
  EXPECT_EQ(contact.m_end, Vector3(1, -1, 1));
  EXPECT_EQ(contact.m_topNormal, Vector3(0, 0, 1));
  EXPECT_EQ(contact.m_sideNormal, Vector3(0, -1, 0));
  EXPECT_NEAR(contact.m_nearestPoint.x, 0.3f, 1e-6f);
  EXPECT_NEAR(contact.m_distanceSquared, 0.05f, 1e-6f);
  EXPECT_EQ(contact.m_collider, &box);
  // The views point at the contact's own copies, also after copying.
  CollisionContact copy = contact;
  EXPECT_EQ(copy.m_edgeView.m_start, &copy.m_start);
  EXPECT_EQ(copy.m_topView.m_p2, &copy.m_topThird);
  EXPECT_EQ(copy.m_sideView.m_p0, &copy.m_end);
  EXPECT_EQ(*copy.m_edgeView.m_top->m_normal, Vector3(0, 0, 1));
  EXPECT_EQ(copy.m_topThird.z, 1.0f);
  EXPECT_EQ(copy.m_sideThird.z, -1.0f);
  // Behind the box (its centre on the far side of the query along B) there is nothing.
  q.m_centre = Vector3(0.3f, 1.2f, 1.1f);
  CollisionContact none;
  EXPECT_FALSE(box.CollectContact(q, none));
  // An inactive box gives no contact.
  box.m_active = 0;
  q.m_centre = Vector3(0.3f, -1.2f, 1.1f);
  CollisionContact off;
  EXPECT_FALSE(box.CollectContact(q, off));
}

// A block's walkable roof and its four slide walls, turned about z round its centre.
void Block(Soup& roof, Soup& walls, const Vector3& c, float half, float angle) {
  const float cs = std::cos(angle), sn = std::sin(angle);
  Vector3 corner[4];
  const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i)
    corner[i] = Vector3(c.x + half * (sx[i] * cs - sy[i] * sn), c.y + half * (sx[i] * sn + sy[i] * cs), c.z);
  uint16_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = roof.Vertex(corner[i].x, corner[i].y, c.z + half);
  roof.Quad(r[0], r[1], r[2], r[3]);
  for (int i = 0; i < 4; ++i) {
    const Vector3& a = corner[i];
    const Vector3& b = corner[(i + 1) % 4];
    walls.Quad(walls.Vertex(a.x, a.y, c.z - half), walls.Vertex(b.x, b.y, c.z - half), walls.Vertex(b.x, b.y, c.z + half),
               walls.Vertex(a.x, a.y, c.z + half));
  }
}

using LeafOrder = ModelMeshTest;

TEST_F(LeafOrder, TheMeshContactIsTheWinnerOfTheLeafVisitedLast) {
  // Two blocks far apart along x: the left one's -y roof edge faces the side axis squarely,
  // the right one is turned 30 degrees so its side dot is only cos 30. Their edges fall into
  // different leaves, the right one's visited later.
  Soup roof, walls;
  Block(roof, walls, Vector3(-6, 0, 0), 1.0f, 0.0f);
  Block(roof, walls, Vector3(6, 0, 0), 1.0f, 0.5235988f);
  Load({{SoupSubMesh(roof, "Walk"), SoupSubMesh(walls, "Slide")}});
  auto mesh = Build();
  ASSERT_EQ(mesh->GetEdges().size(), 8u);
  ASSERT_FALSE(mesh->GetEdgeTree().m_children.empty());
  // A point far out on +y whose projection falls inside both -y roof edges (the mesh wants
  // the nearest point within each edge) and a radius that reaches both.
  CollisionQuery q;
  q.m_centre = Vector3(-6, 20, 1);
  q.m_radius = 30.0f;
  CollisionContact contact;
  ASSERT_TRUE(mesh->CollectContact(q, contact));
  EXPECT_GT(contact.m_start.x, 0.0f);  // the right block's edge
  EXPECT_NEAR(contact.m_sideNormal.Dot(q.m_axisB), std::cos(0.5235988f), 1e-5f);
  // The left block's edge qualifies on its own and has the better side dot.
  q.m_centre = Vector3(-6, -2, 1);
  q.m_radius = 2.0f;
  CollisionContact left;
  ASSERT_TRUE(mesh->CollectContact(q, left));
  EXPECT_LT(left.m_start.x, 0.0f);
  EXPECT_NEAR(left.m_sideNormal.Dot(q.m_axisB), 1.0f, 1e-6f);
}

// Ledges found the plain way: every pair of triangles i < j in order, each new edge linked by
// scanning every edge before it from the last to the first, then collinear runs merged.
struct PlainEdge {
  const Vector3* start = nullptr;
  const Vector3* end = nullptr;
  Vector3 direction;
  float length = 0.0f;
  const CollisionTriangle* top = nullptr;
  const CollisionTriangle* side = nullptr;
  uint32_t edgeClass = 0;
  int previous = -1, next = -1;
  float dot = 0.0f;
};

void Direct(PlainEdge& e) {
  e.direction = *e.end - *e.start;
  e.length = e.direction.Length();
  if (e.length > 0.0f) e.direction = e.direction * (1.0f / e.length);
}

void PlainAdd(std::vector<PlainEdge>& edges, const Vector3* a, const Vector3* b, const CollisionTriangle* top,
              const CollisionTriangle* side) {
  PlainEdge e;
  e.start = a;
  e.end = b;
  if ((*b - *a).Dot(top->m_normal->Cross(*side->m_normal)) < 0.0f) std::swap(e.start, e.end);
  e.edgeClass = EdgeClass(top->m_flags, side->m_flags);
  if (e.edgeClass == CollisionEdge::kNoEdge) return;
  Vector3 u = *e.end - *e.start;
  if (u.LengthSquared() > 0.0f) u.Normalize();
  int previous = -1, next = -1;
  float nextDot = 0.0f;
  for (int k = static_cast<int>(edges.size()) - 1; k >= 0; --k) {
    PlainEdge& d = edges[static_cast<size_t>(k)];
    const bool startShared = d.start == e.start || d.end == e.start;
    const bool endShared = d.start == e.end || d.end == e.end;
    if (startShared == endShared || d.top->m_normal->Dot(*top->m_normal) < 0.96f) continue;
    const float c = d.direction.Dot(u);
    if (c <= 0.70710677f) continue;
    if (endShared) {
      next = k;
      nextDot = c;
    } else {
      previous = k;
      d.dot = c;
    }
  }
  e.top = top;
  e.side = side;
  Direct(e);
  const int self = static_cast<int>(edges.size());
  if (previous >= 0) {
    e.previous = previous;
    edges[static_cast<size_t>(previous)].next = self;
  }
  if (next >= 0) {
    e.next = next;
    e.dot = nextDot;
    edges[static_cast<size_t>(next)].previous = self;
  }
  edges.push_back(e);
}

std::vector<PlainEdge> PlainLedges(const CollisionMesh& mesh) {
  std::vector<PlainEdge> edges;
  const std::vector<CollisionTriangle*>& t = mesh.GetTriangles();
  for (size_t i = 0; i < t.size(); ++i)
    for (size_t j = i + 1; j < t.size(); ++j) {
      const Vector3* shared[3] = {};
      int count = 0;
      for (const Vector3* c : {t[i]->m_p0, t[i]->m_p1, t[i]->m_p2})
        if (c == t[j]->m_p0 || c == t[j]->m_p1 || c == t[j]->m_p2) shared[count++] = c;
      if (count != 2) continue;
      if (IsGrabbableEdge(*shared[0], *shared[1], *t[i], *t[j])) PlainAdd(edges, shared[0], shared[1], t[i], t[j]);
      if (IsGrabbableEdge(*shared[1], *shared[0], *t[j], *t[i])) PlainAdd(edges, shared[1], shared[0], t[j], t[i]);
    }
  std::vector<bool> gone(edges.size(), false);
  for (size_t k = edges.size(); k-- > 0;) {
    PlainEdge& e = edges[k];
    if (gone[k]) continue;
    while (e.next >= 0 && !gone[static_cast<size_t>(e.next)] && edges[static_cast<size_t>(e.next)].edgeClass == e.edgeClass &&
           e.dot > 0.999999f) {
      const int absorbed = e.next;
      const PlainEdge& a = edges[static_cast<size_t>(absorbed)];
      e.end = a.end;
      Direct(e);
      e.next = a.next;
      if (e.next >= 0) {
        edges[static_cast<size_t>(e.next)].previous = static_cast<int>(k);
        e.dot = a.dot;
      }
      gone[static_cast<size_t>(absorbed)] = true;
    }
    while (e.previous >= 0 && !gone[static_cast<size_t>(e.previous)] &&
           edges[static_cast<size_t>(e.previous)].edgeClass == e.edgeClass && edges[static_cast<size_t>(e.previous)].dot > 0.999999f) {
      const int absorbed = e.previous;
      const PlainEdge& a = edges[static_cast<size_t>(absorbed)];
      e.start = a.start;
      Direct(e);
      e.previous = a.previous;
      if (e.previous >= 0) edges[static_cast<size_t>(e.previous)].next = static_cast<int>(k);
      gone[static_cast<size_t>(absorbed)] = true;
    }
  }
  // Kept edges in order, links to removed ones cleared.
  std::vector<int> at(edges.size(), -1);
  std::vector<PlainEdge> kept;
  for (size_t k = 0; k < edges.size(); ++k) {
    if (gone[k]) continue;
    at[k] = static_cast<int>(kept.size());
    kept.push_back(edges[k]);
  }
  for (PlainEdge& e : kept) {
    e.previous = e.previous >= 0 ? at[static_cast<size_t>(e.previous)] : -1;
    e.next = e.next >= 0 ? at[static_cast<size_t>(e.next)] : -1;
  }
  return kept;
}

using LedgeSearch = ModelMeshTest;

// Terraced platforms whose tops are tessellated into many quads (long collinear runs that
// merge, rims bent a little so that some do not) with their walls, turned at random, of mixed
// kinds, and blocks scattered over them: the mesh's ledges, links and merges are the plain
// search's, field for field.
TEST_F(LedgeSearch, TheLedgesAreThoseOfComparingEveryPairOfTriangles) {
  const char* kinds[] = {"Walk", "NoClimb", "WalkOnlyMC", "Slide", "NoGrab"};
  for (int round = 0; round < 3; ++round) {
    Random::Seed(static_cast<uint32_t>(40 + round));
    std::vector<bake::SubMeshRecord> subs;
    for (int p = 0; p < 4; ++p) {
      Soup top, walls;
      const int cells = Random::RangeInt(2, 5);
      const float size = Random::RangeFloat(0.6f, 1.5f), angle = Random::RangeFloat(0.0f, 3.0f);
      const Vector3 c(Random::RangeFloat(-6, 6), Random::RangeFloat(-6, 6), Random::RangeFloat(0, 3));
      const float cs = std::cos(angle), sn = std::sin(angle);
      auto at = [&](int x, int y) {
        const float lx = (x - cells / 2.0f) * size, ly = (y - cells / 2.0f) * size;
        return Vector3(c.x + lx * cs - ly * sn, c.y + lx * sn + ly * cs, c.z);
      };
      std::vector<uint16_t> grid;
      std::vector<Vector3> rim;
      for (int y = 0; y <= cells; ++y)
        for (int x = 0; x <= cells; ++x) {
          Vector3 v = at(x, y);
          if (Random::RangeInt(0, 6) == 0) v.z += 0.002f;  // a slight bend
          grid.push_back(top.Vertex(v.x, v.y, v.z));
        }
      for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
          const uint16_t a = grid[static_cast<size_t>(y * (cells + 1) + x)];
          top.Quad(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + cells + 2), static_cast<uint16_t>(a + cells + 1));
        }
      // The rim counter-clockwise, its walls facing out and down to the floor below.
      for (int i = 0; i < cells; ++i) rim.push_back(at(i, 0));
      for (int i = 0; i < cells; ++i) rim.push_back(at(cells, i));
      for (int i = cells; i > 0; --i) rim.push_back(at(i, cells));
      for (int i = cells; i > 0; --i) rim.push_back(at(0, i));
      for (size_t i = 0; i < rim.size(); ++i) {
        const Vector3& a = rim[i];
        const Vector3& b = rim[(i + 1) % rim.size()];
        walls.Quad(walls.Vertex(a.x, a.y, a.z - 2.0f), walls.Vertex(b.x, b.y, b.z - 2.0f), walls.Vertex(b.x, b.y, b.z),
                   walls.Vertex(a.x, a.y, a.z));
      }
      subs.push_back(SoupSubMesh(top, kinds[Random::RangeInt(0, 2)]));
      subs.push_back(SoupSubMesh(walls, kinds[Random::RangeInt(0, 4)]));
    }
    Soup roofs, sides;
    for (int b = 0; b < 10; ++b)
      Block(roofs, sides, Vector3(Random::RangeFloat(-8, 8), Random::RangeFloat(-8, 8), Random::RangeFloat(0, 3)),
            Random::RangeFloat(0.3f, 1.2f), Random::RangeFloat(0.0f, 1.5f));
    subs.push_back(SoupSubMesh(roofs, "Walk"));
    subs.push_back(SoupSubMesh(sides, "Slide"));
    Load({subs});
    auto mesh = Build();
    const std::vector<PlainEdge> want = PlainLedges(*mesh);
    const std::vector<CollisionEdge*>& got = mesh->GetEdges();
    ASSERT_EQ(got.size(), want.size()) << "round " << round;
    auto indexOf = [&](const CollisionEdge* e) {
      for (size_t k = 0; k < got.size(); ++k)
        if (got[k] == e) return static_cast<int>(k);
      return -1;
    };
    int linked = 0;
    for (size_t k = 0; k < want.size(); ++k) {
      const CollisionEdge& e = *got[k];
      const PlainEdge& w = want[k];
      const std::string where = "round " + std::to_string(round) + " edge " + std::to_string(k);
      EXPECT_EQ(e.m_start, w.start) << where;
      EXPECT_EQ(e.m_end, w.end) << where;
      EXPECT_EQ(e.m_top, w.top) << where;
      EXPECT_EQ(e.m_side, w.side) << where;
      EXPECT_EQ(e.m_class, w.edgeClass) << where;
      EXPECT_EQ(std::memcmp(&e.m_direction, &w.direction, sizeof(Vector3)), 0) << where;
      EXPECT_EQ(e.m_length, w.length) << where;
      EXPECT_EQ(e.m_dotWithNext, w.dot) << where;
      EXPECT_EQ(indexOf(e.m_previous), w.previous) << where;
      EXPECT_EQ(indexOf(e.m_next), w.next) << where;
      linked += w.next >= 0;
    }
    EXPECT_GT(want.size(), 40u);
    EXPECT_GT(linked, 10);
  }
}

}  // namespace
