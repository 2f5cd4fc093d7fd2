// SpiderWalk walls and flying on the rig: a hero attaching to a wall from the ground, walking
// on it and leaving it for the ground below with its label, the re-attach distance rule, a
// walk off the wall's side, and a flyer keeping its height and sidestepping a wall.
#include <gtest/gtest.h>

#include <cmath>

#include "movement/MovementRig.h"

namespace movement_test {
namespace {

constexpr float kSpeed = 5.0f;  // 0.2 units a step

class WallWalk : public MovementRig {
 protected:
  // A floor with a tall SpiderWalk wall whose face looks +y at y = -2 (x from -5 to 5).
  void Scene() {
    Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
    m_wall = Box(Vector3(0, -4, 5), Vector3(10, 4, 10), SurfaceFlags::kSpiderWalk);
    Build();
  }
  // The hero walking at the wall in a StateType 6 state until it attaches.
  RigCharacter* Attached() {
    RigCharacter* c = Spawn(Vector3(0, 0.5f, 0), Character::kKindHero);
    c->SetState(0);
    c->m_state.stateType = 6;
    c->GetMotionState().m_forwardSpeed = kSpeed;
    for (int i = 0; i < 12 && c->GetMovementController().GetMode() == 0; ++i) Run(c, 1);
    return c;
  }
  BoxCollider* m_wall = nullptr;
};

TEST_F(WallWalk, AHeroAttachesFromTheGroundAndLeavesOntoTheGround) {
  Scene();
  RigCharacter* c = Attached();
  MovementController& mc = c->GetMovementController();
  ASSERT_EQ(mc.GetMode(), MovementController::kModeWallWalk);
  EXPECT_TRUE(mc.IsWallArmed());
  EXPECT_TRUE(c->Logged("state", 17));
  EXPECT_TRUE(c->Logged("mode"));
  EXPECT_EQ(mc.GetGroundCollider(), m_wall);
  // The hands on the wall, facing into it.
  EXPECT_NEAR(mc.GetProbePoint().y, -2.0f, 1e-4f);
  EXPECT_NEAR(c->GetMotionState().m_axis[0].y, -1.0f, 1e-4f);

  // Up the wall, then down until the feet meet the floor.
  c->SetState(0);
  c->m_state.stateType = 17;
  Vector3 p = c->Position();
  c->Place(Vector3(p.x, p.y, 2.0f));
  c->GetMotionState().m_upSpeed = kSpeed;
  GiveShadows(c);
  Run(c, 5);
  ASSERT_EQ(mc.GetMode(), MovementController::kModeWallWalk);
  EXPECT_NEAR(c->Position().z, 3.0f, 1e-3f);
  // Shown on the floor 0.15 behind the feet where the last step began (2.8 up).
  EXPECT_TRUE(ShadowShown(c));
  EXPECT_NEAR(c->GetShadows().GetGroundPoint().z, CharacterShadows::kHeightOffset, 1e-4f);
  EXPECT_NEAR(c->GetShadows().GetAppliedScale(0).x, 1.0f - (2.8f * 2.8f + 0.15f * 0.15f) / 16.0f, 1e-3f);
  EXPECT_NEAR(mc.GetProbePoint().y, -2.0f, 1e-4f);
  EXPECT_FALSE(c->Logged("state", 18));
  c->GetMotionState().m_upSpeed = -kSpeed;
  for (int i = 0; i < 30 && mc.GetMode() == MovementController::kModeWallWalk; ++i) Run(c, 1);
  EXPECT_EQ(mc.GetMode(), MovementController::kModeGround);
  EXPECT_TRUE(c->Logged("state", 18));
  EXPECT_NEAR(c->Position().z, 0.0f, 1e-3f);
}

TEST_F(WallWalk, OnlyTheHeroInAnAttachStateAttaches) {
  struct Case {
    int32_t kind;
    int32_t stateType;
    bool attaches;
  };
  for (const Case& k : {Case{Character::kKindHero, 0, false}, Case{Character::kKindNpc, 6, false},
                        Case{Character::kKindHero, 6, true}}) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " type " << k.stateType);
    TearDown();
    SetUp();
    Scene();
    RigCharacter* c = Spawn(Vector3(0, 0.5f, 0), k.kind);
    c->SetState(0);
    c->m_state.stateType = k.stateType;
    c->GetMotionState().m_forwardSpeed = kSpeed;
    for (int i = 0; i < 12 && c->GetMovementController().GetMode() == 0; ++i) Run(c, 1);
    EXPECT_EQ(c->GetMovementController().GetMode() == MovementController::kModeWallWalk, k.attaches);
    EXPECT_EQ(c->Logged("state", 17), k.attaches);
  }
}

