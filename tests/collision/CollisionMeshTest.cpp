// The collision mesh: built from a real model stream (sub-mesh kinds, forced kinds, welding,
// degenerate triangles, node transforms, game-material slots), its size update, ray casts
// through the downward probe and the general test, the per-client cache, and box overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/Platform.h"
#include "core/Random.h"
#include "core/Stream.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/level/LevelNode.h"
#include "render/TextureLibrary.h"
#include "scene/MeshRegistry.h"
#include "scene/StaticModel.h"
#include "tools/bake/writers/ModelWriter.h"
#include "CollisionFixtures.h"
#include "support/LogCapture.h"

namespace {

using collision_test::MakeMesh;
using collision_test::Soup;

// A quad sub-mesh in the x-y plane from (x0, y0) to (x1, y1) at height z, facing up.
bake::SubMeshRecord QuadSubMesh(float x0, float y0, float x1, float y1, float z, const std::string& material) {
  bake::SubMeshRecord sub;
  sub.vertexCount = 4;
  sub.positions = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
  sub.indices = {0, 1, 2, 0, 2, 3};
  sub.material = material;
  return sub;
}

using MeshFromModel = collision_test::ModelMeshTest;

TEST_F(MeshFromModel, SubMeshesWeldWithinFourHundredths) {
  struct Row {
    float gap;
    int32_t vertices;
  };
  for (const Row& r : {Row{0.03f, 6}, Row{0.04f, 6}, Row{0.05f, 8}}) {
    Load({{QuadSubMesh(0, 0, 2, 2, 0, "Walk"), QuadSubMesh(2 + r.gap, 0, 4, 2, 0, "Walk")}});
    auto mesh = Build();
    EXPECT_EQ(mesh->GetTriangleCount(), 4) << r.gap;
    EXPECT_EQ(mesh->GetVertexCount(), r.vertices) << r.gap;
  }
}

TEST_F(MeshFromModel, DegenerateTrianglesAreDropped) {
  SetPrintSink([](const char*, bool) {});
  bake::SubMeshRecord sub = QuadSubMesh(0, 0, 2, 2, 0, "Walk");
  sub.vertexCount = 6;
  sub.positions.insert(sub.positions.end(), {0.03f, 0, 0});   // 0.0009 squared from vertex 0
  sub.positions.insert(sub.positions.end(), {0.035f, 0, 0});  // 0.0012 squared: kept, but welds
  sub.indices.insert(sub.indices.end(), {0, 4, 2, 0, 5, 2});
  Load({{sub}});
  auto mesh = Build();
  SetPrintSink(nullptr);
  EXPECT_EQ(mesh->GetTriangleCount(), 2);
  // The mesh is whole: it has its tree and answers a ray.
  CollisionQuery q;
  q.m_centre = Vector3(1.5f, 0.5f, 3);
  q.m_length = 5;
  q.m_stamp = 5;
  Vector3 hit;
  CollisionHitDetail detail;
  EXPECT_TRUE(mesh->RayCast(q, hit, detail, 0xFFFF));
}

TEST_F(MeshFromModel, KindsFromMaterialNamesOrForcedAndSlotsInOrderOfAppearance) {
  Load({{QuadSubMesh(0, 0, 1, 1, 0, "Slide_a"), QuadSubMesh(2, 0, 3, 1, 0, "walk"), QuadSubMesh(4, 0, 5, 1, 0, "SLIDE"),
         QuadSubMesh(6, 0, 7, 1, 0, "stone")}});
  auto mesh = Build();
  EXPECT_EQ(mesh->GetTriangleCount(), 6);  // "stone" is not collidable
  EXPECT_EQ(mesh->m_surfaceFlags, 0x9u);
  EXPECT_EQ(mesh->GetSlot(3), 0);  // Slide first
  EXPECT_EQ(mesh->GetSlot(0), 1);  // then Walk
  EXPECT_EQ(mesh->GetGameMaterial(1), -1);  // no id list yet
  IdList ids;
  ids.count = 2;
  ids.ids = {7, 9};
  mesh->SetGameMaterials(&ids);
  EXPECT_EQ(mesh->GetGameMaterial(1), 9);
  EXPECT_EQ(mesh->GetGameMaterial(8), 7);
  EXPECT_EQ(mesh->GetGameMaterial(0x100), -1);
  EXPECT_EQ(mesh->GetGameMaterial(0), -1);
  EXPECT_EQ(mesh->GetGameMaterial(0x8000), -1);
  ids.count = 1;
  EXPECT_EQ(mesh->GetGameMaterial(1), -1);  // slot 1 not below the count
  // A forced kind makes every sub-mesh collidable with it.
  auto forced = Build(0x1);
  EXPECT_EQ(forced->GetTriangleCount(), 8);
  for (const CollisionTriangle* t : forced->GetTriangles()) EXPECT_EQ(t->m_flags, 1u);
  // Without any collidable sub-mesh the mesh is empty and never hit.
  Load({{QuadSubMesh(0, 0, 1, 1, 0, "stone"), QuadSubMesh(2, 0, 3, 1, 0, "")}});
  auto empty = Build();
  EXPECT_EQ(empty->GetTriangleCount(), 0);
  CollisionQuery q;
  q.m_centre = Vector3(0.5f, 0.5f, 5);
  q.m_length = 10;
  Vector3 hit;
  CollisionHitDetail detail;
  EXPECT_FALSE(empty->RayCast(q, hit, detail, 0xFFFF));
}

TEST_F(MeshFromModel, NodeTransformsCountButNotTheModelsPlacement) {
  StaticModel* model = Load({{QuadSubMesh(0, 0, 1, 1, 0, "Walk")}}, {Vector3(10, 0, 2)});
  model->GetNode(0)->SetPosition(Vector3(100, 100, 100));
  auto mesh = Build();
  ASSERT_EQ(mesh->GetVertexCount(), 4);
  EXPECT_EQ(mesh->GetVertices()[0], Vector3(10, 0, 2));
  EXPECT_EQ(mesh->m_localBoxMax, Vector3(11, 1, 2));
}

// Depth of the deepest node below this one (0 for a leaf).
template <typename Item>
int TreeDepth(const CollisionOctree<Item>& node) {
  int deepest = 0;
  for (const CollisionOctree<Item>* child : node.m_children) deepest = std::max(deepest, 1 + TreeDepth(*child));
  return deepest;
}

// A fuzzed model some 10^16 units across once split its triangle tree until the stack ran out;
// at full size it stops at the depth limit and still answers a ray and a box. (The collision
// fuzz target scales what it builds down; its corpus keeps the same triangles as a soup.)
TEST_F(MeshFromModel, AHugeFuzzedModelStopsSplittingAtTheDepthLimit) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/tests/fuzz/corpus/model/deep_octree", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  LoadBytes(bytes);
  auto mesh = Build();
  ASSERT_GT(mesh->GetTriangleCount(), 0);
  EXPECT_GT(mesh->m_radius, 1e15f);
  const int depth = TreeDepth(mesh->GetTriangleTree());
  EXPECT_GT(depth, 0);
  EXPECT_LE(depth, TriangleOctree::kMaxDepth);
  CollisionQueryCache cache;
  CollisionQuery query;
  query.m_cache = &cache;
  query.m_stamp = 1;
  query.m_centre = mesh->m_worldSphereCentre + Vector3(0, 0, mesh->m_radius + 1.0f);
  query.m_length = mesh->m_radius * 2.0f + 2.0f;
  Vector3 hit;
  CollisionHitDetail detail;
  mesh->RayCast(query, hit, detail, 0xFFFF);
  BoxCollider box(0, 0x80, mesh->m_worldSphereCentre, Quaternion(), Vector3(1, 1, 1));
  CollisionTriangle* touched = nullptr;
  box.Overlap(&query, mesh.get(), &touched, 0xFFFF);
}

