// Projectiles: the pool's limit, ballistic fall, the boomerang's turn and return, instant homing
// hits, a beam's one ray, penetration, the block bounce and a launch towards a point.
#include <cmath>

#include "HitsFixture.h"
#include "game/application/ObjectTable.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/PathCurve.h"
#include "game/level/TrailPool.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"

namespace hits_test {
namespace {

// Launches projectiles from the shared ProjectilePool and checks their state, position and damage
// after a counted number of steps. SetUp links one definition to one data record, and a test fills
// in that record before it launches, since the launch already depends on it. Time moves only
// through Run, 40 ms a step, so 25 steps make a second and a speed of 10 covers 0.4 units a step.
// Identity rotation faces -y, which is why most expected positions are negative y values. TearDown
// clears the pool and the collision world before the base fixture goes.
class ProjectileTest : public HitsTest {
 protected:
  void SetUp() override {
    HitsTest::SetUp();
    m_def.m_data = &m_data;
    m_def.m_damage = 10.0f;
    m_data.m_collisionRadius = 1.0f;
    m_data.m_travelDistance = 30.0f;
  }
  void TearDown() override {
    // The pool goes first, while the wall, the collision world and the definition that its
    // projectiles were launched with still exist.
    ProjectilePool::Destroy();
    // The collision world was given a raw pointer, so the collider has to leave it before the
    // unique_ptr frees the box. Tests that never call AddWall have a null m_wall and skip this.
    if (m_wall) CollisionWorld::GetInstance()->RemoveCollider(m_wall.get());
    m_wall.reset();
    CollisionWorld::DestroyInstance();
    HitsTest::TearDown();
  }
  ProjectilePool* Pool() { return ProjectilePool::Get(); }
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) Pool()->Update(40);
  }
  // Each busy projectile drawn once, then a step: ended ones are freed.
  void DrawAndRun() {
    Pool()->Draw();
    Run(1);
  }
  Projectile* Fire(Character* owner, const Vector3& from, const Quaternion& rotation = Quaternion()) {
    return Pool()->LaunchWithRotation(owner, &m_def, from, rotation, 0);
  }
  // A wall across the y axis at y = -10, 10 wide and 10 tall.
  void AddWall() {
    m_wall = std::make_unique<BoxCollider>(0, 1, Vector3(0.0f, -10.0f, 0.0f), Quaternion(), Vector3(10, 1, 10));
    CollisionWorld::GetInstance()->AddCollider(m_wall.get());
    // Build follows AddCollider so that the new wall is part of what the world is built from.
    CollisionWorld::GetInstance()->Build();
  }

  // Declared before m_def, which holds a pointer to it, so it is also destroyed after m_def.
  ProjectileData m_data;
  ProjectileDef m_def;
  std::unique_ptr<BoxCollider> m_wall;
};

TEST_F(ProjectileTest, TheFiftyFirstLaunchIsRefused) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  Fighter* owner = Npc();
  for (int i = 0; i < ProjectilePool::kSize; ++i) {
    Projectile* p = Fire(owner, Vector3(0.0f, 0.0f, 100.0f + i));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->GetState(), Projectile::kFlight);
  }
  // The refusal must leave the pool as it was: the count stays at kSize, so no busy projectile was
  // dropped to make room.
  EXPECT_EQ(Fire(owner, Vector3()), nullptr);
  EXPECT_EQ(Pool()->CountBusy(), ProjectilePool::kSize);
  // An attack without projectile data is never launched.
  ProjectileDef bare;
  // Empties the full pool first. Otherwise the null below could come from the size limit and would
  // say nothing about the missing data.
  Pool()->RemoveAll();
  EXPECT_EQ(Pool()->LaunchWithRotation(owner, &bare, Vector3(), Quaternion(), 0), nullptr);
  EXPECT_EQ(Pool()->CountBusy(), 0);
}

