// Math helpers: integer and bit tests, the angle helpers' edge values, the curve sampler,
// projection round trips, rotations from a direction and the rotating slot allocator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/application/GameApp.h"
#include "game/application/MathHelpers.h"
#include "scene/Camera.h"

namespace {

// Pins the math helpers with small inputs whose results can be worked out by hand, leaning on the
// edges: borders, zero, overflow, NaN, parallel lines and full or empty sets. Where a helper has
// no answer, the tests check its return value and, for several, that the outputs keep their old
// contents. The tests are independent of each other; the one that changes the global device class
// puts it back.
TEST(IntegerHelpers, RectsPointsAndDistances) {
  // The near edges belong to the rectangle and the far ones do not: 0 is inside, 10 is outside.
  // RectsOverlap differs, as rectangles that merely touch at x = 10 count as overlapping.
  EXPECT_FALSE(PointInRect(0, 0, 10, 10, 10, 5));
  EXPECT_TRUE(PointInRect(0, 0, 10, 10, 0, 5));
  EXPECT_FALSE(PointInRect(0, 0, 10, 10, 5, 10));
  EXPECT_TRUE(RectsOverlap(0, 0, 10, 10, 10, 0, 5, 5));
  EXPECT_FALSE(RectsOverlap(0, 0, 10, 10, 11, 0, 5, 5));
  EXPECT_EQ(SquaredDistanceInt(1, 2, 4, 6), 25);
  // The x distance alone is 2^32 - 1, whose square cannot fit, so the result is held at INT32_MAX
  // instead of wrapping.
  EXPECT_EQ(SquaredDistanceInt(INT32_MIN, 0, INT32_MAX, 0), INT32_MAX);
}

TEST(IntegerHelpers, BitFieldsAndSteps) {
  // Field 1 covers bits 10 to 19, so the same value read as field 0 gives 0. Three fields fit in
  // 32 bits, and an index outside 0 to 2 yields 0.
  EXPECT_EQ(GetTenBitField(1, 0x3FFu << 10), 1023);
  EXPECT_EQ(GetTenBitField(0, 0x3FFu << 10), 0);
  EXPECT_EQ(GetTenBitField(2, 0xFFFFFFFFu), 1023);
  for (int32_t index : {3, -1, 32, INT32_MIN}) EXPECT_EQ(GetTenBitField(index, 0xFFFFFFFFu), 0) << index;

  struct Bit {
    int32_t value, index;
  };
  // Zero has no set bit and gives -1. Negative input is read as a bit pattern, so -1 gives 31.
  for (Bit b : {Bit{1, 0}, Bit{8, 3}, Bit{0, -1}, Bit{0x7FFFFFFF, 30}, Bit{-1, 31}}) EXPECT_EQ(HighestBitIndex(b.value), b.index);

  struct Step {
    int32_t from, to, fraction, result;
  };
  // The fraction is out of 65536: 32768 moves half way, 100 * 32768 / 65536 = 50. A non-zero
  // fraction moves at least one unit, so 0 toward 10 at fraction 1 gives 1 although the product
  // rounds to 0; fraction 0 stays put.
  for (Step s : {Step{0, 10, 1, 1}, Step{0, 0, 65536, 0}, Step{0, -10, 1, -1}, Step{0, 100, 32768, 50},
                 Step{100, 0, 32768, 50}, Step{0, -100, 32768, -50}, Step{5, 10, 0, 5}, Step{0, 10, 65536, 10}}) {
    EXPECT_EQ(StepToward(s.from, s.to, s.fraction), s.result) << s.from << " " << s.to << " " << s.fraction;
  }
  // A product past 32 bits wraps as on the device instead of being undefined.
  StepToward(INT32_MIN, INT32_MAX, INT32_MAX);
}

TEST(AngleHelpers, EdgeValues) {
  EXPECT_EQ(WrapAngle(7.0f), 7.0f - kTwoPi);
  EXPECT_EQ(WrapAngle(-7.0f), -7.0f + kTwoPi);
  // Both ends of the range are kept as they are, so pi and -pi are not folded into one another.
  EXPECT_EQ(WrapAngle(kPi), kPi);
  EXPECT_EQ(WrapAngle(-kPi), -kPi);
  EXPECT_EQ(WrapAngle(0.0f), 0.0f);
  // 3 - (-3) = 6 lies past pi, so one turn comes off, leaving about -0.283.
  EXPECT_EQ(AngleDifference(3.0f, -3.0f), 6.0f - kTwoPi);
  EXPECT_EQ(AddAngles(3.0f, 3.0f), 6.0f - kTwoPi);
  // Floats near 1e20 are spaced far wider than a turn, so taking off one turn at a time would
  // never change the value. NaN and infinity come back as NaN and infinity.
  EXPECT_LE(std::fabs(WrapAngle(1.0e20f)), kPi);
  EXPECT_TRUE(std::isnan(WrapAngle(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isinf(WrapAngle(std::numeric_limits<float>::infinity())));
  EXPECT_EQ(Lerp(2.0f, 4.0f, 0.25f), 2.5f);
  EXPECT_FLOAT_EQ(SinOffset(1.0f, 2.0f, kPi / 2), 3.0f);
  EXPECT_FLOAT_EQ(CosOffset(1.0f, 2.0f, 0.0f), 3.0f);
}

TEST(CurveSampler, EndsMiddleAndDegenerateCounts) {
  // Four xyz points in a row: (0, 0, 1), (0, 3, 2), (3, 3, 5) and (3, 0, 9). Two samples give just
  // the first and last.
  const float curve[12] = {0, 0, 1, 0, 3, 2, 3, 3, 5, 3, 0, 9};
  float out[3 * 5];
  SampleCubicCurve(curve, 2, out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 3.0f);
  EXPECT_FLOAT_EQ(out[4], 0.0f);
  EXPECT_FLOAT_EQ(out[5], 9.0f);  // z from the linear ends, not the control points

  SampleCubicCurve(curve, 5, out);
  for (int i = 0; i < 5; ++i) {
    // The Bernstein terms with a zero coordinate are left out. At i = 2, t is 0.5, which gives x
    // 1.5, y 2.25 and z 5.
    double t = i / 4.0, u = 1.0 - t;
    double bx = 3 * u * t * t * 3 + t * t * t * 3;
    double by = 3 * u * u * t * 3 + 3 * u * t * t * 3;
    EXPECT_NEAR(out[3 * i], bx, 1e-5) << i;
    EXPECT_NEAR(out[3 * i + 1], by, 1e-5) << i;
    EXPECT_NEAR(out[3 * i + 2], 1.0 + 8.0 * t, 1e-5) << i;
  }

  float one[3] = {-1, -1, -1};
  // With one sample, t = i / (count - 1) would be 0 / 0.
  SampleCubicCurve(curve, 1, one);
  EXPECT_EQ(one[0], 0.0f);
  EXPECT_EQ(one[2], 1.0f);  // P0, not NaN
  float untouched[3] = {7, 7, 7};
  SampleCubicCurve(curve, 0, untouched);
  EXPECT_EQ(untouched[0], 7.0f);
}

// A perspective projection in the engine's layout and a view that turns and moves the world.
void TestMatrices(float* view, float* projection) {
  const float n = 1.0f, f = 100.0f, t = 1.0f;
  // Element 11 is -1, so clip w is minus the eye-space z: positive ahead of the eye and 0 on its
  // plane. The 1.5 matches the 480 by 320 viewport.
  float p[16] = {t / 1.5f, 0, 0, 0, 0, t, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
  std::copy(p, p + 16, projection);
  Quaternion q(0.0f, 0.38268343f, 0.0f, 0.9238795f);  // 45 degrees about y
  MatrixSetIdentity(view);
  MatrixSetRotation(view, q);
  view[12] = 1.0f;
  view[13] = -2.0f;
  view[14] = -20.0f;
}

TEST(Projection, ProjectAndUnprojectRoundTrip) {
  float view[16], projection[16];
  TestMatrices(view, projection);
  // The non-zero origin makes the round trip fail if only one direction accounts for it.
  const int32_t viewport[4] = {10, 20, 480, 320};
  for (Vector3 p : {Vector3(0, 0, 0), Vector3(3, -1, 2), Vector3(-4, 2, -5)}) {
    float wx = 0, wy = 0, wz = 0;
    float w = ProjectPoint(p.x, p.y, p.z, view, projection, viewport, wx, wy, wz);
    ASSERT_GT(w, 0.0f);
    Vector3 back;
    EXPECT_EQ(UnprojectPoint(wx, wy, wz, view, projection, viewport, back.x, back.y, back.z), 1);
    EXPECT_NEAR(back.x, p.x, 1e-3);
    EXPECT_NEAR(back.y, p.y, 1e-3);
    EXPECT_NEAR(back.z, p.z, 1e-3);
  }
  // A point on the eye plane has clip w 0: -1 and nothing written.
  float identity[16];
  MatrixSetIdentity(identity);
  float wx = 5, wy = 6, wz = 7;
  EXPECT_EQ(ProjectPoint(0, 0, 0, identity, projection, viewport, wx, wy, wz), -1.0f);
  EXPECT_EQ(wx, 5.0f);
  EXPECT_EQ(wz, 7.0f);
}

TEST(Projection, WorldToScreenFlipsYAndTellsFrontFromBack) {
  Camera camera;
  camera.Update();
  float inverseView[16];
  ASSERT_EQ(InvertMatrix4(camera.GetViewMatrix().Data(), inverseView), 1);
  Vector3 ahead = MatrixTransformPoint(inverseView, Vector3(0, 0, -10));
  Vector3 above = MatrixTransformPoint(inverseView, Vector3(0, 2, -10));
  Vector3 behind = MatrixTransformPoint(inverseView, Vector3(0, 0, 10));
  Vector3 onEyePlane = MatrixTransformPoint(inverseView, Vector3(1, 1, 0));

  // WorldToScreen overwrites its point, x and y with pixels while z keeps the world value, so each
  // case works on a copy.
  Vector3 p = ahead;
  EXPECT_TRUE(WorldToScreen(camera, 480, 320, p));
  EXPECT_NEAR(p.x, 240.0f, 1e-3);
  EXPECT_NEAR(p.y, 160.0f, 1e-3);
  EXPECT_EQ(p.z, ahead.z);
  Vector3 up = above;
  EXPECT_TRUE(WorldToScreen(camera, 480, 320, up));
  EXPECT_LT(up.y, 160.0f);  // screen y grows downward
  Vector3 back = behind;
  EXPECT_FALSE(WorldToScreen(camera, 480, 320, back));
  Vector3 flat = onEyePlane;
  EXPECT_FALSE(WorldToScreen(camera, 480, 320, flat));
  EXPECT_EQ(flat, onEyePlane);
}

TEST(Rotations, FromADirection) {
  Quaternion q;
  float yaw = 0, pitch = 1;
  // Pitch starts at 1 so that the expected 0 proves it was written. Both angle pointers are
  // optional, as the call with nulls shows.
  DirectionToRotation(q, &yaw, &pitch, Vector3(0, 1, 0), Vector3(0, 0, 1));
  EXPECT_FLOAT_EQ(yaw, kPi);
  EXPECT_FLOAT_EQ(pitch, 0.0f);
  DirectionToRotation(q, nullptr, nullptr, Vector3(1, 0, 0), Vector3(0, 0, 1));

  float basis[16];
  // The direction has length 2 but the basis comes out in unit length: side is (0, 0, 1) x (0, 1,
  // 0) = (-1, 0, 0).
  BasisFromDirection(basis, Vector3(0, 2, 0), Vector3(0, 0, 1));
  // side = up x d, the negated unit direction, then d x side.
  EXPECT_FLOAT_EQ(basis[0], -1.0f);
  EXPECT_FLOAT_EQ(basis[5], -1.0f);
  EXPECT_FLOAT_EQ(basis[10], 1.0f);
  EXPECT_EQ(basis[15], 1.0f);
  // The rotation is the conjugate of the basis' quaternion: it turns the basis' first row back.
  RotationFromDirection(q, Vector3(0, 2, 0), Vector3(0, 0, 1));
  Quaternion fromBasis;
  Quaternion::FromMatrix(fromBasis, basis);
  EXPECT_EQ(q, fromBasis.Conjugate());

  Quaternion rel;
  Quaternion a(0.1f, 0.2f, 0.3f, 0.9f);
  QuaternionRelative(rel, a, a);
  // The input is not a unit quaternion, so w is its squared length, 0.01 + 0.04 + 0.09 + 0.81 =
  // 0.95, and not 1.
  EXPECT_NEAR(rel.w, a.Dot(a), 1e-6);
  EXPECT_NEAR(rel.x, 0.0f, 1e-6);
}

TEST(Geometry, SegmentsAndLines) {
  Vector3 hit;
  // The plane is given as normal, then point, here z = 2. The segment climbs from z 0 to 4 and
  // meets it at 2 / 4 = 0.5.
  float t = SegmentPlaneIntersection(Vector3(0, 0, 1), Vector3(0, 0, 2), Vector3(1, 1, 0), Vector3(1, 1, 4), hit);
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_EQ(hit, Vector3(1, 1, 2));
  // The segment is a start, a direction and a length of 10. A point exactly one radius away counts
  // as near; 12 is 2 past the end and fails, while -0.5 is within 1 of the start.
  EXPECT_TRUE(SegmentNearPoint(Vector3(5, 1, 0), 1.0f, Vector3(0, 0, 0), Vector3(1, 0, 0), 10.0f));
  EXPECT_FALSE(SegmentNearPoint(Vector3(12, 0, 0), 1.0f, Vector3(0, 0, 0), Vector3(1, 0, 0), 10.0f));
  EXPECT_TRUE(SegmentNearPoint(Vector3(-0.5f, 0, 0), 1.0f, Vector3(0, 0, 0), Vector3(1, 0, 0), 10.0f));

  const float p1[2] = {0, 0}, p2[2] = {4, 4}, p3[2] = {0, 4}, p4[2] = {4, 0};
  float out[2] = {-9, -9};
  EXPECT_EQ(LineIntersection2D(p1, p2, p3, p4, out), 1);
  EXPECT_FLOAT_EQ(out[0], 2.0f);
  EXPECT_FLOAT_EQ(out[1], 2.0f);
  // This line is y = x + 1, parallel to y = x, so there is no crossing and the output keeps its
  // -9.
  const float q3[2] = {0, 1}, q4[2] = {4, 5};
  float none[2] = {-9, -9};
  EXPECT_EQ(LineIntersection2D(p1, p2, q3, q4, none), -1);
  EXPECT_EQ(none[0], -9.0f);
}

TEST(DeviceClass, SupportAndLodOffsets) {
  EXPECT_TRUE(IsSupportedOnDevice(2, 4));
  EXPECT_FALSE(IsSupportedOnDevice(2, 2));
  EXPECT_TRUE(IsSupportedOnDevice(1, 2));
  EXPECT_FALSE(IsSupportedOnDevice(1, 1));
  EXPECT_TRUE(IsSupportedOnDevice(0, 1));
  const int32_t classes[3] = {1, 2, 4};
  // Rows are the kind, columns the device classes 1, 2 and 4.
  const int32_t want[5][3] = {{2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {2, 2, 0}, {0, 0, 0}};
  for (int kind = 0; kind < 5; ++kind) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(GetDeviceLodOffset(kind, classes[c]), want[kind][c]) << kind << " " << classes[c];
  }
  // The one-argument forms ask this device's class.
  const int32_t saved = g_deviceClass;
  g_deviceClass = 2;
  EXPECT_FALSE(IsSupportedOnDevice(2));
  EXPECT_EQ(GetDeviceLodOffset(1), 1);
  g_deviceClass = saved;
}

TEST(SlotAllocator, RotatesThroughFreeSlots) {
  SlotBitset slots;
  EXPECT_EQ(slots.NextFree(), -1);
  // The size is rounded up to whole 32-bit words, so 33 slots become 64 bits in 2 words.
  slots.Init(33);
  EXPECT_EQ(slots.bitCount, 64);
  EXPECT_EQ(slots.wordCount, 2);
  slots.words[0] = 0x7;
  // NextFree moves the cursor past its pick but does not mark it used: the second call gives 4
  // although bit 3 is still clear. Marking is left to the caller.
  EXPECT_EQ(slots.NextFree(), 3);
  EXPECT_EQ(slots.NextFree(), 4);
  // Bit 63 is the last one, so after handing it out the cursor returns to 0.
  slots.cursor = 63;
  EXPECT_EQ(slots.NextFree(), 63);
  EXPECT_EQ(slots.cursor, 0);
  EXPECT_EQ(slots.NextFree(), 3);  // wrapped past the used 0-2
  slots.words[0] = slots.words[1] = 0xFFFFFFFFu;
  EXPECT_EQ(slots.NextFree(), -1);
  slots.Init(0);
  EXPECT_EQ(slots.NextFree(), -1);
}

}  // namespace