TEST(CollisionMesh, TrianglesNamingAMissingVertexAreDropped) {
  SetPrintSink([](const char*, bool) {});
  Soup soup;
  soup.Floor(0, 0, 2, 2, 0);
  soup.indices.insert(soup.indices.end(), {0, 1, 9});
  auto mesh = MakeMesh(soup, "Walk");
  SetPrintSink(nullptr);
  EXPECT_EQ(mesh->GetTriangleCount(), 2);
}

// A corner that is not a finite number welds to nothing, so each triangle using it would add a
// vertex past the ones reserved and move the vertices earlier triangles point at (found by the
// collision fuzz target). Such triangles are dropped with a line; the rest of the mesh works.
TEST_F(MeshFromModel, TrianglesWithACornerThatIsNotFiniteAreDropped) {
  ss_test::LogCapture log;
  Soup soup;
  soup.Floor(0, 0, 2, 2, 0);
  const uint16_t nan = soup.Vertex(NAN, 0, 0), inf = soup.Vertex(1, INFINITY, 0);
  for (int i = 0; i < 4; ++i) soup.Quad(0, 1, nan, inf);
  auto fromArrays = MakeMesh(soup, "Walk");
  // The model's node offset takes a finite corner past the largest float.
  Load({{QuadSubMesh(0, 0, 2, 2, 0, "Walk")}, {QuadSubMesh(3e38f, 0, 3.2e38f, 2, 0, "Walk")}},
       {Vector3(), Vector3(1e38f, 0, 0)});
  auto fromModel = Build();
  for (CollisionMesh* mesh : {fromArrays.get(), fromModel.get()}) {
    EXPECT_EQ(mesh->GetTriangleCount(), 2);
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    CollisionQuery q;
    q.m_centre = mesh->GetVertices()[0] + Vector3(0.5f, 0.5f, 3);
    q.m_length = 5;
    q.m_stamp = 21;
    Vector3 hit;
    CollisionHitDetail detail;
    EXPECT_TRUE(mesh->RayCast(q, hit, detail, 0xFFFF));
  }
  EXPECT_EQ(log.Count("not a finite number; dropped"), 2) << log.All();
}

