// Ledge edges: classes, the grabbable test on a step, a floor and a concave corner, the 0.5
// length limit, merging collinear runs, box contacts with the default axes, and the mesh
// contact that the leaf visited last wins.
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