TEST_F(WallWalk, AnAirborneHeroDoesNotReattachNearItsLastWallHeight) {
  Scene();
  RigCharacter* c = Spawn(Vector3(0, -1.0f, 3.0f), Character::kKindHero, false);
  c->SetState(kAirborne);
  MovementController& mc = c->GetMovementController();
  EXPECT_FALSE(mc.TryAttachToWall(nullptr));  // the first attempt only arms
  const float hitZ = mc.GetProbePoint().z + 1.8f;  // the hands
  struct Case {
    float above;
    bool attaches;
  };
  for (const Case& k : {Case{4.9f, false}, Case{-4.9f, false}, Case{5.1f, true}}) {
    SCOPED_TRACE(k.above);
    mc.m_lastGrabPoint = Vector3(0, -2, hitZ + k.above);
    EXPECT_EQ(mc.TryAttachToWall(nullptr), k.attaches);
  }
  EXPECT_TRUE(c->Logged("state", 16));
  // Leaving an airborne state forgets the height.
  mc.SetMode(0);
  mc.m_lastGrabPoint = Vector3(0, -2, hitZ);
  EXPECT_FALSE(mc.TryAttachToWall(nullptr));
  CharacterStateInfo left;
  left.flags = kAirborne;
  Vector3 at;
  mc.ApplyStateChange(&left, at);
  EXPECT_TRUE(mc.TryAttachToWall(nullptr));
}

TEST_F(WallWalk, WalkingOffTheWallsSideStopsWithItsEvent) {
  Scene();
  RigCharacter* c = Attached();
  MovementController& mc = c->GetMovementController();
  ASSERT_EQ(mc.GetMode(), MovementController::kModeWallWalk);
  c->SetState(0);
  c->m_state.stateType = 17;
  Vector3 p = c->Position();
  c->Place(Vector3(3.0f, p.y, 3.0f));
  c->GetMotionState().m_sideSpeed = -kSpeed;  // along +x, towards the wall's side at x = 5
  c->m_log.clear();
  Run(c, 25);
  EXPECT_EQ(mc.GetMode(), MovementController::kModeWallWalk);
  EXPECT_TRUE(c->Logged("event", 5));
  EXPECT_LE(mc.GetProbePoint().x, 5.0f + 1e-4f);
  EXPECT_NEAR(mc.GetProbePoint().y, -2.0f, 1e-4f);
}

class Flying : public MovementRig {};

TEST_F(Flying, AFlyerKeepsItsHeightAndSidestepsAWall) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Box(Vector3(0, -4, 10), Vector3(20, 4, 20));  // its face at y = -2, its top far above
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 5), Character::kKindPlain, false);
  MovementController& mc = c->GetMovementController();
  mc.SetMode(MovementController::kModeFlying);
  Run(c, 10);
  EXPECT_NEAR(c->Position().z, 5.0f, 1e-4f);
  EXPECT_FALSE(mc.HasFooting());
  EXPECT_TRUE(mc.IsGrounded());  // ground below, only for the shadow and the grab
  EXPECT_NEAR(mc.GetGroundPoint().z, 0.0f, 1e-4f);

  // Straight into the wall: held off it and turned along it.
  c->GetMotionState().m_forwardSpeed = kSpeed;
  c->m_log.clear();
  Run(c, 20);
  EXPECT_GE(c->Position().y, -2.0f + 0.4f - 1e-3f);
  EXPECT_LE(c->Position().y, -1.0f);
  EXPECT_GT(std::fabs(c->Position().x), 0.5f);
  EXPECT_NEAR(c->Position().z, 5.0f, 1e-4f);
  EXPECT_TRUE(c->Logged("dismount", 1));
}

TEST_F(Flying, AFlyerStaysPutWhenNothingFreesIt) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  // A narrow pocket: walls left, right and ahead.
  Box(Vector3(0, -4, 10), Vector3(20, 4, 20));
  Box(Vector3(-1.45f, 0, 10), Vector3(2, 4, 20));
  Box(Vector3(1.45f, 0, 10), Vector3(2, 4, 20));
  Build();
  RigCharacter* c = Spawn(Vector3(0, -1.5f, 5), Character::kKindPlain, false);
  MovementController& mc = c->GetMovementController();
  mc.SetMode(MovementController::kModeFlying);
  c->GetMotionState().m_forwardSpeed = kSpeed;
  const Vector3 before = c->Position();
  Run(c, 3);
  EXPECT_NEAR(c->Position().x, before.x, 1e-4f);
  EXPECT_NEAR(c->Position().y, before.y, 1e-4f);
  EXPECT_NEAR(c->Position().z, before.z, 1e-4f);
}

TEST_F(Flying, AFlyerGrabsALedgeItPasses) {
  Box(Vector3(0, -5, -0.5f), Vector3(10, 8, 1));  // its +y top edge at y = -1, z = 0
  Build();
  RigCharacter* c = Spawn(Vector3(0, -0.5f, -1.5f), Character::kKindPlain, false);
  MovementController& mc = c->GetMovementController();
  mc.SetMode(MovementController::kModeFlying);
  Run(c, 1);  // arms
  Run(c, 1);
  EXPECT_EQ(mc.GetMode(), MovementController::kModeHanging);
  EXPECT_TRUE(c->Logged("state", 12));
}

}  // namespace
}  // namespace movement_test