// Welding finds the last vertex within 0.04 on every axis, as a search of all of them from the
// end would: corners scattered at about the weld distance from each other, near the origin, far
// out (beyond the weld grid's reach) and one not finite.
TEST(CollisionMesh, WeldingFindsWhatSearchingEveryVertexFromTheEndFinds) {
  SetPrintSink([](const char*, bool) {});
  for (float offset : {0.0f, -3.0f, 60000.0f}) {
    Random::Seed(17);
    std::vector<float> positions;
    for (int i = 0; i < 3000; ++i) {
      for (int a = 0; a < 3; ++a) positions.push_back(offset + static_cast<float>(Random::RangeInt(0, 12)) * 0.035f +
                                                      Random::RangeFloat(-0.006f, 0.006f));
    }
    positions[3] = std::nanf("");
    std::vector<uint16_t> indices;
    for (int i = 0; i < 4000 * 3; ++i) indices.push_back(static_cast<uint16_t>(Random::RangeInt(0, 2999)));
    CollisionMesh mesh(0, nullptr);
    mesh.BuildFromArrays(positions.data(), 3000, indices.data(), 4000, "Walk");

    std::vector<Vector3> expected;
    auto weld = [&](const Vector3& p) {
      for (size_t i = expected.size(); i-- > 0;) {
        const Vector3& v = expected[i];
        if (std::fabs(v.x - p.x) <= 0.04f && std::fabs(v.y - p.y) <= 0.04f && std::fabs(v.z - p.z) <= 0.04f) return;
      }
      expected.push_back(p);
    };
    for (size_t t = 0; t < indices.size(); t += 3) {
      Vector3 p[3];
      for (int k = 0; k < 3; ++k) {
        const float* f = &positions[indices[t + k] * 3u];
        p[k] = Vector3(f[0], f[1], f[2]);
      }
      if ((p[0] - p[1]).LengthSquared() < 0.001f || (p[1] - p[2]).LengthSquared() < 0.001f ||
          (p[0] - p[2]).LengthSquared() < 0.001f)
        continue;
      const auto finite = [](const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
      if (!finite(p[0]) || !finite(p[1]) || !finite(p[2])) continue;  // dropped
      for (const Vector3& q : p) weld(q);
    }
    const std::vector<Vector3>& got = mesh.GetBaseVertices();
    ASSERT_EQ(got.size(), expected.size()) << offset;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(Vector3)), 0) << offset << " vertex " << i;
    }
    EXPECT_GT(mesh.GetTriangleCount(), 100) << offset;
  }
  SetPrintSink(nullptr);
}

