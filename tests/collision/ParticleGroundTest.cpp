// Particles born on the ground or landing are laid on the collision world's ground through
// its ray query; without ground under them they die.
#include <gtest/gtest.h>

#include "game/level/ParticleMgr.h"
#include "CollisionFixtures.h"

namespace {

using collision_test::MakeMesh;
using collision_test::Soup;

class ParticleGround : public collision_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ParticleMgr::Destroy();
    pool = ParticleMgr::Get();
    Soup soup;
    soup.Floor(-10, -10, 10, 10, 2);
    floor = MakeMesh(soup, "Walk");
    world->AddCollider(floor.get());
    world->Build();
  }
  void TearDown() override {
    ParticleMgr::Destroy();
    world->RemoveCollider(floor.get());
    WorldTest::TearDown();
  }
  ParticleMgr* pool = nullptr;
  std::unique_ptr<CollisionMesh> floor;
};

TEST_F(ParticleGround, BornOnTheGroundSnapsOntoIt) {
  Particle* p = pool->Allocate(Vector3(1, 1, 15), nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  p->life = 1000;
  p->groundTimeLeft = 500;
  pool->SnapToGround(*p);
  EXPECT_EQ(p->position, Vector3(1, 1, 2.11f));
  EXPECT_EQ(p->groundNormal, Vector3(0, 0, 1));
  EXPECT_EQ(p->groundTimeTotal, 500);
  EXPECT_EQ(p->life, 1000);
  // Below the floor (the ray starts 20 above, 40 long) it still finds it; far off it does not.
  Particle* under = pool->Allocate(Vector3(1, 1, -15), nullptr, nullptr, 0);
  under->life = 1000;
  under->groundTimeLeft = 500;
  pool->SnapToGround(*under);
  EXPECT_FLOAT_EQ(under->position.z, 2.11f);
  Particle* off = pool->Allocate(Vector3(50, 1, 3), nullptr, nullptr, 0);
  off->life = 1000;
  off->groundTimeLeft = 500;
  pool->SnapToGround(*off);
  EXPECT_EQ(off->life, 0);
  EXPECT_EQ(off->groundTimeLeft, 0);
  pool->Update(40);
  EXPECT_FALSE(off->active);
  EXPECT_TRUE(p->active);
}

TEST_F(ParticleGround, ALandingParticleLiesOnTheGroundForItsGroundTime) {
  Particle* p = pool->Allocate(Vector3(3, -2, 6), nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  p->life = 40;
  p->groundTimeLeft = 120;
  pool->Update(40);  // the flight ends: it lands
  ASSERT_TRUE(p->active);
  EXPECT_FLOAT_EQ(p->position.z, 2.11f);
  EXPECT_EQ(p->groundTimeTotal, 120);
  pool->Update(40);
  pool->Update(40);
  EXPECT_TRUE(p->active);
  pool->Update(40);
  EXPECT_FALSE(p->active);
  EXPECT_EQ(pool->CountActive(), 0);
}

}  // namespace
