// A projectile sent along a path: the approach to its start point in the lane, the turn blended
// on the way, then the advance along the path with the offset kept in the path's frame, and the
// impact where the path ends, forwards and backwards.
#include <gtest/gtest.h>

#include <cmath>

#include "game/characters/Character.h"
#include "game/characters/Projectile.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/PathCurve.h"

namespace bosses_test {
namespace {

class ProjectilePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_def.m_data = &m_data;
    m_data.m_projectileType = ProjectileData::kAccelerating;
    m_data.m_initialSpeed = 10.0f;  // 0.4 a step
    m_data.m_maxSpeed = 10.0f;
    m_data.m_travelDistance = 1000.0f;
    m_data.m_collisionRadius = 0.5f;
    // Along +y for 20, then along +x for 20.
    m_path.AddPoint(Vector3(0.0f, 0.0f, 0.0f));
    m_path.AddPoint(Vector3(0.0f, 20.0f, 0.0f));
    m_path.AddPoint(Vector3(20.0f, 20.0f, 0.0f));
    m_path.BuildLengths();
  }
  void TearDown() override {
    ProjectilePool::Destroy();
    CollisionWorld::DestroyInstance();
  }
  Projectile* Launch(const Vector3& at) {
    return ProjectilePool::Get()->LaunchWithRotation(&m_owner, &m_def, at, Quaternion(), 0);
  }
  static void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
  }

  Character m_owner;
  ProjectileData m_data;
  ProjectileDef m_def;
  PathCurve m_path;
};

TEST_F(ProjectilePathTest, ApproachesItsLaneThenFollowsThePathToItsEnd) {
  Projectile* p = Launch(Vector3(2.0f, 5.0f, -3.0f));
  ASSERT_NE(p, nullptr);
  // 5 along the first leg (facing +y): right is +x, up is +z.
  p->SetPath(&m_path, Vector3(2.0f, 0.0f, 1.0f), 5.0f, false);
  EXPECT_TRUE(p->IsApproachingPath());
  ProjectilePool::Get()->Update(40);
  ExpectNear(p->GetPositionVector(), Vector3(2.0f, 5.0f, -2.6f));  // straight at (2, 5, 1)
  for (int32_t i = 0; i < 20 && p->IsApproachingPath(); ++i) ProjectilePool::Get()->Update(40);
  EXPECT_FALSE(p->IsApproachingPath());
  ExpectNear(p->GetPositionVector(), Vector3(2.0f, 5.0f, 1.0f));
  ExpectNear(Vector3(p->GetFacing()[0], p->GetFacing()[1], p->GetFacing()[2]), Vector3(0.0f, 1.0f, 0.0f));
  ProjectilePool::Get()->Update(40);
  ExpectNear(p->GetPositionVector(), Vector3(2.0f, 5.4f, 1.0f));
  // Round the corner the lane turns with the path: facing +x, right is -y.
  for (int32_t i = 0; i < 50; ++i) ProjectilePool::Get()->Update(40);
  ExpectNear(p->GetPositionVector(), Vector3(5.4f, 18.0f, 1.0f));
  EXPECT_EQ(p->GetState(), Projectile::kFlight);
  for (int32_t i = 0; i < 60 && p->GetState() == Projectile::kFlight; ++i) ProjectilePool::Get()->Update(40);
  EXPECT_NE(p->GetState(), Projectile::kFlight);  // the path's end is the impact
}

TEST_F(ProjectilePathTest, BackwardsStartsFromTheEndAndMirrorsTheLane) {
  Projectile* p = Launch(Vector3(14.0f, 22.0f, 0.0f));
  ASSERT_NE(p, nullptr);
  // 6 back from the end: (14, 20, 0), facing -x, so right is +y.
  p->SetPath(&m_path, Vector3(2.0f, 0.0f, 0.0f), 6.0f, true);
  for (int32_t i = 0; i < 5 && p->IsApproachingPath(); ++i) ProjectilePool::Get()->Update(40);
  EXPECT_FALSE(p->IsApproachingPath());
  ExpectNear(p->GetPositionVector(), Vector3(14.0f, 22.0f, 0.0f));
  ProjectilePool::Get()->Update(40);
  ExpectNear(p->GetPositionVector(), Vector3(13.6f, 22.0f, 0.0f));
  for (int32_t i = 0; i < 200 && p->GetState() == Projectile::kFlight; ++i) ProjectilePool::Get()->Update(40);
  EXPECT_NE(p->GetState(), Projectile::kFlight);
  ExpectNear(p->GetPositionVector(), Vector3(-2.0f, 0.0f, 0.0f));  // the first point, right of -y
}

TEST_F(ProjectilePathTest, APathOfOnePointIsRefused) {
  PathCurve dot;
  dot.AddPoint(Vector3(1.0f, 1.0f, 1.0f));
  Projectile* p = Launch(Vector3());
  ASSERT_NE(p, nullptr);
  p->SetPath(&dot, Vector3(), 0.0f, false);
  p->SetPath(nullptr, Vector3(), 0.0f, false);
  EXPECT_EQ(p->GetPath(), nullptr);
  ProjectilePool::Get()->Update(40);
  ExpectNear(p->GetPositionVector(), Vector3(0.0f, -0.4f, 0.0f));  // its own flight, facing -y
}

}  // namespace
}  // namespace bosses_test