// Each triangle's corners are the vertices a search of all of them from the end picks: on a
// modelled grid of whole and half units (negative and positive), laid down four times with each
// coordinate nudged to just inside or outside the weld distance or either side of the weld
// grid's cell edges, so that a corner often has several vertices within reach, far apart in
// the list and in different cells.
TEST(CollisionMesh, WeldedCornersAreTheLastVertexWithinReachOnGridsAndCellEdges) {
  SetPrintSink([](const char*, bool) {});
  const float nudges[] = {0.0f, 0.03f, -0.03f, 0.0399f, -0.0401f, 0.095f, 0.155f, 0.125f, -0.125f, 0.25f};
  auto nudge = [&] { return nudges[Random::RangeInt(0, 9)]; };
  for (float origin : {0.0f, -7.5f, 250.25f}) {
    Random::Seed(23);
    std::vector<float> positions;
    const int side = 10;
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          // Mostly one nudge on every axis, so that points meet on all three at once.
          const float n = nudge(), ny = Random::RangeInt(0, 3) == 0 ? nudge() : n;
          positions.insert(positions.end(), {origin + static_cast<float>(x) * 0.5f + n,
                                             origin + static_cast<float>(y) * 0.5f + ny, 0.5f + n});
        }
      }
    }
    const int count = static_cast<int>(positions.size() / 3);
    std::vector<uint16_t> indices;
    for (int i = 0; i < 1500; ++i) {
      // Corners of neighbouring grid points, each from any of the four layers.
      const int at = Random::RangeInt(0, side * side - side - 2);
      const int layer[3] = {Random::RangeInt(0, 3), Random::RangeInt(0, 3), Random::RangeInt(0, 3)};
      const int corner[3] = {at, at + 1, at + side};
      for (int k = 0; k < 3; ++k) indices.push_back(static_cast<uint16_t>(layer[k] * side * side + corner[k]));
    }
    CollisionMesh mesh(0, nullptr);
    mesh.BuildFromArrays(positions.data(), count, indices.data(), static_cast<int32_t>(indices.size() / 3), "Walk");

    std::vector<Vector3> vertices;
    auto weld = [&](const Vector3& p) {
      for (size_t i = vertices.size(); i-- > 0;) {
        const Vector3& v = vertices[i];
        if (std::fabs(v.x - p.x) <= 0.04f && std::fabs(v.y - p.y) <= 0.04f && std::fabs(v.z - p.z) <= 0.04f)
          return static_cast<int>(i);
      }
      vertices.push_back(p);
      return static_cast<int>(vertices.size() - 1);
    };
    std::vector<std::array<int, 3>> corners;
    for (size_t t = 0; t < indices.size(); t += 3) {
      Vector3 p[3];
      for (int k = 0; k < 3; ++k) {
        const float* f = &positions[indices[t + k] * 3u];
        p[k] = Vector3(f[0], f[1], f[2]);
      }
      if ((p[0] - p[1]).LengthSquared() < 0.001f || (p[1] - p[2]).LengthSquared() < 0.001f ||
          (p[0] - p[2]).LengthSquared() < 0.001f)
        continue;
      const std::array<int, 3> w = {weld(p[0]), weld(p[1]), weld(p[2])};
      if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2]) continue;  // collapsed: dropped
      corners.push_back(w);
    }
    const std::string where = "origin " + std::to_string(origin);
    ASSERT_EQ(mesh.GetBaseVertices().size(), vertices.size()) << where;
    ASSERT_EQ(mesh.GetTriangles().size(), corners.size()) << where;
    const Vector3* first = mesh.GetVertices().data();
    for (size_t t = 0; t < corners.size(); ++t) {
      const CollisionTriangle* tri = mesh.GetTriangles()[t];
      const std::array<int, 3> got = {static_cast<int>(tri->m_p0 - first), static_cast<int>(tri->m_p1 - first),
                                      static_cast<int>(tri->m_p2 - first)};
      ASSERT_EQ(got, corners[t]) << where << " triangle " << t;
    }
    EXPECT_GT(corners.size(), 300u) << where;
  }
  SetPrintSink(nullptr);
}

