// The level's collision set: the demo's first level's collision model (from the demo source)
// built into the world answers for its floor, walls and step; boxes, refusals and clearing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "host/Paths.h"
#include "scene/ModelCache.h"
#include "support/TempDir.h"
#include "tools/bake/writers/PackWriter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/LevelCollision.h"
#include "CollisionFixtures.h"

namespace {

// Fixture that parses the demo's model source, bakes the model called Level1Collision, loads it
// and adds it to m_level at the origin without turning or scaling it. Build makes it answer
// through the CollisionWorld singleton, so the tests query m_world and compare with m_mesh, using
// the level's own coordinates.
class DemoLevel : public collision_test::ModelMeshTest {
 protected:
  void SetUp() override {
    ModelMeshTest::SetUp();
    SetPrintSink([](const char*, bool) {});  // the model's materials find no driver here
    // The world is a process-wide singleton, so an instance left by an earlier test is dropped
    // before this level is built; m_world is fetched afterwards.
    CollisionWorld::DestroyInstance();
    std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/models/models.txt");
    std::stringstream text;
    text << in.rdbuf();
    bake::ModelSource source;
    std::string error;
    // A fatal failure during set-up makes the framework skip the test body but still run TearDown,
    // so TearDown has to work when m_mesh and m_world are still null.
    ASSERT_TRUE(bake::ParseModelSource(text.str(), &source, &error)) << error;
    for (const auto& model : source.models)
      if (model.first == "Level1Collision") LoadBytes(bake::BuildModel(model.second));
    ASSERT_NE(m_model, nullptr);
    m_mesh = m_level.AddModel(m_model.get(), 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1));
    ASSERT_NE(m_mesh, nullptr);
    m_level.Build();
    m_world = CollisionWorld::GetInstance();
  }
  // The order matters: the level gives up its colliders while the world and the model still exist,
  // then the world goes, then the base fixture's state. The print sink is put back last, so output
  // from the earlier steps stays muted.
  void TearDown() override {
    m_level.Clear();
    CollisionWorld::DestroyInstance();
    ModelMeshTest::TearDown();
    SetPrintSink(nullptr);
  }
  // Sets just the start, direction and length; the query's other fields keep their defaults. The
  // callers pass unit directions, so length is in world units.
  bool Ray(const Vector3& from, const Vector3& direction, float length, CollisionResult& r) {
    CollisionQuery q;
    q.m_centre = from;
    q.m_direction = direction;
    q.m_length = length;
    return m_world->RayCast(q, r);
  }
  LevelCollision m_level;
  CollisionMesh* m_mesh = nullptr;
  CollisionWorld* m_world = nullptr;
};

TEST_F(DemoLevel, FloorWallsAndStepAnswerRays) {
  CollisionResult r;
  // From z = 5 a length of 10 reaches down to z = -5, well past the floor at 0.
  ASSERT_TRUE(Ray(Vector3(-4, 4, 5), Vector3(0, 0, -1), 10, r));
  EXPECT_EQ(r.m_nearest, m_mesh);
  EXPECT_NEAR(r.m_hitPoint.z, 0.0f, 1e-5f);
  EXPECT_EQ(r.m_hitDetail.m_normal, Vector3(0, 0, 1));
  EXPECT_EQ(r.m_hitDetail.m_view.m_flags, 1u);
  // The step's top stands 1 above the floor.
  ASSERT_TRUE(Ray(Vector3(3, -3, 5), Vector3(0, 0, -1), 10, r));
  EXPECT_NEAR(r.m_hitPoint.z, 1.0f, 1e-5f);
  // The north wall's inner face at y = 10, not grabbable.
  ASSERT_TRUE(Ray(Vector3(0, 0, 1), Vector3(0, 1, 0), 50, r));
  EXPECT_NEAR(r.m_hitPoint.y, 10.0f, 1e-5f);
  EXPECT_NEAR(r.m_hitDetail.m_normal.y, -1.0f, 1e-5f);
  // EdgeClass turns a walkable top over a 0x20 side into 0x8000, unlike the class 2 expected of
  // the step below.
  EXPECT_EQ(r.m_hitDetail.m_view.m_flags, 0x20u);
  // Walls close the level on every side.
  const Vector3 sides[4] = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(0, 1, 0)};
  for (const Vector3& d : sides) EXPECT_TRUE(Ray(Vector3(-4, 4, 1), d, 50, r)) << d.x << " " << d.y;
}

TEST_F(DemoLevel, TheStepHasLedgesAndTheWallsNone) {
  CollisionQuery q;
  // The edge runs at y = -5, z = 1, so the centre is 0.3 away in y and 0.1 in z: about 0.32 in
  // all, inside the radius of 1.
  q.m_centre = Vector3(3.5f, -5.3f, 1.1f);  // beside the step's -y top edge
  q.m_radius = 1.0f;
  CollisionResult r;
  ASSERT_TRUE(m_world->CollectContacts(q, r));
  // The level mesh is the sole collider in the world, and CollectContact fills one contact per
  // collider, however many edges lie in reach.
  ASSERT_EQ(r.m_contacts.size(), 1u);
  const CollisionContact& c = r.m_contacts[0];
  EXPECT_EQ(c.m_sourceEdge->m_class, 2u);
  EXPECT_NEAR(c.m_start.z, 1.0f, 1e-5f);
  EXPECT_NEAR(c.m_start.y, -5.0f, 1e-5f);
  EXPECT_NEAR(c.m_sideNormal.y, -1.0f, 1e-5f);
  for (const CollisionEdge* e : m_mesh->GetEdges()) {
    EXPECT_EQ(e->m_top->m_flags, 1u);
    EXPECT_NE(e->m_side->m_flags, 0x20u);
  }
  // Beside a wall's top, nothing.
  q.m_centre = Vector3(0, 9.7f, 4.6f);
  // The query still has its radius of 1 and the wall's inner face is 0.3 away in y, so distance to
  // the face does not explain the empty answer.
  EXPECT_FALSE(m_world->CollectContacts(q, r));
}