TEST_F(ProjectileTest, BallisticFallsOneAndAHalfGravitiesInTheFirstSecond) {
  m_data.m_projectileType = ProjectileData::kBallistic;
  m_data.m_initialSpeed = 5.0f;
  m_data.m_gravity = 1.0f;
  Projectile* p = Fire(Npc(), Vector3(0.0f, 0.0f, 10.0f));  // facing -y
  ASSERT_NE(p, nullptr);
  // 25 steps make 1000 ms. The position comes from the flight time before the step is added, so it
  // takes one more step to see a full second: y = -5 x 1 and z = 10 - 1.5 x 1 x 1 = 8.5.
  Run(26);  // the 26th step moves with one second of flight
  EXPECT_NEAR(p->GetPositionVector().y, -5.0f, 1e-4f);
  EXPECT_NEAR(p->GetPositionVector().z, 8.5f, 1e-4f);
  EXPECT_EQ(p->GetState(), Projectile::kFlight);
}

TEST_F(ProjectileTest, BoomerangTurnsAndComesBackToItsOwner) {
  m_data.m_projectileType = ProjectileData::kBoomerang;
  m_data.m_boomerangTime = 1000;
  m_data.m_travelDistance = 10.0f;
  m_data.m_detonateAtEnd = true;
  m_data.m_collisionRadius = 0.5f;
  Fighter* owner = Hero();
  Projectile* p = Fire(owner, Vector3(0.0f, 0.0f, 2.0f));
  ASSERT_NE(p, nullptr);
  // 25 steps of 40 ms are the 1000 ms of m_boomerangTime, the outward half of the flight.
  Run(25);
  EXPECT_FALSE(p->IsReturning());
  EXPECT_NEAR(p->GetPositionVector().y, -10.0f, 0.5f);  // at the turn point, standing still
  const float turnY = p->GetPositionVector().y;
  // The step that turns it round does not move it, hence the same y within a tight tolerance.
  Run(1);
  EXPECT_TRUE(p->IsReturning());
  EXPECT_NEAR(p->GetPositionVector().y, turnY, 1e-4f);
  // 25 + 1 + 24 = 50 steps, which gives the 2000 ms of flight checked next: twice the boomerang
  // time, out and back.
  Run(24);
  EXPECT_EQ(p->GetFlightTime(), 2000);
  EXPECT_NEAR(p->GetPositionVector().y, 0.0f, 0.1f);  // back at the owner, raised by 2
  EXPECT_NEAR(p->GetPositionVector().z, 2.0f, 1e-3f);
  EXPECT_EQ(p->GetState(), Projectile::kFlight);
  Run(1);
  EXPECT_EQ(p->GetState(), Projectile::kDetonation);
  Run(2);
  EXPECT_EQ(p->GetState(), Projectile::kEnd);
  // Reaching kEnd does not yet free the slot; here it takes one draw and then one more step.
  DrawAndRun();
  EXPECT_TRUE(p->IsFree());
  EXPECT_EQ(owner->Label(), 19);  // caught

  // A boomerang whose owner dies stops at once.
  Fighter* doomed = Hero();
  Projectile* q = Fire(doomed, Vector3(0.0f, 0.0f, 2.0f));
  Run(3);
  doomed->m_dead = true;
  // One step is enough and no draw is needed, unlike the caught boomerang above, which passes
  // through detonation and end first.
  Run(1);
  EXPECT_TRUE(q->IsFree());
}

TEST_F(ProjectileTest, InstantHomingHitsAtTheFirstStep) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  m_data.m_initialSpeed = 999.0f;
  m_data.m_homing = true;
  Fighter* owner = Npc();
  Fighter* target = Hero();
  // The target is 40 units away, beyond the travel distance of 30 from SetUp, and is still reached
  // in a single step.
  target->Place(Vector3(0.0f, -40.0f, 0.0f));
  Projectile* p = Pool()->Launch(owner, &m_def, nullptr, Vector3(0.0f, 0.0f, 1.0f), target, 0, nullptr, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetLaunchMode(), Projectile::kAtTarget);
  Run(1);
  EXPECT_TRUE(p->HasArrived());
  EXPECT_EQ(p->GetState(), Projectile::kDetonation);
  // Arrival and damage fall in separate steps: the first step only enters detonation, the second
  // takes the 10 damage from 100 health, and the third ends the projectile.
  Run(1);
  EXPECT_FLOAT_EQ(target->m_health, 90.0f);
  Run(1);
  EXPECT_EQ(p->GetState(), Projectile::kEnd);
}

