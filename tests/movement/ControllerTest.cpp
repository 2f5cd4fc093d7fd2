// The controller's data and hooks on the rig: mode changes, collider placement (the rolling
// height, hanging offsets), body sizes, the state-change hook, the scripted move and the
// level's active list.
#include <gtest/gtest.h>

#include <cmath>

#include "game/level/LevelObject.h"
#include "movement/MovementRig.h"

namespace movement_test {
namespace {

// Fixture for the controller tests: each one starts on a built floor, so a character spawned at
// height 0 has ground under it from the start.
class Controller : public MovementRig {
 protected:
  void SetUp() override {
    MovementRig::SetUp();
    // Centred at -0.5 and 1 thick, the floor has its top at exactly 0 and reaches 10 units each
    // way. It is added before Build, like the boxes of the other rig tests.
    Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
    Build();
  }
};

TEST_F(Controller, SetModeNotifiesOnlyOnAChange) {
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  MotionState& m = c->GetMotionState();
  // Drops whatever spawning logged, so the check for an empty log below covers just the two steps
  // and the repeated SetMode.
  c->m_log.clear();
  Run(c, 2);
  m.m_worldVelocity = Vector3(1, 2, 3);
  m.m_motionScale = 0.25f;
  // Setting the mode that is already active keeps the velocity and logs nothing, yet it still puts
  // the motion scale back to 1 and restamps the start time: two steps of 40 ms give 80.
  mc.SetMode(MovementController::kModeGround);
  EXPECT_TRUE(c->m_log.empty());
  EXPECT_EQ(m.m_worldVelocity, Vector3(1, 2, 3));
  EXPECT_EQ(m.m_motionScale, 1.0f);
  EXPECT_EQ(mc.GetModeStartTime(0), 80);
  m.m_forwardSpeed = 3.0f;
  // A real change notifies the character and clears both the world velocity and the forward speed,
  // so no ground motion carries over into hanging.
  mc.SetMode(MovementController::kModeHanging);
  EXPECT_TRUE(c->Logged("mode"));
  EXPECT_EQ(m.m_worldVelocity, Vector3());
  EXPECT_EQ(m.m_forwardSpeed, 0.0f);
  // Hanging probes from the hands: the probe point is the "Grab_Dummy".
  EXPECT_NEAR(mc.GetProbePoint().z, 1.8f, 1e-5f);
  mc.SetMode(MovementController::kModeGround);
  EXPECT_NEAR(mc.GetProbePoint().z, 0.0f, 1e-5f);
}

TEST_F(Controller, CollidersFloatAboveTheFeetOrHangBelowTheHands) {
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  EXPECT_EQ(mc.GetBodySize(), Vector3(0.8f, 0.8f, 1.0f));  // less the probe height
  BoxCollider* body = mc.GetBodyCollider();
  EXPECT_NE(body->m_surfaceFlags & SurfaceFlags::kElastic, 0u);
  EXPECT_EQ(mc.GetTestCollider()->m_active, 0);
  mc.PlaceCollider(body, Vector3(1, 2, 3), Quaternion(), -1, nullptr);
  // Feet at 3, plus the probe height of 1, plus half the body height of 1.0, puts the box centre
  // at 4.5.
  EXPECT_NEAR(body->m_position.z, 3 + 1 + 0.5f, 1e-5f);
  // A rolling state uses the rolling height.
  c->m_rollingBoxHeight = 0.4f;
  c->SetState(0x4000);
  mc.PlaceCollider(body, Vector3(1, 2, 3), Quaternion(), -1, nullptr);
  EXPECT_NEAR(body->m_size.z, 0.4f, 1e-6f);
  // The rolling height is used as it is, without taking the probe height off: 3 + 1 + half of 0.4
  // = 4.2.
  EXPECT_NEAR(body->m_position.z, 3 + 1 + 0.2f, 1e-5f);
  c->ClearState();
  // The size is worked out anew at each placement, so the full height returns once the rolling
  // state is gone.
  mc.PlaceCollider(body, Vector3(1, 2, 3), Quaternion(), -1, nullptr);
  EXPECT_NEAR(body->m_size.z, 1.0f, 1e-6f);
  // Hanging: below the probe point and half a width (x 1.1) in front along the second row.
  mc.PlaceCollider(body, Vector3(1, 2, 3), Quaternion(), MovementController::kModeHanging, nullptr);
  EXPECT_NEAR(body->m_position.z, 3 - 0.5f, 1e-5f);
  EXPECT_NEAR(body->m_position.y, 2 + 0.4f * 1.1f, 1e-5f);
}

TEST_F(Controller, AZeroBodySizeTakesTheModelBounds) {
  // A zero size asks for the bounds of the model. The result equals the explicit size of the other
  // tests, with the height again 1.0.
  RigCharacter* c = Spawn(Vector3(0, 0, 0), Character::kKindPlain, true, Vector3());
  const Vector3 size = c->GetMovementController().GetBodySize();
  EXPECT_NEAR(size.x, 0.8f, 1e-4f);
  EXPECT_NEAR(size.y, 0.8f, 1e-4f);
  EXPECT_NEAR(size.z, 1.0f, 1e-4f);
}

TEST_F(Controller, LeavingAStateTurnsArmsAndAnchors) {
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  Vector3 position(5, 5, 5);
  mc.m_anchor = Vector3(1, 2, 3);
  mc.m_lastGrabPoint = Vector3(0, 0, 0);
  CharacterStateInfo grab;
  grab.stateType = 13;
  grab.stateLabel = 14;
  grab.flags = kAirborne;
  // The position is passed by reference and comes back as the anchor, replacing (5, 5, 5). The
  // last grab point moves from the origin to the far-off value 99999 on each axis.
  mc.ApplyStateChange(&grab, position);
  EXPECT_EQ(position, Vector3(1, 2, 3));
  EXPECT_EQ(mc.m_lastGrabPoint, Vector3(99999, 99999, 99999));
  EXPECT_EQ(mc.m_attachLockout, 0);
  CharacterStateInfo wallJump;
  wallJump.stateType = 16;
  mc.ApplyStateChange(&wallJump, position);
  EXPECT_EQ(mc.m_attachLockout, 200);
  CharacterStateInfo climb;
  climb.stateType = 15;
  ASSERT_TRUE(mc.HasGroundTriangle());
  // Runs after the wall jump on purpose: the lockout has to drop from 200 back to 0, and the
  // ground triangle has to be there to be forgotten.
  mc.ApplyStateChange(&climb, position);
  EXPECT_FALSE(mc.HasGroundTriangle());
  EXPECT_EQ(mc.m_attachLockout, 0);
  // yawDelta 90: a turn by -90 degrees about up; the forward axis (-y) turns to -x... by -90: +x.
  CharacterStateInfo turn;
  turn.yawDelta = 90.0f;
  // Zeroed first so that the return to 1 below can be seen.
  c->GetMotionState().m_motionScale = 0.0f;
  mc.ApplyStateChange(&turn, position);
  EXPECT_NEAR(c->GetMotionState().m_axis[0].x, 1.0f, 1e-5f);
  EXPECT_NEAR(c->GetMotionState().m_axis[0].y, 0.0f, 1e-5f);
  EXPECT_EQ(c->GetMotionState().m_motionScale, 1.0f);
  mc.ApplyStateChange(nullptr, position);  // nothing
}

TEST_F(Controller, AScriptedMoveWithoutGravityKeepsItsHeight) {
  // The two values differ only in bit 0x02: with it the height stays at 4, without it the
  // character sinks despite the scripted move.
  for (uint32_t flags : {0x20u, 0x22u}) {
    SCOPED_TRACE(flags);
    RigCharacter* c = Spawn(Vector3(0, 0, 4), Character::kKindPlain, false);
    c->SetState(flags);
    MotionState& m = c->GetMotionState();
    m.m_verticalAcceleration = -40.0f;
    m.m_forwardSpeed = 10.0f;  // cleared: only the animation moves it
    m.m_worldVelocity = Vector3(5, 0, 0);
    Run(c, 5);
    // Five steps of 40 ms at a world velocity of 5 make 0.2 s and 1 unit along x. The forward
    // speed of 10 adds nothing along y.
    EXPECT_NEAR(c->Position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(c->Position().y, 0.0f, 1e-5f);
    if (flags == 0x22u) EXPECT_NEAR(c->Position().z, 4.0f, 1e-5f);
    else EXPECT_LT(c->Position().z, 3.9f);
    EXPECT_EQ(m.m_forwardSpeed, 0.0f);
  }
}

TEST_F(Controller, ResetForgetsTheGroundAndArmsTheHazardTimer) {
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MovementController& mc = c->GetMovementController();
  ASSERT_NE(mc.GetGroundCollider(), nullptr);
  // Written directly, past SetMode, so that Reset alone has to bring the mode back to 0.
  mc.m_mode = MovementController::kModeFlying;
  mc.Reset();
  EXPECT_EQ(mc.GetMode(), 0);
  EXPECT_EQ(mc.GetGroundCollider(), nullptr);
  EXPECT_FALSE(mc.HasGroundTriangle());
  // The timer is checked against a range, 100 up to but not including 300, and not against one
  // fixed value.
  EXPECT_GE(mc.m_hazardCheckTimer, 100);
  EXPECT_LT(mc.m_hazardCheckTimer, 300);
}

TEST_F(Controller, TheActiveListTakesEnabledSeparatingCharacters) {
  RigCharacter* a = Spawn(Vector3(0, 0, 0));
  RigCharacter* b = Spawn(Vector3(2, 0, 0));
  RigCharacter* d = Spawn(Vector3(4, 0, 0));
  RigCharacter* e = Spawn(Vector3(6, 0, 0));
  b->SetEnabled(false);
  d->GetMovementController().SetSeparationEnabled(false);
  // Of the four, b is disabled and d has separation switched off, so a and e remain, in list
  // order.
  std::vector<LevelObject*> list = {a, b, d, e};
  MovementController::SetCharacterList(&list);
  MovementController::CollectActiveCharacters();
  const std::vector<Character*>& active = MovementController::GetActiveList();
  ASSERT_EQ(active.size(), 2u);
  EXPECT_EQ(active[0], a);
  EXPECT_EQ(active[1], e);
  // The index counts places in the active list: e is fourth in the source list but second here,
  // hence 1.
  EXPECT_EQ(e->m_activeIndex, 1);
  // Clearing also forgets the source list, which is why the next collect finds nothing although
  // the vector still holds four characters. These calls are static, so the lists are shared by all
  // controllers.
  MovementController::ClearActiveList();
  EXPECT_TRUE(MovementController::GetActiveList().empty());
  MovementController::CollectActiveCharacters();  // no list: nothing
  EXPECT_TRUE(MovementController::GetActiveList().empty());
}

TEST_F(Controller, TheBodyLeavesTheWorldWithItsCharacter) {
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  BoxCollider* body = c->GetMovementController().GetBodyCollider();
  // Held by reference, so the second search sees the list as it is after the character has gone.
  const auto& items = *m_world->GetDynamicRoot().m_items;
  EXPECT_NE(std::find(items.begin(), items.end(), body), items.end());
  // From here on c and body may dangle. The body pointer is just compared with the list entries
  // and must not be dereferenced.
  m_characters.clear();
  EXPECT_EQ(std::find(items.begin(), items.end(), body), items.end());
}

}  // namespace
}  // namespace movement_test
