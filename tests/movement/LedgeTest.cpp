// Ledges on the rig: walking off into a hang, shimmying to an edge's end, carrying over a
// corner onto the adjoining edge, climbing (not on NoClimb tops), the arming first grab, a lost
// hold, a sinking ledge that sets the feet on the ground, and the hold tests with dummies that
// give no direction.
#include <gtest/gtest.h>

#include <cmath>

#include "movement/MovementRig.h"

namespace movement_test {
namespace {

constexpr float kSpeed = 5.0f;  // 0.2 units a step
constexpr int32_t kGrabDummyGroup = 3;

class Ledge : public MovementRig {
 protected:
  // The hands low enough to reach the ledge at the feet while walking.
  static void LowerHands(RigCharacter* c) {
    DummyRecord* hands = c->GetModelInstance().GetDummy(kGrabDummyGroup, 0);
    ASSERT_NE(hands, nullptr);
    hands->offsetFromRoot[2] = 0.5f;
  }
  // An upper floor (top at 0) for y above -1 and a lower one 5 below beyond its edge.
  BoxCollider* UpperFloor(uint32_t flags = SurfaceFlags::kWalk) {
    BoxCollider* upper = Box(Vector3(0, 4.5f, -0.5f), Vector3(10, 11, 1), flags);
    Box(Vector3(0, -6, -5.5f), Vector3(10, 10, 1));
    return upper;
  }
  // A character hanging from the upper floor's -y edge with its hands at x.
  RigCharacter* Hanging(float x) {
    RigCharacter* c = Spawn(Vector3(x, -0.8f, -1.8f), Character::kKindPlain, false);
    c->GetMovementController().GrabEdgeAhead();
    EXPECT_EQ(c->GetMovementController().GetMode(), MovementController::kModeHanging);
    // Leaving the grab state lifts the freeze.
    c->GetMotionState().m_motionScale = 1.0f;
    return c;
  }
  static int32_t Count(const RigCharacter* c, const std::string& what, int32_t a) {
    int32_t n = 0;
    for (const Event& e : c->m_log) n += e.what == what && e.a == a;
    return n;
  }
};

TEST_F(Ledge, WalkingOffALedgeTurnsAndHangsFromIt) {
  UpperFloor();
  Build();
  RigCharacter* c = Spawn(Vector3(0, -0.3f, 0));
  c->m_labels.push_back({11, 0});
  LowerHands(c);
  c->GetMotionState().m_forwardSpeed = kSpeed;
  for (int i = 0; i < 8 && c->GetMovementController().GetMode() == 0; ++i) Run(c, 1);
  const MovementController& mc = c->GetMovementController();
  ASSERT_EQ(mc.GetMode(), MovementController::kModeHanging);
  EXPECT_TRUE(c->Logged("state", 12));
  EXPECT_FALSE(c->Logged("state", 11));  // no fall
  ASSERT_TRUE(mc.HasHeldEdge());
  // The hands on the edge, the character turned to face the wall (+y), frozen by the grab.
  EXPECT_NEAR(mc.GetProbePoint().y, -1.0f, 1e-4f);
  EXPECT_NEAR(mc.GetProbePoint().z, 0.0f, 1e-4f);
  EXPECT_NEAR(c->GetMotionState().m_axis[0].y, 1.0f, 1e-4f);
  EXPECT_EQ(c->GetMotionState().m_motionScale, 0.0f);
  EXPECT_EQ(mc.GetGroundCollider(), mc.GetHeldEdge().m_collider);
}

TEST_F(Ledge, ShimmyStopsAtAnEdgeEndWithItsEvent) {
  UpperFloor();
  Build();
  RigCharacter* c = Hanging(0.1f);
  GiveShadows(c);
  // The feet hang clear of the wall, over the lower floor.
  c->GetModelInstance().GetDummy(0, 0)->offsetFromRoot[1] = -0.8f;
  c->SetState(0);
  c->m_state.stateType = 13;
  c->GetMotionState().m_worldVelocity = Vector3(kSpeed, 0, 0);  // along the edge
  c->m_log.clear();
  Run(c, 30);
  // The shadows follow the feet along the ground below.
  EXPECT_TRUE(ShadowShown(c));
  EXPECT_NEAR(c->GetShadows().GetGroundPoint().x, c->Position().x, 1e-4f);
  EXPECT_NEAR(c->GetShadows().GetGroundPoint().y, c->Position().y - 0.8f, 1e-4f);
  EXPECT_NEAR(c->GetShadows().GetGroundPoint().z, -5.0f + CharacterShadows::kHeightOffset, 1e-4f);
  const Vector3 hands = c->GetMovementController().GetProbePoint();
  // The body's leading half-width (0.4) stays over the edge that ends at x = 5.
  EXPECT_LE(hands.x, 4.6f + 1e-3f);
  EXPECT_GT(hands.x, 4.3f);
  EXPECT_NEAR(hands.y, -1.0f, 1e-4f);
  EXPECT_NEAR(hands.z, 0.0f, 1e-4f);
  // Once for every step that tried to move past the end.
  const int32_t ends = Count(c, "event", 4);
  EXPECT_GE(ends, 5);
  EXPECT_EQ(ends, 30 - static_cast<int32_t>(std::lround((hands.x - 0.1f) / 0.2f)));
  // Standing still sends nothing.
  c->GetMotionState().m_worldVelocity = Vector3();
  c->m_log.clear();
  Run(c, 3);
  EXPECT_EQ(Count(c, "event", 4), 0);
}

TEST_F(Ledge, ShimmyCarriesOverACornerOntoTheNextEdge) {
  // A block whose -y side bends by 30 degrees at (0, 0): A -> B runs along +x, B -> C along
  // (cos 30, sin 30); its top at z = 0.
  collision_test::Soup soup;
  const float cx = 4.0f * 0.8660254f, cy = 2.0f;
  const float xy[5][2] = {{-4, 0}, {0, 0}, {cx, cy}, {cx, 8}, {-4, 8}};
  uint16_t top[5], bottom[5];
  for (int i = 0; i < 5; ++i) {
    top[i] = soup.Vertex(xy[i][0], xy[i][1], 0.0f);
    bottom[i] = soup.Vertex(xy[i][0], xy[i][1], -1.0f);
  }
  soup.Triangle(top[0], top[1], top[2]);
  soup.Triangle(top[0], top[2], top[3]);
  soup.Triangle(top[0], top[3], top[4]);
  for (int i = 0; i < 5; ++i) soup.Quad(bottom[i], bottom[(i + 1) % 5], top[(i + 1) % 5], top[i]);
  auto mesh = collision_test::MakeMesh(soup, "Walk_bend");
  m_world->AddCollider(mesh.get());
  m_colliders.push_back(std::move(mesh));
  Build();

  RigCharacter* c = Spawn(Vector3(-2, 0.2f, -1.8f), Character::kKindPlain, false);
  MovementController& mc = c->GetMovementController();
  mc.GrabEdgeAhead();
  ASSERT_EQ(mc.GetMode(), MovementController::kModeHanging);
  ASSERT_NE(mc.GetHeldEdge().m_edgeView.m_next, nullptr);
  const CollisionEdge* next = mc.GetHeldEdge().m_edgeView.m_next;
  c->GetMotionState().m_motionScale = 1.0f;
  c->SetState(0);
  c->m_state.stateType = 13;
  c->GetMotionState().m_worldVelocity = Vector3(kSpeed, 0, 0);
  Run(c, 16);
  ASSERT_EQ(mc.GetHeldEdge().m_sourceEdge, next);
  const Vector3 hands = mc.GetProbePoint();
  // On the second edge's line, past the corner.
  EXPECT_GT(hands.x, 0.5f);
  EXPECT_NEAR(hands.y, hands.x * std::tan(0.5235988f), 1e-3f);
  EXPECT_NEAR(hands.z, 0.0f, 1e-4f);
  // Turned to face the second edge's wall.
  const Vector3 facing = c->GetMotionState().m_axis[0];
  EXPECT_NEAR(facing.x, -0.5f, 0.01f);
  EXPECT_NEAR(facing.y, 0.8660254f, 0.01f);
  EXPECT_FALSE(c->Logged("event", 4));
}

TEST_F(Ledge, ClimbsUpOnlyWhereTheTopAllowsIt) {
  struct Case {
    uint32_t flags;
    bool climbs;
  };
  for (const Case& k : {Case{SurfaceFlags::kWalk, true}, Case{SurfaceFlags::kWalk | SurfaceFlags::kNoClimb, false}}) {
    SCOPED_TRACE(k.flags);
    TearDown();
    SetUp();
    UpperFloor(k.flags);
    Build();
    RigCharacter* c = Hanging(0.0f);
    MovementController& mc = c->GetMovementController();
    EXPECT_EQ(mc.CanClimbUp(), k.climbs);
    // A state that reacts to the climb event is told when there is room.
    c->SetState(0x40);
    c->m_log.clear();
    Run(c, 1);
    EXPECT_EQ(c->Logged("event", 6), k.climbs);
    EXPECT_EQ(mc.GetMode(), MovementController::kModeHanging);
  }
}

TEST_F(Ledge, NoClimbWhereTheBodyDoesNotFitOnTop) {
  UpperFloor();
  Box(Vector3(0, 0, 1.5f), Vector3(10, 1, 1));  // a low ceiling over the ledge top
  Build();
  RigCharacter* c = Hanging(0.0f);
  EXPECT_FALSE(c->GetMovementController().CanClimbUp());
}

TEST_F(Ledge, TheFirstGrabOfAFallOnlyArms) {
  // A block to the -y side of a faller facing it (-y); its +y top edge at y = -1, z = 0.
  Box(Vector3(0, -5, -0.5f), Vector3(10, 8, 1));
  Box(Vector3(0, 0, -20.5f), Vector3(40, 40, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(0, -0.5f, -1.2f), Character::kKindPlain, false);
  c->SetState(kAirborne);
  MotionState& m = c->GetMotionState();
  m.m_verticalSpeed = -5.0f;
  m.m_verticalAcceleration = 0.0f;
  MovementController& mc = c->GetMovementController();
  EXPECT_FALSE(mc.IsGrabArmed());
  Run(c, 1);
  EXPECT_TRUE(mc.IsGrabArmed());
  EXPECT_EQ(mc.GetMode(), MovementController::kModeGround);
  Run(c, 1);
  ASSERT_EQ(mc.GetMode(), MovementController::kModeHanging);
  // Caught from a fall: the air label, the fall stopped.
  EXPECT_TRUE(c->Logged("state", 13));
  EXPECT_EQ(m.m_verticalSpeed, 0.0f);
  EXPECT_NEAR(mc.GetProbePoint().y, -1.0f, 1e-4f);
  EXPECT_NEAR(mc.GetProbePoint().z, 0.0f, 1e-4f);
}

TEST_F(Ledge, AGrabFromTheAirHangsAtItsAnchor) {
  UpperFloor();
  Build();
  RigCharacter* c = Spawn(Vector3(0, -0.8f, -1.8f), Character::kKindPlain, false);
  c->SetState(kAirborne);
  MovementController& mc = c->GetMovementController();
  mc.GrabEdge(Vector3(0, 1, 0), 1.0f);  // arms
  mc.m_grabFromAir = 1;
  // The near search from the hands finds nothing; the wide one from the feet does.
  DummyRecord* hands = c->GetModelInstance().GetDummy(kGrabDummyGroup, 0);
  hands->offsetFromRoot[2] = 4.0f;
  c->Place(Vector3(0, -0.8f, -1.5f));
  ASSERT_TRUE(mc.GrabEdge(Vector3(0, -1, 0), 1.0f));
  EXPECT_TRUE(c->Logged("state", 14));
  // The anchor lies 0.1 ahead of the edge point along the facing the grab began with (-y).
  EXPECT_NEAR(mc.GetAnchor().y, -1.1f, 1e-4f);
  EXPECT_NEAR(mc.GetAnchor().z, 0.0f, 1e-4f);
  // Leaving the grab state puts the character there.
  CharacterStateInfo left;
  left.stateType = 13;
  left.stateLabel = 14;
  Vector3 at;
  mc.ApplyStateChange(&left, at);
  EXPECT_EQ(at, mc.GetAnchor());
}

TEST_F(Ledge, ALostHoldFallsOrStays) {
  for (bool fallState : {true, false}) {
    SCOPED_TRACE(fallState);
    TearDown();
    SetUp();
    BoxCollider* upper = UpperFloor();
    upper->m_static = 0;
    Build();
    RigCharacter* c = Hanging(0.0f);
    if (fallState) c->m_labels.push_back({11, 0});
    const Vector3 before = c->Position();
    // The platform is destroyed.
    upper->m_active = 0;
    upper->UpdateWorldMembership();
    Run(c, 1);
    EXPECT_EQ(c->Logged("state", 11), fallState);
    EXPECT_EQ(c->GetMovementController().GetMode(),
              fallState ? MovementController::kModeGround : MovementController::kModeHanging);
    if (fallState) {
      EXPECT_TRUE(c->GetMovementController().IsGrabFromAir());
    } else {
      EXPECT_EQ(c->Position(), before);
    }
  }
}

TEST_F(Ledge, ASinkingLedgeLetsGoOfTheHangerWhenHisFeetReachTheGround) {
  // The upper floor is a lift going down 0.5 a step towards the lower floor (top at -5); the
  // hanger's feet are 1.8 below his hands.
  BoxCollider* lift = UpperFloor();
  lift->m_static = 0;
  Build();
  RigCharacter* c = Hanging(0.0f);
  c->m_labels.push_back({11, 0});
  c->SetState(0);
  c->m_state.stateType = 13;
  const MovementController& mc = c->GetMovementController();
  int32_t letGoAt = -1;
  for (int i = 1; i <= 10 && letGoAt < 0; ++i) {
    lift->SetPosition(lift->m_position + Vector3(0, 0, -0.5f));
    lift->CommitUpdate();
    Run(c, 1);
    if (mc.GetMode() != MovementController::kModeHanging) letGoAt = i;
  }
  // Carried down while his feet are above the floor (-4.8 after six steps), he lets go in the
  // step that would put them below it, and stands on it.
  EXPECT_EQ(letGoAt, 7);
  EXPECT_TRUE(c->Logged("state", 11));
  EXPECT_FALSE(mc.IsGrabFromAir());
  Run(c, 2);
  EXPECT_EQ(mc.GetMode(), MovementController::kModeGround);
  EXPECT_NEAR(c->Position().z, -5.0f, 1e-3f);
}

TEST_F(Ledge, HoldTestsWithCoincidingDummiesFindNothing) {
  // The rig has no "FinalPosition_Dummy": the search direction from the feet is empty.
  UpperFloor();
  Build();
  RigCharacter* c = Hanging(0.0f);
  MovementController& mc = c->GetMovementController();
  const Vector3 before = c->Position();
  CollisionContact next;
  EXPECT_FALSE(mc.FindNextEdge(next, 0.0f));
  EXPECT_EQ(c->GetMotionState().m_motionScale, 1.0f);
  EXPECT_FALSE(mc.TestWallHold());
  EXPECT_EQ(c->GetMotionState().m_motionScale, 1.0f);
  EXPECT_EQ(c->Position(), before);
  // A jump from the hang with no next hold and room on top climbs up.
  EXPECT_TRUE(mc.UpdateHold());
  EXPECT_TRUE(c->Logged("state", 15));
  EXPECT_EQ(mc.GetMode(), MovementController::kModeGround);
}

TEST_F(Ledge, AHangingJumpReachesTheLedgeAbove) {
  // A second ledge 2.5 above the first, over the same wall line.
  UpperFloor();
  BoxCollider* above = Box(Vector3(0, 0.5f, 2.0f), Vector3(10, 3, 1));
  Build();
  RigCharacter* c = Hanging(0.0f);
  MovementController& mc = c->GetMovementController();
  // The jump's end pose lies 3 above the feet.
  c->GetModelInstance().GetDummy(1, 0)->offsetFromRoot[2] = 3.0f;
  const Vector3 before = c->Position();
  EXPECT_FALSE(mc.UpdateHold());  // the hold goes on
  EXPECT_EQ(c->Position(), before);
  ASSERT_EQ(mc.GetPendingEdge().m_collider, above);
  EXPECT_NEAR(mc.GetPendingEdge().m_nearestPoint.z, 2.5f, 1e-4f);
  // The climb animation is scaled to end at the hold.
  EXPECT_NEAR(c->GetMotionState().m_motionScale, 2.5f / 3.0f, 1e-3f);
  EXPECT_EQ(mc.GetGroundCollider(), above);
  // Leaving the jump takes the pending edge over.
  CharacterStateInfo jump;
  jump.stateType = 4;
  Vector3 at;
  mc.ApplyStateChange(&jump, at);
  EXPECT_EQ(mc.GetHeldEdge().m_collider, above);
  EXPECT_EQ(mc.GetPendingEdge().m_collider, nullptr);
}

}  // namespace
}  // namespace movement_test