TEST_F(ProjectileTest, ABeamIsResolvedByOneRay) {
  m_data.m_projectileType = ProjectileData::kBeam;
  m_data.m_travelDistance = 20.0f;
  Fighter* owner = Npc();
  Projectile* miss = Fire(owner, Vector3(0.0f, 0.0f, 1.0f));
  // A beam has no flight: it is in the impact state as soon as the launch returns, and the next
  // step resolves it.
  ASSERT_EQ(miss->GetState(), Projectile::kImpact);
  Run(1);
  EXPECT_EQ(miss->GetState(), Projectile::kEnd);
  EXPECT_NEAR(miss->GetPositionVector().y, -20.0f, 1e-4f);  // the ray's end

  AddWall();
  Projectile* hit = Fire(owner, Vector3(0.0f, 0.0f, 1.0f));
  Run(1);
  EXPECT_EQ(hit->GetState(), Projectile::kEnd);
  // The wall is centred on y = -10 and 1 thick, so the face towards the owner is at -10 + 0.5 =
  // -9.5. The ray runs at z = 1, well inside the wall's height.
  EXPECT_NEAR(hit->GetPositionVector().y, -9.5f, 1e-3f);  // the wall's near face
}

TEST_F(ProjectileTest, PenetrationHitsEachCharacterOnce) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  m_data.m_initialSpeed = 10.0f;
  m_data.m_maxSpeed = 10.0f;
  m_data.m_hitOtherTargets = true;
  m_data.m_hitNPC = true;
  m_data.m_penetrateTargets = true;
  m_data.m_travelDistance = 20.0f;
  Fighter* owner = Hero();
  Fighter* first = Npc();
  Fighter* second = Npc();
  Fighter* ally = Hero();  // on the hero's team, which HitMC would be needed for
  first->Place(Vector3(0.0f, -5.0f, 0.0f));
  second->Place(Vector3(0.2f, -10.0f, 0.0f));
  ally->Place(Vector3(0.0f, -7.0f, 0.0f));
  // Comes before Fire so that the owner already has a hit bit for the projectile to carry. At 0.4
  // units a step and a radius of 1 the projectile overlaps a character for several steps, and that
  // shared bit is what limits each one to a single hit of 10.
  owner->OnAttackStarted();
  Projectile* p = Fire(owner, Vector3());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetHitBit(), owner->GetHitBit());
  // 55 steps at 0.4 would cover 22 units, just over the range of 20, so the flight is over by
  // then.
  Run(55);
  EXPECT_FLOAT_EQ(first->m_health, 90.0f);
  EXPECT_FLOAT_EQ(second->m_health, 90.0f);
  EXPECT_FLOAT_EQ(ally->m_health, 100.0f);
  EXPECT_EQ(p->GetState(), Projectile::kEnd);  // its range ended it, not a hit
  owner->ReleaseHitBit();
}