TEST(CollisionMesh, StraightDownProbeAndTheGeneralRayAgree) {
  Soup soup;
  soup.Vertex(0, 0, 0);
  soup.Vertex(10, 0, 1);
  soup.Vertex(10, 10, 2);
  soup.Vertex(0, 10, 1);
  soup.Quad(0, 1, 2, 3);
  auto mesh = MakeMesh(soup, "Walk", Vector3(1, 2, 3));
  CollisionQuery q;
  q.m_centre = Vector3(5, 6, 20);
  q.m_direction = Vector3(0, 0, -1);
  q.m_length = 30;
  q.m_stamp = 11;
  Vector3 a, b;
  CollisionHitDetail detail;
  ASSERT_TRUE(mesh->RayCast(q, a, detail, 0xFFFF));
  EXPECT_EQ(a.x, 5.0f);  // the probe keeps x and y exactly
  EXPECT_EQ(a.y, 6.0f);
  EXPECT_EQ(detail.m_collider, mesh.get());
  Vector3 slanted(0, 0.001f, -1);
  slanted.Normalize();
  q.m_direction = slanted;
  q.m_stamp = 12;
  CollisionHitDetail second;
  ASSERT_TRUE(mesh->RayCast(q, b, second, 0xFFFF));
  // The slant moves the hit by about 0.016 in y over the 16 units down, and z with the slope.
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 0.02f);
  EXPECT_NEAR(a.z, b.z, 0.003f);
  // A mask without the mesh's kind sees nothing.
  q.m_stamp = 13;
  EXPECT_FALSE(mesh->RayCast(q, b, second, 0x8));
}

TEST(CollisionMesh, ASecondRayStartsAtTheCachedLeafAndHitsTheSame) {
  Soup soup;
  for (int x = 0; x < 16; ++x)
    for (int y = 0; y < 16; ++y) soup.Floor(x * 4.0f, y * 4.0f, x * 4.0f + 4, y * 4.0f + 4, 0);
  auto mesh = MakeMesh(soup, "Walk");
  ASSERT_FALSE(mesh->GetTriangleTree().m_children.empty());
  CollisionQueryCache cache;
  CollisionQuery q;
  q.m_cache = &cache;
  q.m_centre = Vector3(13, 13, 0.5f);
  q.m_length = 1;
  q.m_stamp = 21;
  Vector3 first;
  CollisionHitDetail detail;
  ASSERT_TRUE(mesh->RayCast(q, first, detail, 0xFFFF));
  ASSERT_EQ(cache.m_meshNodes.count(mesh.get()), 1u);
  const TriangleOctree* node = cache.m_meshNodes[mesh.get()];
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node, &mesh->GetTriangleTree());  // deeper than the root
  EXPECT_TRUE(node->m_min.x <= 13 && node->m_max.x >= 13 && node->m_min.z <= -0.5f && node->m_max.z >= 0.5f);
  q.m_stamp = 22;
  Vector3 second;
  CollisionHitDetail again;
  ASSERT_TRUE(mesh->RayCast(q, second, again, 0xFFFF));
  EXPECT_EQ(first, second);
  EXPECT_EQ(again.m_triangle, detail.m_triangle);
  // Rebuilding the mesh's trees forgets the entry: the old nodes are gone.
  mesh->SetSize(Vector3(2, 2, 2), false);
  mesh->CommitUpdate();
  EXPECT_EQ(cache.m_meshNodes.count(mesh.get()), 0u);
  mesh.reset();
  EXPECT_TRUE(cache.m_meshNodes.empty());
}

