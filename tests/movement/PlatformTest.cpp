// Moving platforms on the rig: a standing character rides along, a jumping one keeps 0.9 of the
// horizontal travel and none of the vertical, and the yaw follows only when asked.
#include <gtest/gtest.h>

#include <cmath>

#include "movement/MovementRig.h"

namespace movement_test {
namespace {

class Platforms : public MovementRig {
 protected:
  void MovePlatform(BoxCollider* box, const Vector3& by) {
    box->SetPosition(box->m_position + by);
    box->CommitUpdate();
  }
};

TEST_F(Platforms, AStandingCharacterRidesARisingPlatform) {
  BoxCollider* lift = Platform(Vector3(0, 0, 0.5f), Vector3(4, 4, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(0.5f, 0.5f, 1));
  Run(c, 1);
  ASSERT_EQ(c->GetMovementController().GetGroundCollider(), lift);
  MovePlatform(lift, Vector3(0, 0, 2));
  Run(c, 1);
  EXPECT_NEAR(c->Position().z, 3.0f, 1e-4f);
  EXPECT_NEAR(c->GetMovementController().GetPlatformDisplacement().z, 2.0f, 1e-4f);
  MovePlatform(lift, Vector3(1, -0.5f, 0));
  Run(c, 1);
  EXPECT_NEAR(c->Position().x, 1.5f, 1e-4f);
  EXPECT_NEAR(c->Position().y, 0.0f, 1e-4f);
  EXPECT_NEAR(c->Position().z, 3.0f, 1e-4f);
}

TEST_F(Platforms, AJumpKeepsNineTenthsOfTheHorizontalTravel) {
  BoxCollider* lift = Platform(Vector3(0, 0, 0.5f), Vector3(6, 6, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 1));
  Run(c, 1);
  ASSERT_EQ(c->GetMovementController().GetGroundCollider(), lift);
  c->SetState(kAirborne);  // in the air, no vertical motion of its own
  MovePlatform(lift, Vector3(1, 0, 0));
  Run(c, 1);
  EXPECT_NEAR(c->Position().x, 0.9f, 1e-4f);
  MovePlatform(lift, Vector3(1, 0, 0));
  Run(c, 1);
  EXPECT_NEAR(c->Position().x, 1.8f, 1e-4f);
  // High above the platform, its rise does not carry the jumper.
  c->Place(Vector3(1.8f, 0, 4));
  MovePlatform(lift, Vector3(1, 0, 1));
  Run(c, 1);
  EXPECT_NEAR(c->Position().x, 2.7f, 1e-4f);
  EXPECT_NEAR(c->Position().z, 4.0f, 1e-4f);
}

TEST_F(Platforms, ATurningPlatformTurnsOnlyCharactersThatFollowItsYaw) {
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow);
    TearDown();
    SetUp();
    BoxCollider* disc = Platform(Vector3(0, 0, 0.5f), Vector3(6, 6, 1));
    Build();
    RigCharacter* c = Spawn(Vector3(1, 0, 1));
    c->GetMovementController().SetFollowPlatformYaw(follow);
    Run(c, 1);
    const float h = 0.3926991f;  // a quarter turn's half angle / 2: 45 degrees
    disc->SetRotation(Quaternion(0, 0, std::sin(h), std::cos(h)));
    disc->CommitUpdate();
    Run(c, 1);
    Quaternion r;
    c->GetRotation(r);
    EXPECT_EQ(std::fabs(r.z) > 0.1f, follow);
    // Carried round the centre either way.
    EXPECT_NEAR(std::hypot(c->Position().x, c->Position().y), 1.0f, 1e-3f);
    EXPECT_GT(std::fabs(c->Position().y), 0.5f);
  }
}

}  // namespace
}  // namespace movement_test
