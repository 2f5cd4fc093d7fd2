// The motion record: gravity and its terminal speed, constant fall speeds, impulses, pushes by
// weight, the one-unit clamp of standing characters, the facing axes and FastNormalize.
#include <gtest/gtest.h>

#include <cmath>

#include "game/collision/movement/MotionState.h"
#include "game/collision/movement/MovementController.h"
#include "movement/MovementRig.h"

namespace movement_test {
namespace {

TEST(MotionState, FallFromRestReachesTerminalSpeedAt875Ms) {
  MotionState m;
  m.m_verticalAcceleration = -40.0f;
  Vector3 p(0, 0, 100);
  const Vector3 down(0, 0, -1);
  float previousZ = p.z;
  // At -40 the speed reaches -33.6 after 840 ms. The next step, at 880 ms, would give -35.2, so it
  // is the first one held at -35.
  for (int t = 40; t <= 2000; t += 40) {
    m.ApplyGravity(p, down, 0.0f, 40);
    EXPECT_LT(p.z, previousZ);
    previousZ = p.z;
    if (t < 875) EXPECT_GT(m.m_verticalSpeed, -35.0f) << t;
    else EXPECT_FLOAT_EQ(m.m_verticalSpeed, -35.0f) << t;
  }
  // The first step moves by v t + a t^2 / 2 with v from before the step.
  MotionState first;
  first.m_verticalAcceleration = -40.0f;
  Vector3 q(0, 0, 0);
  first.ApplyGravity(q, down, 0.0f, 40);
  // Half of 40 times 0.04 squared is 0.032, although the speed before the step was zero; the speed
  // itself then gains 40 * 0.04 = 1.6.
  EXPECT_NEAR(q.z, -0.032f, 1e-6f);
  EXPECT_NEAR(first.m_verticalSpeed, -1.6f, 1e-6f);
}

TEST(MotionState, ConstantFallSpeedIgnoresTheVerticalSpeed) {
  MotionState m;
  m.m_verticalSpeed = 3.0f;
  m.m_verticalAcceleration = -40.0f;
  Vector3 p(1, 2, 5);
  // A non-zero third argument replaces the speed and the acceleration: 10 * 0.04 = 0.4 along the
  // down direction takes z from 5 to 4.6.
  m.ApplyGravity(p, Vector3(0, 0, -1), 10.0f, 40);
  EXPECT_NEAR(p.z, 4.6f, 1e-6f);
  EXPECT_EQ(m.m_verticalSpeed, 3.0f);
}

TEST(MotionState, ImpulseRunsOnceAndASecondIsIgnored) {
  MotionState m;
  // The duration is given in seconds but kept in milliseconds, and both decelerations are stored
  // with the sign opposite to their speeds.
  m.StartImpulse(10.0f, 6.0f, Quaternion(), 5.0f, 20.0f, 0.5f);
  EXPECT_EQ(m.m_impulseTimeLeft, 500);
  EXPECT_EQ(m.m_verticalSpeed, 6.0f);
  EXPECT_EQ(m.m_verticalAcceleration, -20.0f);
  // The identity's forward axis is -y.
  EXPECT_FLOAT_EQ(m.m_impulseVelocity[1], -10.0f);
  EXPECT_FLOAT_EQ(m.m_impulseAcceleration[1], 5.0f);
  // With 500 ms still to run, this call must change nothing; had it been accepted, 3000 ms would
  // be left.
  m.StartImpulse(99.0f, 1.0f, Quaternion(), 0.0f, 0.0f, 3.0f);
  EXPECT_EQ(m.m_impulseTimeLeft, 500);
  EXPECT_FLOAT_EQ(m.m_impulseVelocity[1], -10.0f);
  Vector3 p;
  Quaternion r;
  m.Integrate(nullptr, p, r, 40);
  // The factor 5e-7 is one half times the conversion from squared milliseconds to squared seconds,
  // so y ends at -0.4 + 0.004 = -0.396.
  EXPECT_NEAR(p.y, -10.0f * 0.04f + 5.0f * 40 * 40 * 5e-7f, 1e-6f);
  EXPECT_EQ(m.m_impulseTimeLeft, 460);
  EXPECT_FLOAT_EQ(m.m_impulseVelocity[1], -10.0f + 5.0f * 0.04f);
}

TEST(MotionState, FacingAxesOfTheIdentityAndAQuarterTurn) {
  MotionState m;
  const Quaternion identity;
  m.SetFacing(&identity);
  EXPECT_EQ(m.m_axis[0], Vector3(-0.0f, -1.0f, -0.0f));
  EXPECT_EQ(m.m_axis[2], Vector3(0.0f, 0.0f, 1.0f));
  const float h = std::sqrt(0.5f);
  // A positive z component turns forward from -y to -x, so facing +x takes a negative one.
  const Quaternion quarter(0, 0, h, h);  // 90 degrees about z
  m.SetFacing(&quarter);
  EXPECT_NEAR(m.m_axis[0].x, -1.0f, 1e-6f);
  EXPECT_NEAR(m.m_axis[0].y, 0.0f, 1e-6f);
  m.SetFacing(nullptr);  // nothing
  EXPECT_NEAR(m.m_axis[0].x, -1.0f, 1e-6f);
}

TEST(MotionState, ResetLeavesTheSpeedFactorAtZero) {
  MotionState m;
  m.m_forwardSpeed = 3;
  m.m_push = Vector3(1, 1, 1);
  // Set away from 1, its value after a reset, so that the check below can tell whether Reset wrote
  // it.
  m.m_motionScale = 0.0f;
  m.StartImpulse(1, 1, Quaternion(), 1, 1, 1);
  m.Reset();
  EXPECT_EQ(m.m_forwardSpeed, 0.0f);
  EXPECT_EQ(m.m_push, Vector3());
  EXPECT_EQ(m.m_impulseTimeLeft, 0);
  EXPECT_EQ(m.m_motionScale, 1.0f);
  EXPECT_EQ(m.m_speedFactor, 0.0f);
}

// A zero vector comes back as zero, not as a division by zero. Squared lengths 1 and 4 are exact;
// others may be off by up to 0.007, so results must not be compared with unit length more tightly.
TEST(FastNormalize, ExactForPowersOfFourCloseOtherwise) {
  EXPECT_EQ(FastNormalize(Vector3(0, 0, 0)), Vector3(0, 0, 0));
  EXPECT_EQ(FastNormalize(Vector3(1, 0, 0)), Vector3(1, 0, 0));
  EXPECT_EQ(FastNormalize(Vector3(0, -2, 0)), Vector3(0, -1, 0));
  for (const Vector3& v : {Vector3(3, 4, 0), Vector3(0.1f, 0.2f, 0.3f), Vector3(-7, 1, 2), Vector3(1, 1, 0)}) {
    const float length = FastNormalize(v).Length();
    EXPECT_NEAR(length, 1.0f, 0.007f) << v.x << " " << v.y << " " << v.z;
  }
}

// Adds nothing to the rig; it only groups the tests that need a character.
class MotionIntegration : public MovementRig {};

TEST_F(MotionIntegration, PushesScaleWithWeightAndDecay) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  struct Case {
    float weight;
    float moved;
  };
  // In one 40 ms step a push of 1 moves weight 0 by 0.4, weight 50 by half of that and weight 100
  // not at all, yet the push decays to 0.2 in each case.
  for (const Case& k : {Case{100.0f, 0.0f}, Case{0.0f, 0.4f}, Case{50.0f, 0.2f}}) {
    RigCharacter* c = Spawn(Vector3(0, 0, 0));
    c->m_weight = k.weight;
    MotionState& m = c->GetMotionState();
    m.m_push = Vector3(1, 0, 0);
    Vector3 p;
    Quaternion r;
    m.Integrate(c, p, r, 40);
    EXPECT_NEAR(p.x, k.moved, 1e-6f) << k.weight;
    EXPECT_NEAR(m.m_push.x, 0.2f, 1e-6f);
  }
}

TEST_F(MotionIntegration, OnlyACharacterWithFootingIsClampedToOneUnit) {
  Box(Vector3(0, 0, -0.5f), Vector3(20, 20, 1));
  Build();
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MotionState& m = c->GetMotionState();
  m.m_forwardSpeed = 100.0f;  // 4 units a step
  Run(c, 1);                  // a ground step gives footing
  ASSERT_TRUE(c->GetMovementController().HasFooting());
  Vector3 p;
  Quaternion r;
  m.Integrate(c, p, r, 40);
  EXPECT_NEAR(p.Length(), 1.0f, 1e-5f);
  c->GetMovementController().m_footing = 0;
  // Integrate adds to the position it is given, so the second measurement has to start from zero
  // again.
  p = Vector3();
  m.Integrate(c, p, r, 40);
  EXPECT_NEAR(p.Length(), 4.0f, 1e-5f);
}

TEST_F(MotionIntegration, VerticalOnlyAppliesTheHeightAlone) {
  RigCharacter* c = Spawn(Vector3(0, 0, 0));
  MotionState& m = c->GetMotionState();
  m.m_forwardSpeed = 10.0f;
  m.m_worldVelocity = Vector3(0, 0, 5);
  m.m_push = Vector3(1, 1, 1);
  // The switch is static and so shared by all motion records; it is turned off before the checks
  // so that later tests integrate normally.
  MotionState::SetVerticalOnly(true);
  Vector3 p;
  Quaternion r;
  m.Integrate(c, p, r, 40);
  MotionState::SetVerticalOnly(false);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 0.0f, 1e-6f);
  // The world velocity gives 5 * 0.04 = 0.2 and the push's z component the other 0.4.
  EXPECT_NEAR(p.z, 0.2f + 0.4f, 1e-6f);
  EXPECT_EQ(m.m_push, Vector3(1, 1, 1));  // no decay either
}

}  // namespace
}  // namespace movement_test
