// The demo world's collision models as `bake demo` makes them (its "world" step): the hills
// answer with the height the ground's painter gave them, the climbing block has ledges along its top, and
// the rock face is a surface to walk up.
#include <gtest/gtest.h>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "host/Paths.h"
#include "scene/ModelCache.h"
#include "support/DemoBundle.h"
#include "game/collision/collision/LevelCollision.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "tools/bake/writers/WorldWriter.h"
#include "CollisionFixtures.h"

namespace {

class DemoWorldCollision : public collision_test::ModelMeshTest {
 protected:
  void SetUp() override {
    ModelMeshTest::SetUp();
    ASSERT_FALSE(ss_test::DemoBundle().empty()) << "bake demo failed";
    SetPrintSink([](const char*, bool) {});
    m_saved = host::BundleDir();
    host::SetBundleDir(ss_test::DemoBundle());
    ASSERT_TRUE(m_pack.Open(InternedString("models")));
    ModelCache::Reset();
    ModelCache::SetPack(&m_pack);
    CollisionWorld::DestroyInstance();
  }
  void TearDown() override {
    m_level.Clear();
    CollisionWorld::DestroyInstance();
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    host::SetBundleDir(m_saved);
    ModelMeshTest::TearDown();
    SetPrintSink(nullptr);
  }
  CollisionMesh* Add(const char* name, const Vector3& at) {
    return m_level.AddModelByName(InternedString(name), 0, nullptr, at, Quaternion(), Vector3(1, 1, 1));
  }
  bool Ray(const Vector3& from, const Vector3& direction, float length, CollisionResult& r) {
    CollisionQuery q;
    q.m_centre = from;
    q.m_direction = direction;
    q.m_length = length;
    return CollisionWorld::GetInstance()->RayCast(q, r);
  }
  std::string m_saved;
  PackArchive m_pack;
  LevelCollision m_level;
};

TEST_F(DemoWorldCollision, TheHillsFollowTheGroundBeyondTheField) {
  CollisionMesh* hills = Add("HillsCollision", Vector3());
  ASSERT_NE(hills, nullptr);
  m_level.Build();
  struct Sample {
    float x, y;
  };
  // Points of its 3-unit grid, where it meets the painter's curve.
  for (const Sample& s : {Sample{-30, 21}, Sample{24, -33}, Sample{42, 42}, Sample{-18, 0}}) {
    CollisionResult r;
    ASSERT_TRUE(Ray(Vector3(s.x, s.y, 50), Vector3(0, 0, -1), 100, r)) << s.x << " " << s.y;
    EXPECT_EQ(r.m_nearest, hills);
    EXPECT_NEAR(r.m_hitPoint.z, bake::DemoGroundHeight(s.x, s.y), 1e-3f) << s.x << " " << s.y;
    EXPECT_EQ(r.m_hitDetail.m_view.m_flags, SurfaceFlags::kWalk);
  }
  EXPECT_GT(bake::DemoGroundHeight(-30, 21), 3.0f);
  // The flat field (the floor box's) is left out: flat ground up to 16 units from the middle.
  CollisionResult r;
  EXPECT_FALSE(Ray(Vector3(-4, -4, 50), Vector3(0, 0, -1), 100, r));
  EXPECT_EQ(bake::DemoGroundHeight(15.9f, -15.9f), 0.0f);
}

TEST_F(DemoWorldCollision, TheBlockHasLedgesAndTheRockFaceIsWalkable) {
  CollisionMesh* block = Add("LedgeBlock", Vector3(12, -12, 0));
  CollisionMesh* face = Add("WallWalkFace", Vector3(-14, 5, 0));
  ASSERT_NE(block, nullptr);
  ASSERT_NE(face, nullptr);
  m_level.Build();
  // Beside the block's north top edge (y -10, 2.2 up): one ledge, its top walkable.
  CollisionQuery q;
  q.m_centre = Vector3(12, -9.7f, 2.1f);
  q.m_radius = 1.0f;
  CollisionResult r;
  ASSERT_TRUE(CollisionWorld::GetInstance()->CollectContacts(q, r));
  ASSERT_FALSE(r.m_contacts.empty());
  const CollisionContact& ledge = r.m_contacts[0];
  EXPECT_EQ(ledge.m_sourceEdge->m_class, 2u);
  EXPECT_NEAR(ledge.m_start.z, 2.2f, 1e-4f);
  EXPECT_NEAR(ledge.m_start.y, -10.0f, 1e-4f);
  EXPECT_EQ(ledge.m_sourceEdge->m_top->m_flags, SurfaceFlags::kWalk);
  // The rock face's east side (x -13.5) is a wall to walk on.
  ASSERT_TRUE(Ray(Vector3(-10, 5, 2), Vector3(-1, 0, 0), 10, r));
  EXPECT_EQ(r.m_nearest, face);
  EXPECT_NEAR(r.m_hitPoint.x, -13.5f, 1e-4f);
  EXPECT_EQ(r.m_hitDetail.m_view.m_flags, SurfaceFlags::kSpiderWalk);
}

}  // namespace