TEST(CollisionMesh, BoxOverlapNeedsATriangleNotJustTheBoundingSphere) {
  Soup soup;
  soup.Floor(-5, -5, 5, 5, 0);
  auto mesh = MakeMesh(soup, "Walk");
  BoxCollider box(0, 0x80, Vector3(4.5f, 4.5f, 1.5f), Quaternion(), Vector3(1, 1, 1));
  ASSERT_LT((box.m_worldSphereCentre - mesh->m_worldSphereCentre).Length(), mesh->m_radius + box.m_radius);
  EXPECT_FALSE(box.Overlap(nullptr, mesh.get(), nullptr, 0xFFFF));
  box.SetPosition(Vector3(4.5f, 4.5f, 0.4f));
  box.CommitUpdate();
  CollisionTriangle* hit = nullptr;
  EXPECT_TRUE(box.Overlap(nullptr, mesh.get(), &hit, 0xFFFF));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->m_flags, 1u);
  // The mesh is turned a quarter about x: its floor now stands as a wall in x-z.
  auto wall = MakeMesh(soup, "Walk", Vector3(), Quaternion(0.70710677f, 0, 0, 0.70710677f));
  box.SetPosition(Vector3(0, 0.4f, 3));
  box.CommitUpdate();
  EXPECT_TRUE(box.Overlap(nullptr, wall.get(), nullptr, 0xFFFF));
  box.SetPosition(Vector3(0, 0.6f, 3));
  box.CommitUpdate();
  EXPECT_FALSE(box.Overlap(nullptr, wall.get(), nullptr, 0xFFFF));
}

TEST(CollisionMesh, ATriangleDegenerateAfterScalingKeepsTheOldGeometry) {
  SetPrintSink([](const char*, bool) {});
  Soup soup;
  soup.Box(Vector3(0, 0, 0), Vector3(2, 2, 1));
  auto mesh = MakeMesh(soup, "Walk");
  const size_t edges = mesh->GetEdges().size();
  const Vector3 boxMax = mesh->m_localBoxMax;
  ASSERT_GT(edges, 0u);
  mesh->SetSize(Vector3(1, 1, 0), true);
  mesh->CommitUpdate();
  SetPrintSink(nullptr);
  EXPECT_EQ(mesh->m_localBoxMax, boxMax);
  EXPECT_EQ(mesh->GetEdges().size(), edges);
  EXPECT_EQ(mesh->m_dirty, 0u);
}

}  // namespace

namespace {

// The nearest front-face hit over every triangle of the mesh, as the mesh's own tests decide it,
// without any tree: what a walk through the octree must find.
bool BruteForceHit(const CollisionMesh& mesh, const Vector3& o, const Vector3& d, float length, Vector3& out) {
  const Vector3 end = o + d * length;
  float best = 999999.0f;
  bool found = false;
  for (const CollisionTriangle* t : mesh.GetTriangles()) {
    Vector3 p;
    const bool hit = d.z == -1.0f ? t->ProbeDown(o, d, end, p) : t->IntersectRay(o, d, end, p);
    if (!hit || (p - o).LengthSquared() >= best) continue;
    best = (p - o).LengthSquared();
    out = p;
    found = true;
  }
  return found;
}

}  // namespace