TEST_F(ProjectileTest, ABlockedProjectileBouncesAsTheHeroes) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  m_data.m_initialSpeed = 999.0f;
  m_data.m_homing = true;
  m_data.m_blockBounce = true;
  Fighter* archer = Npc();
  Fighter* hero = Hero();
  Fighter* other = Npc();
  // The archer stands along -y and the other NPC along +x, so the bounce's facing tells which of
  // the two it was aimed at.
  archer->Place(Vector3(0.0f, -20.0f, 0.0f));
  other->Place(Vector3(10.0f, 0.0f, 0.0f));
  hero->SetStateByLabel(4, Character::kStateLabelTable);
  Projectile* p = Pool()->Launch(archer, &m_def, nullptr, Vector3(0.0f, -19.0f, 1.0f), hero, 0, nullptr, nullptr);
  // One step to arrive and one to resolve the hit, which the hero blocks without losing health.
  Run(2);
  EXPECT_EQ(p->GetState(), Projectile::kEnd);
  EXPECT_FLOAT_EQ(hero->m_health, 100.0f);
  // The bounce is launched inside the pool's update, so no call returns it. It is found as the
  // busy slot that is not p.
  Projectile* bounced = nullptr;
  for (int i = 0; i < ProjectilePool::kSize; ++i) {
    Projectile* q = Pool()->GetProjectile(i);
    if (q != p && !q->IsFree()) bounced = q;
  }
  ASSERT_NE(bounced, nullptr);
  EXPECT_EQ(bounced->GetOwner(), hero);
  EXPECT_EQ(bounced->GetLaunchMode(), Projectile::kWithRotation);
  EXPECT_EQ(bounced->GetWeaponSet(), -1);
  EXPECT_GT(Projectile::FacingOf(bounced->GetRotation()).x, 0.9f);  // towards the other NPC
}

TEST_F(ProjectileTest, ALaunchTowardsAPointFliesOnPastTheOrigin) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  m_data.m_initialSpeed = 10.0f;
  m_data.m_maxSpeed = 10.0f;
  m_data.m_homing = true;
  m_data.m_turningSpeed = 1.0f;
  // Starts half a unit before the origin with homing on but no target character. Five steps of 0.4
  // carry it across the origin to 0.5 - 2.0 = -1.5; if it took the origin for its goal it would
  // arrive or turn back there.
  Projectile* p = Pool()->LaunchTowards(Npc(), &m_def, Vector3(0.0f, 0.5f, 0.0f), Vector3(0.0f, -30.0f, 0.0f), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetLaunchMode(), Projectile::kTowardsPoint);
  Run(5);
  EXPECT_FALSE(p->HasArrived());
  EXPECT_EQ(p->GetState(), Projectile::kFlight);
  EXPECT_NEAR(p->GetPositionVector().y, 0.5f - 2.0f, 1e-3f);
  EXPECT_NEAR(p->GetPositionVector().x, 0.0f, 1e-4f);
}

TEST_F(ProjectileTest, APathSentProjectileApproachesThenFollowsThePathToItsEnd) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  m_data.m_initialSpeed = 10.0f;
  m_data.m_maxSpeed = 10.0f;
  // The route is 4 units to the path plus 30 along it, more than SetUp's 30, so the range is
  // raised to leave the path's end as what stops the flight.
  m_data.m_travelDistance = 100.0f;
  PathCurve path;
  for (float y : {0.0f, -10.0f, -20.0f, -30.0f}) path.AddPoint({0.0f, y, 0.0f});
  path.Build();
  path.BuildLengths();
  // A quarter turn about z, which swings the facing from -y onto the x axis, at right angles to
  // the path.
  const Quaternion sideways(0.0f, 0.0f, 0.7071068f, 0.7071068f);
  Projectile* p = Fire(Npc(), Vector3(4.0f, 0.0f, 1.0f), sideways);
  ASSERT_NE(p, nullptr);
  // The second argument is an offset from the path: the projectile heads for (0, 0, 1) and then
  // keeps z = 1 while it follows points at z = 0.
  p->SetPath(&path, Vector3(0.0f, 0.0f, 1.0f), 0.0f, false);
  ASSERT_TRUE(p->IsApproachingPath());
  Run(5);  // 2 of the 4 units to the point 1 above the path's start
  EXPECT_NEAR(p->GetPositionVector().x, 2.0f, 1e-3f);
  const Vector3 halfway = Projectile::FacingOf(p->GetRotation());
  EXPECT_LT(halfway.y, -0.3f);  // turning from sideways onto the path
  EXPECT_GT(std::fabs(halfway.x), 0.3f);
  // The approach needs 4 / 0.4 = 10 steps, and 5 + 7 = 12 have now run.
  Run(7);
  EXPECT_FALSE(p->IsApproachingPath());
  Run(10);
  EXPECT_NEAR(p->GetPositionVector().x, 0.0f, 1e-3f);
  EXPECT_NEAR(p->GetPositionVector().z, 1.0f, 1e-3f);
  EXPECT_LT(p->GetPositionVector().y, -1.0f);
  EXPECT_NEAR(Projectile::FacingOf(p->GetRotation()).y, -1.0f, 1e-3f);
  EXPECT_EQ(p->GetState(), Projectile::kFlight);
  // 30 units at 0.4 are 75 steps, so 120 leaves room, and the cap keeps a projectile that never
  // lands from hanging the test.
  for (int i = 0; i < 120 && p->GetState() == Projectile::kFlight; ++i) Run(1);
  EXPECT_NE(p->GetState(), Projectile::kFlight);  // impact at the path's last point
  EXPECT_NEAR(p->GetPositionVector().y, -30.0f, 1e-3f);
}