TEST_F(DemoLevel, ModelsOfTheModelPackByNameAndIndex) {
  bake::PackWriter writer;
  writer.Add("Level1Collision", m_bytes);
  const std::string saved = host::BundleDir();
  const std::string dir = ss_test::TempDir("collision");
  // The pack is opened by the bare name "models", so the bundle directory has to point at the
  // temporary folder first; the saved one is restored at the end.
  host::SetBundleDir(dir);
  ASSERT_TRUE(writer.WriteTo(dir + "/models"));
  PackArchive pack;
  ASSERT_TRUE(pack.Open(InternedString("models")));
  ModelCache::Reset();
  ModelCache::SetPack(&pack);
  LevelCollision level;
  CollisionMesh* byName = level.AddModelByName(InternedString("Level1Collision"), 0, nullptr, Vector3(100, 0, 0),
                                               Quaternion(), Vector3(1, 1, 1));
  // The pack holds a single model and index 1 finds it, so indices count from 1. The shifts of
  // +100 and -100 in x keep both copies clear of the fixture's mesh, which shares the same world.
  CollisionMesh* byIndex = level.AddModelByIndex(1, 0x8, nullptr, Vector3(-100, 0, 0), Quaternion(), Vector3(1, 1, 1));
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(byIndex, nullptr);
  EXPECT_EQ(byName->GetTriangleCount(), m_mesh->GetTriangleCount());
  EXPECT_EQ(byIndex->m_surfaceFlags, 0x8u);  // the forced kind
  EXPECT_EQ(ModelCache::InstanceCount(), 0u);  // the instances went back
  level.Build();
  CollisionResult r;
  // This is the step probe at (3, -3) moved by 100 in x, so it must again stop at height 1, this
  // time on the copy added by name.
  ASSERT_TRUE(Ray(Vector3(103, -3, 5), Vector3(0, 0, -1), 10, r));
  EXPECT_EQ(r.m_nearest, byName);
  EXPECT_NEAR(r.m_hitPoint.z, 1.0f, 1e-5f);
  level.Clear();
  // The cache was given the address of the local pack, so it is emptied and reset before that pack
  // goes out of scope.
  ModelCache::Clear();
  ModelCache::Reset();
  host::SetBundleDir(saved);
}

TEST(LevelCollision, BoxesRefusalsAndClearing) {
  SetPrintSink([](const char*, bool) {});
  CollisionWorld::DestroyInstance();
  {
    LevelCollision level;
    EXPECT_EQ(level.AddModel(nullptr, 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1)), nullptr);
    EXPECT_EQ(level.AddModelByName(InternedString("NoSuchModel"), 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1)),
              nullptr);
    EXPECT_EQ(level.AddModelByIndex(0, 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1)), nullptr);
    EXPECT_EQ(level.AddModelByIndex(7, 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1)), nullptr);
    EXPECT_EQ(level.AddBox(Vector3(0.01f, 0.01f, 0.01f), 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1)), nullptr);
    // Size and scale multiply per axis: (1, 2, 1) by (2, 1, 1) gives (2, 2, 1). Centred at z =
    // 0.5, the box spans z from 0 to 1, and flags of 0 come out as surface flags 1.
    BoxCollider* box = level.AddBox(Vector3(1, 2, 1), 0, nullptr, Vector3(0, 0, 0.5f), Quaternion(), Vector3(2, 1, 1));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_size, Vector3(2, 2, 1));
    EXPECT_EQ(box->m_surfaceFlags, 1u);
    level.Build();
    CollisionWorld* world = CollisionWorld::GetInstance();
    CollisionQuery q;
    // Just the start is set, so the hit relies on the query's default direction and length
    // reaching the box top 2 units below.
    q.m_centre = Vector3(0, 0, 3);
    CollisionResult r;
    ASSERT_TRUE(world->RayCast(q, r));
    EXPECT_EQ(r.m_nearest, box);
    level.Clear();
    EXPECT_EQ(level.GetColliderCount(), 0u);
    EXPECT_TRUE(world->GetColliders().empty());
    EXPECT_FALSE(world->RayCast(q, r));
    // The world may end first; clearing afterwards is safe.
    level.AddBox(Vector3(1, 1, 1), 0, nullptr, Vector3(), Quaternion(), Vector3(1, 1, 1));
    // The level leaves scope at the brace below still holding a box it never built, so its end has
    // to cope with the missing world.
    CollisionWorld::DestroyInstance();
  }
  SetPrintSink(nullptr);
}

}  // namespace