// A bumpy ground with blocks on it, big enough for a deep tree with leaves of many triangles:
// straight-down probes and slanted rays, some starting inside blocks, find what testing every
// triangle finds (the same hits, the same points, edge hits within rounding).
TEST(CollisionMeshRays, TheTreeWalkFindsWhatEveryTriangleFinds) {
  Soup soup;
  constexpr int kCells = 24;
  auto ground = [](float x, float y) { return 0.4f * std::sin(x / 3.0f) * std::cos(y / 4.0f); };
  for (int y = 0; y <= kCells; ++y)
    for (int x = 0; x <= kCells; ++x) soup.Vertex(x * 2.5f - 30.0f, y * 2.5f - 30.0f, ground(x * 2.5f - 30.0f, y * 2.5f - 30.0f));
  for (int y = 0; y < kCells; ++y)
    for (int x = 0; x < kCells; ++x) {
      const uint16_t a = static_cast<uint16_t>(y * (kCells + 1) + x);
      soup.Quad(a, a + 1, a + kCells + 2, a + kCells + 1);
    }
  Random::Seed(5);
  for (int i = 0; i < 30; ++i) {
    const Vector3 c(Random::RangeFloat(-25, 25), Random::RangeFloat(-25, 25), 0.0f);
    const Vector3 h(Random::RangeFloat(0.5f, 3.0f), Random::RangeFloat(0.5f, 3.0f), Random::RangeFloat(0.5f, 4.0f));
    soup.Box(Vector3(c.x - h.x, c.y - h.y, -0.5f), Vector3(c.x + h.x, c.y + h.y, h.z));
  }
  auto mesh = MakeMesh(soup, "Walk", Vector3(3, -2, 1), Quaternion(0, 0, std::sin(0.2f), std::cos(0.2f)));
  ASSERT_GT(mesh->GetTriangleTree().m_children.size(), 0u);

  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const Vector3 from(Random::RangeFloat(-28, 28), Random::RangeFloat(-28, 28),
                       i % 2 ? Random::RangeFloat(0.2f, 3.0f) : 20.0f);
    Vector3 d = i % 2 ? Vector3(Random::RangeFloat(-1, 1), Random::RangeFloat(-1, 1), Random::RangeFloat(-0.4f, 0.1f))
                      : Vector3(0, 0, -1);
    d.Normalize();
    const float length = i % 2 ? Random::RangeFloat(2.0f, 30.0f) : 40.0f;
    // In the mesh's frame for the reference, in the world for the query.
    const Vector3 localFrom = WorldToLocal(mesh->m_position, mesh->m_rotation, from);
    const Vector3 localDir = WorldToLocalDir(mesh->m_rotation, d);
    Vector3 expected;
    const bool expectHit = BruteForceHit(*mesh, localFrom, localDir, length, expected);
    CollisionQuery q;
    q.m_centre = from;
    q.m_direction = d;
    q.m_length = length;
    q.m_stamp = static_cast<uint32_t>(i + 1);
    Vector3 hit;
    CollisionHitDetail detail;
    const bool got = mesh->RayCast(q, hit, detail, 0xFFFF);
    ASSERT_EQ(got, expectHit) << "ray " << i;
    if (!got) continue;
    ++hits;
    const Vector3 localHit = WorldToLocal(mesh->m_position, mesh->m_rotation, hit);
    EXPECT_NEAR((localHit - expected).Length(), 0.0f, 2e-3f) << "ray " << i;
    EXPECT_EQ(detail.m_collider, mesh.get());
  }
  EXPECT_GT(hits, 1500);
}
