// Vertical moves on the rig: ceilings stop a rise, a fast fall through a thin floor ends above
// it, and characters are dropped and settled onto the ground.
#include <gtest/gtest.h>

#include "movement/MovementRig.h"

namespace movement_test {
namespace {

class VerticalMove : public MovementRig {};

TEST_F(VerticalMove, AFlatCeilingStopsARiseAtOnce) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  // The body box spans 1 to 2 above the feet; the ceiling starts at 2.2.
  Box(Vector3(0, 0, 2.7f), Vector3(4, 4, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  c->SetState(kAirborne);
  MotionState& m = c->GetMotionState();
  m.m_verticalSpeed = 10.0f;
  m.m_verticalAcceleration = -40.0f;
  Run(c, 1);
  EXPECT_EQ(m.m_verticalSpeed, 0.0f);
  EXPECT_NEAR(c->Position().z, 0.0f, 1e-5f);
  // Without the ceiling the same jump rises.
  TearDown();
  SetUp();
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  RigCharacter* free = Spawn(Vector3(0, 0, 0));
  free->SetState(kAirborne);
  free->GetMotionState().m_verticalSpeed = 10.0f;
  free->GetMotionState().m_verticalAcceleration = -40.0f;
  Run(free, 1);
  EXPECT_NEAR(free->Position().z, 10.0f * 0.04f - 40.0f * 0.04f * 0.04f * 0.5f, 1e-4f);
  EXPECT_NEAR(free->GetMotionState().m_verticalSpeed, 8.4f, 1e-4f);
}

TEST_F(VerticalMove, ASlopedCeilingSlowsTheRise) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  // Seen from below, this ceiling's face leans 60 degrees from the horizontal (nz = -0.5).
  const float s = 0.5f, c60 = 0.8660254f;
  Box(Vector3(0, 0, 3.2f), Vector3(6, 6, 1), SurfaceFlags::kWalk, Quaternion(s, 0, 0, c60));
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  Vector3 position(0, 0, 0.9f);
  Vector3 start(0, 0, 0);
  float v = 10.0f;
  c->GetMovementController().ResolveVerticalMove(position, start, Quaternion(), v);
  EXPECT_NEAR(v, 5.0f, 0.05f);
  EXPECT_NEAR(c->GetMotionState().m_verticalSpeed, 5.0f, 0.05f);
}

TEST_F(VerticalMove, AFastFallThroughAThinFloorEndsAboveIt) {
  Box(Vector3(0, 0, -0.05f), Vector3(20, 20, 0.1f));
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  Vector3 start(0, 0, 0.5f);
  Vector3 position(0, 0, -0.9f);  // 1.4 units in one step
  mc.ClampFloor(start, position);
  EXPECT_NEAR(position.z, 0.1f, 1e-5f);
  EXPECT_EQ(start.z, position.z);
  // A rise is left alone, and start follows it.
  start = Vector3(0, 0, 0);
  position = Vector3(0, 0, 0.7f);
  mc.ClampFloor(start, position);
  EXPECT_NEAR(position.z, 0.7f, 1e-6f);
  EXPECT_NEAR(start.z, 0.7f, 1e-6f);
  // A whole step of a 35 units-per-second fall never leaves the character under the floor.
  RigCharacter* faller = Spawn(Vector3(3, 3, 0.5f), Character::kKindPlain, false);
  faller->SetState(kAirborne, 35.0f);
  for (int i = 0; i < 3; ++i) {
    Run(faller, 1);
    EXPECT_GE(faller->Position().z, -1e-4f);
  }
}

TEST_F(VerticalMove, DropAndSnapSetTheCharacterOnTheGround) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(2, 1, 3.5f), Character::kKindPlain, false);
  MovementController& mc = c->GetMovementController();
  EXPECT_FALSE(mc.IsGrounded());
  mc.DropToGround();
  EXPECT_TRUE(mc.IsGrounded());
  EXPECT_NEAR(c->Position().z, 0.0f, 1e-5f);
  EXPECT_NE(mc.GetGroundCollider(), nullptr);
  EXPECT_NEAR(mc.GetBodyCollider()->m_position.z, 1.5f, 1e-5f);
  // Within 0.2 of the ground the snap puts the feet 0.15 above it; farther it does nothing.
  c->Place(Vector3(2, 1, 0.1f));
  mc.SnapToGround();
  EXPECT_NEAR(c->Position().z, 0.15f, 1e-5f);
  c->Place(Vector3(2, 1, 0.5f));
  mc.SnapToGround();
  EXPECT_NEAR(c->Position().z, 0.5f, 1e-5f);
}

}  // namespace
}  // namespace movement_test