TEST_F(ProjectileTest, AProjectilesTrailFollowsItsFlight) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  m_data.m_initialSpeed = 10.0f;
  m_data.m_maxSpeed = 10.0f;
  m_data.m_trailHalfWidth = 0.5f;
  m_data.m_trailData = 77;
  auto* trail = new TrailDef();
  // Registered under the same number as m_trailData, and before the launch, because the ribbon is
  // expected as soon as Fire returns.
  ObjectTable<TrailDef>::GetOrCreate()->Add(trail, 77);
  // Flying along x: the ribbon's side, (f.z, 0, -f.x), is vertical.
  Projectile* p = Fire(Npc(), Vector3(0.0f, 0.0f, 1.0f), Quaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f));
  ASSERT_NE(p, nullptr);
  Trail* ribbon = p->GetTrail();
  ASSERT_NE(ribbon, nullptr);
  EXPECT_EQ(ribbon->GetDefinition(), trail);
  Run(3);
  // Each step adds a pair either side of the flight, half the width apart from it.
  ASSERT_GE(ribbon->GetVertexCount(), 2);
  // The last two vertices are the newest pair. With a half width of 0.5 they lie 1.0 apart in z,
  // and their midpoint is the projectile's current position.
  const Vector3 a = ribbon->GetPosition(ribbon->GetVertexCount() - 2);
  const Vector3 b = ribbon->GetPosition(ribbon->GetVertexCount() - 1);
  EXPECT_NEAR(std::fabs(a.z - b.z), 1.0f, 1e-4f);
  EXPECT_NEAR((a + b).x * 0.5f, p->GetPositionVector().x, 1e-4f);
  EXPECT_NEAR((a + b).z * 0.5f, p->GetPositionVector().z, 1e-4f);
  // Back to the pool when the projectile is done.
  Pool()->RemoveAll();
  EXPECT_EQ(p->GetTrail(), nullptr);
  EXPECT_FALSE(ribbon->IsInUse());
  // Torn down only after the last reads of the ribbon and its definition.
  TrailPool::Destroy();
  ObjectTable<TrailDef>::DestroyInstance();
}

TEST_F(ProjectileTest, TheLevelScriptRemovesEveryProjectile) {
  m_data.m_projectileType = ProjectileData::kAccelerating;
  Fighter* owner = Npc();
  for (int i = 0; i < 3; ++i) ASSERT_NE(Fire(owner, Vector3()), nullptr);
  ScriptHost host;
  // The script can call RemoveAllProjectiles only once the bindings are registered. The host is
  // handed no pool, so the call has to reach the shared one.
  RegisterScriptBindings(&host);
  ASSERT_TRUE(host.RunString("RemoveAllProjectiles()"));
  EXPECT_EQ(Pool()->CountBusy(), 0);
}

}  // namespace
}  // namespace hits_test
