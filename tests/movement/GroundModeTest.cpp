// The ground mode on the rig: walking, snapping down steps and walking off high ones, NPCs at
// cliffs, slides that keep characters, landings and too-steep slopes.
#include <gtest/gtest.h>

#include <cmath>

#include "game/application/ObjectTable.h"
#include "game/level/GameplayData.h"
#include "movement/MovementRig.h"

namespace movement_test {
namespace {

constexpr float kSpeed = 5.0f;  // 0.2 units a step

class GroundMode : public MovementRig {
 protected:
  // An upper floor (top at 0) for y above -1 and a lower one (top at -drop) beyond its edge.
  void Ledge(float drop, uint32_t lowerFlags = SurfaceFlags::kWalk) {
    m_upper = Box(Vector3(0, 4.5f, -0.5f), Vector3(10, 11, 1));
    m_lower = Box(Vector3(0, -6, -drop - 0.5f), Vector3(10, 10, 1), lowerFlags);
  }
  BoxCollider* m_upper = nullptr;
  BoxCollider* m_lower = nullptr;
};

TEST_F(GroundMode, WalksAlongItsFacingOnAFloor) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(1, 2, 0));
  c->GetMotionState().m_forwardSpeed = kSpeed;
  Run(c, 10);
  EXPECT_NEAR(c->Position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(c->Position().y, 0.0f, 1e-4f);
  EXPECT_NEAR(c->Position().z, 0.0f, 1e-4f);
  const MovementController& mc = c->GetMovementController();
  EXPECT_TRUE(mc.IsGrounded());
  EXPECT_TRUE(mc.HasFooting());
  EXPECT_TRUE(mc.HasGroundTriangle());
  EXPECT_EQ(mc.GetBlockedSteps(), 0);
  // The body box floats one probe height above the feet.
  EXPECT_NEAR(mc.GetBodyCollider()->m_position.z, 1.5f, 1e-4f);
  EXPECT_NEAR(mc.GetBodyCollider()->m_position.y, 0.0f, 1e-4f);
}

TEST_F(GroundMode, SnapsDownLowStepsAndWalksOffHighOnes) {
  struct Case {
    float drop;
    bool fallState;
    float endZ;  // where the character ends
    bool falls;  // entered StateLabel 11
  };
  const Case cases[] = {
      {0.5f, true, -0.5f, false},  {0.9f, true, -0.9f, false}, {1.0f, true, 0.0f, true},
      {1.5f, true, 0.0f, true},    {1.5f, false, -1.5f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "drop " << k.drop << " fall state " << k.fallState);
    TearDown();
    SetUp();
    Ledge(k.drop);
    Build();
    RigCharacter* c = Spawn(Vector3(0, -0.3f, 0));
    if (k.fallState) c->m_labels.push_back({11, 0});
    c->GetMotionState().m_forwardSpeed = kSpeed;
    for (int i = 0; i < 6 && !c->Logged("state", 11); ++i) Run(c, 1);
    EXPECT_LT(c->Position().y, -1.0f);
    EXPECT_NEAR(c->Position().z, k.endZ, 1e-4f);
    EXPECT_EQ(c->Logged("state", 11), k.falls);
    if (k.falls) {
      EXPECT_EQ(c->GetMotionState().m_verticalAcceleration, -40.0f);
      EXPECT_FALSE(c->GetMovementController().HasFooting());
    }
  }
}

TEST_F(GroundMode, ClimbsStepsLowerThanItsProbeHeightOnly) {
  struct Case {
    float height;
    bool climbs;
  };
  for (const Case& k : {Case{0.5f, true}, Case{0.9f, true}, Case{1.0f, false}}) {
    SCOPED_TRACE(k.height);
    TearDown();
    SetUp();
    Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
    Box(Vector3(0, -4, k.height * 0.5f), Vector3(20, 4, k.height));  // its face at y = -2
    Build();
    RigCharacter* c = Spawn(Vector3(0, 0, 0));
    c->GetMotionState().m_forwardSpeed = kSpeed;
    Run(c, 20);
    if (k.climbs) {
      EXPECT_NEAR(c->Position().z, k.height, 1e-4f);
      EXPECT_LT(c->Position().y, -2.5f);
    } else {
      // The body box (one probe height above the feet) meets the step: held at its foot.
      EXPECT_NEAR(c->Position().z, 0.0f, 1e-4f);
      EXPECT_GT(c->Position().y, -2.0f + 0.4f - 1e-3f);
    }
  }
}

TEST_F(GroundMode, AFallHandledStateStaysAtTheEdge) {
  Ledge(2.0f);
  Build();
  RigCharacter* c = Spawn(Vector3(0, -0.9f, 0));
  c->m_labels.push_back({11, 0});
  c->SetState(kFallHandled);
  c->GetMotionState().m_forwardSpeed = kSpeed;
  Run(c, 3);
  EXPECT_FALSE(c->Logged("state", 11));
  EXPECT_NEAR(c->Position().z, 0.0f, 1e-5f);
  EXPECT_GT(c->Position().y, -1.0f);
}

TEST_F(GroundMode, NpcStopsAtACliffAndTellsItsBrain) {
  struct Case {
    bool fallState;
    bool deathBelow;
    bool stops;
  };
  for (const Case& k : {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
    SCOPED_TRACE(testing::Message() << "fall state " << k.fallState << " death below " << k.deathBelow);
    TearDown();
    SetUp();
    Ledge(3.0f);
    if (k.deathBelow) Box(Vector3(0, -6, -2.95f), Vector3(10, 10, 0.1f), SurfaceFlags::kDeath);
    Build();
    RigCharacter* c = Spawn(Vector3(0, -0.3f, 0), Character::kKindNpc);
    if (k.fallState) c->m_labels.push_back({11, 0});
    c->GetMotionState().m_forwardSpeed = kSpeed;
    Run(c, 8);
    EXPECT_EQ(c->Logged("brain", 1), k.stops);
    EXPECT_EQ(c->Logged("state", 11), !k.stops);
    if (k.stops) {
      EXPECT_NEAR(c->Position().z, 0.0f, 1e-5f);
      EXPECT_GE(c->Position().y, -1.0f);
    }
  }
}

TEST_F(GroundMode, ASlideWithoutEdgeFallKeepsAWalkingCharacter) {
  struct Case {
    bool canEdgeFall;
    bool airborne;
    bool leaves;
  };
  for (const Case& k : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    SCOPED_TRACE(testing::Message() << "edge fall " << k.canEdgeFall << " airborne " << k.airborne);
    TearDown();
    SetUp();
    auto* slide = new SlideDef();
    slide->m_canEdgeFall = k.canEdgeFall;
    ObjectTable<SlideDef>::GetOrCreate()->Add(slide, 7);
    Ledge(0.0f);
    m_upper->m_gameMaterial = 7;
    Build();
    RigCharacter* c = Spawn(Vector3(0, -0.3f, 0));
    Run(c, 1);
    ASSERT_EQ(c->GetMovementController().GetSlideDef(), slide);
    if (k.airborne) c->SetState(kAirborne);
    c->GetMotionState().m_forwardSpeed = kSpeed;
    Run(c, 8);
    EXPECT_EQ(c->Position().y < -1.0f, k.leaves);
    EXPECT_NEAR(c->Position().z, 0.0f, 1e-4f);
    ObjectTable<SlideDef>::DestroyInstance();
  }
}

TEST_F(GroundMode, AWalkOnlyHeroSurfaceIsNoGroundForOthers) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1), SurfaceFlags::kWalkOnlyMC);
  Build();
  RigCharacter* hero = Spawn(Vector3(0, 0, 0), Character::kKindHero);
  RigCharacter* npc = Spawn(Vector3(3, 0, 0), Character::kKindNpc);
  Vector3 ground;
  EXPECT_TRUE(hero->GetMovementController().ProbeGround(Vector3(0, 0, 0), ground, false));
  EXPECT_FALSE(npc->GetMovementController().ProbeGround(Vector3(3, 0, 0), ground, false));
}

