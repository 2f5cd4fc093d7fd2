// Blocked moves on the rig: sidesteps along walls, the turn search of the ground slide, free
// spots, push-out and wedged characters.
#include <gtest/gtest.h>

#include <cmath>

#include "movement/MovementRig.h"

namespace movement_test {
namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

class BlockedMove : public MovementRig {
 protected:
  void SetUp() override {
    MovementRig::SetUp();
    Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  }
  // A tall wall whose face looks along +y at y = -1.5.
  void Wall() { Box(Vector3(0, -2, 1.5f), Vector3(20, 1, 3), SurfaceFlags::kNoGrab); }
};

TEST_F(BlockedMove, AShallowMoveIntoAWallTakesTheFirstSidestep) {
  Wall();
  Build();
  RigCharacter* c = Spawn(Vector3(0, -1.05f, 0));
  MovementController& mc = c->GetMovementController();
  const Vector3 start(0, -1.05f, 0);
  // Along the wall, 10 degrees into it.
  Vector3 target = start + Vector3(std::cos(10 * kDegree), -std::sin(10 * kDegree), 0);
  bool turnedFar = false;
  ASSERT_EQ(mc.SidestepObstacle(start, target, 0, turnedFar, true), MovementController::kFree);
  EXPECT_NEAR(mc.GetStepScale(), 0.8333333f, 1e-5f);
  EXPECT_FALSE(turnedFar);
  EXPECT_NEAR((target - start).Length(), 0.8333333f, 1e-4f);
  // Turned 15 degrees away: 5 degrees off the wall.
  EXPECT_NEAR(std::atan2(target.y - start.y, target.x - start.x), 5 * kDegree, 1e-4f);
}

TEST_F(BlockedMove, StraightIntoAWallRunsAlongItAtHalfLength) {
  Wall();
  Build();
  RigCharacter* c = Spawn(Vector3(0, -1.05f, 0));
  MovementController& mc = c->GetMovementController();
  const Vector3 start(0, -1.05f, 0);
  Vector3 target = start + Vector3(0, -1, 0);
  bool turnedFar = false;
  ASSERT_EQ(mc.SidestepObstacle(start, target, 0, turnedFar, true), MovementController::kFree);
  EXPECT_TRUE(turnedFar);
  EXPECT_FLOAT_EQ(mc.GetStepScale(), 0.5f);
  EXPECT_NEAR((target - start).Length(), 0.5f, 1e-4f);
  EXPECT_NEAR(target.y, start.y, 1e-3f);  // almost 90 degrees: along the wall
  // Without a move there is nothing to turn.
  Vector3 same = start;
  EXPECT_EQ(mc.SidestepObstacle(start, same, 0, turnedFar, true), MovementController::kStuck);
}

TEST_F(BlockedMove, WalkingIntoAWallSlidesAlongIt) {
  Wall();
  Build();
  RigCharacter* c = Spawn(Vector3(0, -0.9f, 0));
  c->SetRotation(Quaternion(0, 0, std::sin(-5 * kDegree), std::cos(-5 * kDegree)));  // a little to the side
  c->GetMotionState().m_forwardSpeed = 5.0f;
  Run(c, 10);
  // Held off the wall (body half-width 0.4), moved along it.
  EXPECT_GE(c->Position().y, -1.1f - 1e-3f);
  EXPECT_GT(std::fabs(c->Position().x), 0.2f);
  EXPECT_NEAR(c->Position().z, 0.0f, 1e-4f);
  EXPECT_TRUE(c->Logged("dismount", 1));
  EXPECT_GT(c->GetMovementController().GetSlideWeight(), 0);
}

TEST_F(BlockedMove, PushOutFreesAOneSidedOverlapButNotAWedge) {
  // Left wall overlapping the body by 0.1.
  Box(Vector3(-0.8f, 0, 1.5f), Vector3(1, 4, 3), SurfaceFlags::kNoGrab);
  BoxCollider* right = Box(Vector3(0.8f, 0, 1.5f), Vector3(1, 4, 3), SurfaceFlags::kNoGrab);
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  // Wedged: the push, recomputed from whichever wall each try meets, never frees the body.
  Vector3 position;
  EXPECT_EQ(mc.ResolveBodyOverlap(position, Vector3(0, 0, 0)), MovementController::kStuck);
  EXPECT_EQ(position, Vector3(0, 0, 0));
  // Both walls together press with opposite directions: no push at all.
  mc.PlaceCollider(mc.GetTestCollider(), Vector3(0, 0, 0), Quaternion(), -1, nullptr);
  CollisionQuery both;
  both.m_flags = CollisionQuery::kReportDetail;
  both.m_queryCollider = mc.GetTestCollider();
  both.m_ignore.push_back(mc.GetBodyCollider());
  ASSERT_TRUE(m_world->OverlapCollider(both, *mc.m_result));
  ASSERT_EQ(mc.m_result->m_candidates.size(), 2u);
  Vector3 direction(1, 1, 1);
  mc.GetContactPushDirection(direction);
  EXPECT_EQ(direction, Vector3());
  // One wall only: pushed out to the side in steps of 0.1.
  right->m_active = 0;
  EXPECT_EQ(mc.ResolveBodyOverlap(position, Vector3(0, 0, 0)), MovementController::kFree);
  EXPECT_NEAR(position.x, 0.1f, 1e-4f);
  EXPECT_NEAR(position.y, 0.0f, 1e-4f);
}

TEST_F(BlockedMove, TheSlideWeightOfALongPushStopsAtItsLargestValue) {
  Wall();
  Build();
  RigCharacter* c = Spawn(Vector3(0, -1.05f, 0));
  c->GetMotionState().m_forwardSpeed = 5.0f;
  int32_t previous = 0;
  for (int i = 0; i < 60; ++i) {
    Run(c, 1);
    const int32_t weight = c->GetMovementController().GetSlideWeight();
    ASSERT_GE(weight, previous) << i;
    previous = weight;
  }
  EXPECT_EQ(previous, 0x7FFFFFFF);
  c->GetMotionState().m_forwardSpeed = 0.0f;
  Run(c, 1);
  EXPECT_EQ(c->GetMovementController().GetSlideWeight(), 0x3FFFFFFF);
}

TEST_F(BlockedMove, AWedgedCharacterIsNotMoved) {
  Box(Vector3(-0.8f, 0, 1.5f), Vector3(1, 4, 3), SurfaceFlags::kNoGrab);
  Box(Vector3(0.8f, 0, 1.5f), Vector3(1, 4, 3), SurfaceFlags::kNoGrab);
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  c->GetMotionState().m_forwardSpeed = 5.0f;
  Run(c, 5);
  EXPECT_NEAR(c->Position().x, 0.0f, 1e-5f);
  EXPECT_NEAR(c->Position().z, 0.0f, 1e-5f);
}

TEST_F(BlockedMove, FreeSpotTriesFrontBackAndSidesAtGrowingDistances) {
  // A pillar round the character's body and one in front of it: the first free spot is behind.
  Box(Vector3(0, 0, 1.5f), Vector3(0.6f, 0.6f, 3), SurfaceFlags::kNoGrab);
  Box(Vector3(0, -1, 1.5f), Vector3(2, 1, 3), SurfaceFlags::kNoGrab);
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  Vector3 p(0, 0, 0);
  ASSERT_EQ(mc.FindFreeSpot(p, Quaternion()), MovementController::kFree);
  // Forward (-y) at 0.5 meets the front pillar; back (+y) at 0.5 still the round one; the sides
  // at 0.5 too; forward at 1.0 the front pillar; back at 1.0 is free.
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
}

TEST_F(BlockedMove, GroundSlideFollowsTheNearestTriangleEdge) {
  // A floor that ends at y = -1; a move off it diagonally slides along its edge.
  TearDown();
  MovementRig::SetUp();
  Box(Vector3(0, 4.5f, -0.5f), Vector3(20, 11, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(0, -0.8f, 0), Character::kKindNpc);
  MovementController& mc = c->GetMovementController();
  ASSERT_TRUE(mc.HasGroundTriangle());
  const Vector3 start(0, -0.8f, 0);
  Vector3 target = start + Vector3(0.6f, -0.8f, 0);  // length 1, off the floor
  Vector3 ground;
  ASSERT_EQ(mc.SlideAlongGround(start, target, Vector3(0, 0, -1), ground, false, true), MovementController::kFree);
  // Without scaling the full length goes along the edge direction.
  EXPECT_NEAR((target - start).Length(), 1.0f, 1e-4f);
  EXPECT_NEAR(target.y, start.y, 1e-4f);
  EXPECT_NEAR(std::fabs(target.x), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace movement_test