TEST_F(GroundMode, AFallLandsOnFloorsButNotOnTooSteepSlopes) {
  struct Case {
    float rise;  // per unit along x
    bool lands;
  };
  // 30 degrees lands; 65.6 degrees (normal . up = 0.41) does not.
  for (const Case& k : {Case{0.57735f, true}, Case{2.2f, false}}) {
    SCOPED_TRACE(k.rise);
    TearDown();
    SetUp();
    Ramp(-10, 10, -3, 3, -10 * k.rise, 10 * k.rise);
    Build();
    RigCharacter* c = Spawn(Vector3(0.5f, 0, 0.5f * k.rise + 2.0f), Character::kKindPlain, false);
    c->SetState(kAirborne);
    c->GetMotionState().m_verticalAcceleration = -40.0f;
    for (int i = 0; i < 20; ++i) {
      Run(c, 1);
      // Never through the slope (a push out of it may leave the feet a little in it for a step,
      // and the next step lifts them).
      ASSERT_GE(c->Position().z, c->Position().x * k.rise - 0.2f) << i;
    }
    EXPECT_EQ(c->Logged("landed"), k.lands);
    // Near the ground a falling character's machine hears event 8 every step.
    EXPECT_TRUE(c->Logged("event", 8));
  }
}

}  // namespace
}  // namespace movement_test
