// Animation entries read by the engine: the two stored rotation forms, compact times, the null
// bands of constant tracks, key search and sampling around keys, slerp along the shorter arc,
// bounds, and entries whose counts or names do not fit (refused, nothing half-read kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AnimFixtures.h"
#include "core/Platform.h"
#include "scene/Animation.h"
#include "tools/bake/writers/AnimWriter.h"

namespace anim_test {
namespace {

void Quiet(const char*, bool) {}

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPrintSink(Quiet); }
  void TearDown() override { SetPrintSink(nullptr); }
};

TEST_F(AnimationTest, DecodesTheSixByteForm) {
  struct Case {
    int16_t a, b, c;
    Quaternion expected;
    float tolerance;
  };
  const Case cases[] = {
      // w's sign sits in bit 0 of a; the approximate root of exactly 1 is exactly 1.
      {1, 0, 0, {0, 0, 0, 1}, 0.0f},
      {0, 0, 0, {0, 0, 0, -1}, 0.0f},
      // 45 degrees about x: x from a >> 1 over 16383, w from the bit-level root, renormalised.
      {static_cast<int16_t>((11585 << 1) | 1), 0, 0, {0.70711f, 0, 0, 0.70711f}, 0.03f},
      {static_cast<int16_t>(11585 << 1), 0, 0, {0.70711f, 0, 0, -0.70711f}, 0.03f},
      {1, 16384, 0, {0, 0.5f, 0, 0.86603f}, 0.02f},
      {static_cast<int16_t>(-8192 * 2 + 1), 0, 16384, {-0.5f, 0, 0.5f, 0.70711f}, 0.03f},
  };
  for (const Case& c : cases) {
    const int16_t raw[3] = {c.a, c.b, c.c};
    const Quaternion q = Animation::DecodeRotation6(raw);
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " b=" << c.b << " c=" << c.c);
    if (c.tolerance == 0.0f) {
      EXPECT_EQ(q, c.expected);
    } else {
      EXPECT_NEAR(q.x, c.expected.x, c.tolerance);
      EXPECT_NEAR(q.y, c.expected.y, c.tolerance);
      EXPECT_NEAR(q.z, c.expected.z, c.tolerance);
      EXPECT_NEAR(q.w, c.expected.w, c.tolerance);
      // The one-step reciprocal root brings the length close to 1.
      EXPECT_NEAR(q.Dot(q), 1.0f, 0.01f);
    }
  }
}

TEST_F(AnimationTest, DecodesTheEightByteFormWithoutNormalising) {
  const int16_t identity[4] = {0, 0, 0, 32767};
  EXPECT_FLOAT_EQ(Animation::DecodeRotation8(identity).w, 1.0f);
  EXPECT_EQ(Animation::DecodeRotation8(identity).x, 0.0f);
  const int16_t half[4] = {16384, 0, 0, 16384};  // length 0.707: kept as stored
  const Quaternion q = Animation::DecodeRotation8(half);
  EXPECT_NEAR(q.x, 0.5f, 1e-4f);
  EXPECT_NEAR(q.w, 0.5f, 1e-4f);
  const int16_t negative[4] = {-32767, 0, 0, 0};
  EXPECT_FLOAT_EQ(Animation::DecodeRotation8(negative).x, -1.0f);
}

TEST_F(AnimationTest, CompactTimesAreEightMillisecondUnits) {
  bake::ByteWriter w;
  w.S16(1).Str("Bone");
  w.U8(2).S16(3).U16(0).U16(5).U16(10);  // compact position keys at 0, 40, 80 ms
  for (float f : {0.f, 0.f, 0.f, 4.f, 0.f, 0.f, 8.f, 0.f, 0.f}) w.F32(f);
  w.U8(2).S16(2).U16(0).U16(10);  // compact rotation keys: identity, then 90 degrees about z
  w.S16(1).S16(0).S16(0);
  w.S16(1).S16(0).S16(23170);
  IdentityTrack(w, 2);
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, w.AsString()), 1);
  EXPECT_EQ(anim.GetLength(), 80);
  const KeyTrack* keys = anim.PositionTrack(0).keys.get();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->TimeAt(1), 40);
  EXPECT_EQ(keys->TimeAt(2), 80);
  Vector3 p;
  ASSERT_EQ(anim.SamplePosition(0, 60, nullptr, &p), 1);
  EXPECT_FLOAT_EQ(p.x, 6.0f);
  Quaternion q;
  ASSERT_EQ(anim.SampleRotation(0, 80, nullptr, &q), 1);
  // The 6-byte form's bit-level root and one-step renormalisation land within 3 %.
  EXPECT_NEAR(q.z, 0.7071f, 0.03f);
  EXPECT_NEAR(q.w, 0.7071f, 0.03f);
}

TEST_F(AnimationTest, ConstantsInsideTheNullBandsAreStoredAsIdentity) {
  bake::ByteWriter w;
  w.S16(3).Str("a").Str("b").Str("c");
  w.U8(1).F32(0.00004f).F32(0).F32(0);   // position a: inside the band
  w.U8(1).F32(0.00006f).F32(0).F32(0);   // position b: outside
  w.U8(1).F32(0).F32(-0.00004f).F32(0);  // position c: inside
  w.U8(1).S16(0).S16(0).S16(0).S16(32767);  // rotation a: decodes to the identity
  w.U8(3).S16(1).S16(0).S16(0);             // rotation b: compact, exactly identity
  w.U8(1).S16(16384).S16(0).S16(0).S16(16384);  // rotation c: stored
  w.U8(1).F32(1.00004f).F32(1).F32(1);  // scale a: inside
  w.U8(1).F32(1).F32(0.99994f).F32(1);  // scale b: outside
  w.U8(1).F32(1).F32(1).F32(0.99996f);  // scale c: inside
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, w.AsString()), 1);
  EXPECT_EQ(anim.GetLength(), 0);
  EXPECT_EQ(anim.PositionTrack(0).constant, nullptr);
  ASSERT_NE(anim.PositionTrack(1).constant, nullptr);
  EXPECT_FLOAT_EQ(anim.ConstantPosition(1).x, 0.00006f);
  EXPECT_EQ(anim.PositionTrack(2).constant, nullptr);
  EXPECT_EQ(anim.ConstantPosition(0), Vector3(0, 0, 0));
  EXPECT_EQ(anim.RotationTrack(1).constant, nullptr);
  EXPECT_EQ(anim.ConstantRotation(1), Quaternion(0, 0, 0, 1));
  ASSERT_NE(anim.RotationTrack(2).constant, nullptr);
  EXPECT_NEAR(anim.ConstantRotation(2).x, 0.5f, 1e-4f);
  EXPECT_EQ(anim.ScaleTrack(0).constant, nullptr);
  EXPECT_EQ(anim.ConstantScale(0), Vector3(1, 1, 1));
  EXPECT_NE(anim.ScaleTrack(1).constant, nullptr);
  EXPECT_EQ(anim.ScaleTrack(2).constant, nullptr);
}

TEST_F(AnimationTest, SamplesBeforeAtBetweenAndAfterKeys) {
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, MovingJoint({100, 200, 400}, {0, 0, 0, 10, 0, 0, 10, 20, 0})), 1);
  EXPECT_EQ(anim.GetLength(), 400);
  struct Case {
    int32_t time;
    float x, y;
  };
  // Before the first key the first two keys extrapolate; after the last the last key holds.
  const Case cases[] = {{100, 0, 0}, {150, 5, 0}, {200, 10, 0}, {300, 10, 10},
                        {400, 10, 20}, {900, 10, 20}, {50, -5, 0}, {0, -10, 0}};
  for (const Case& c : cases) {
    Vector3 p;
    ASSERT_EQ(anim.SamplePosition(0, c.time, nullptr, &p), 1);
    EXPECT_FLOAT_EQ(p.x, c.x) << "t=" << c.time;
    EXPECT_FLOAT_EQ(p.y, c.y) << "t=" << c.time;
  }
}

TEST_F(AnimationTest, KeySearchFindsTheLastKeyAtOrBeforeTheTimeWhateverTheCacheHolds) {
  KeyTrack track;
  track.times32 = {0, 40, 80, 120, 160, 200};
  track.count = 6;
  struct Case {
    int32_t time;
    int16_t cache;
    int expected;
  };
  const Case cases[] = {
      {-5, -1, 0}, {0, -1, 0}, {39, -1, 0}, {40, -1, 1}, {119, -1, 2}, {120, -1, 3}, {500, -1, 5},
      {130, 1, 3},  // a cache behind the time walks forward
      {50, 4, 1},   // a cache past the time is ignored
      {50, 99, 1},  // a cache outside the keys is ignored
      {160, 4, 4},
  };
  for (const Case& c : cases) {
    int16_t cache = c.cache;
    EXPECT_EQ(Animation::FindKey(track, c.time, &cache), c.expected) << "t=" << c.time << " cache=" << c.cache;
    EXPECT_EQ(cache, c.expected);
  }
}

// Three joints in every track form: full position keys with a repeated time, compact rotation
// keys, stored constants, a keyed track without keys and full rotation keys. positionShift
// moves every position value, for an entry of the same shape with other values.
std::string MixedTracks(float positionShift) {
  bake::ByteWriter w;
  w.S16(3).Str("a").Str("b").Str("c");
  w.U8(0).S16(5);
  for (uint32_t t : {0u, 40u, 90u, 90u, 200u}) w.U32(t);
  for (float f : {0.f, 1.f, 2.f, 4.f, -1.f, 0.5f, 7.f, 7.f, 7.f, -3.f, 2.f, 0.25f, 1.f, 1.f, 1.f}) w.F32(f + positionShift);
  w.U8(1).F32(0.5f + positionShift).F32(-2.f).F32(3.f);
  w.U8(0).S16(0);
  w.U8(2).S16(3).U16(0).U16(5).U16(10);
  w.S16(1).S16(0).S16(0);
  w.S16(1).S16(0).S16(23170);
  w.S16(2).S16(-12000).S16(9000);
  w.U8(1).S16(16384).S16(0).S16(0).S16(16384);
  w.U8(0).S16(2).U32(10).U32(130);
  w.S16(0).S16(0).S16(0).S16(32767);
  w.S16(0).S16(23170).S16(0).S16(23170);
  for (int j = 0; j < 3; ++j) IdentityTrack(w, 2);
  return w.AsString();
}

// Joint j's position and rotation at time as one model samples them, from a fresh search.
void DirectJoint(Animation& anim, int j, int32_t time, float out[Animation::kPoseStride]) {
  Vector3 p = anim.ConstantPosition(j);
  if (!anim.PositionTrack(j).IsConstant()) anim.SamplePosition(j, time, nullptr, &p);
  Quaternion q = anim.ConstantRotation(j);
  if (!anim.RotationTrack(j).IsConstant()) anim.SampleRotation(j, time, nullptr, &q);
  const float values[Animation::kPoseStride] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
  std::memcpy(out, values, sizeof(values));
}

// The first joint and time where the shared pose differs from direct sampling, or empty.
std::string PoseDifference(Animation& anim, const std::vector<int32_t>& times) {
  for (int32_t t : times) {
    const float* pose = anim.SampledPose(t);
    if (!pose) return "no pose at t=" + std::to_string(t);
    for (int j = 0; j < anim.GetJointCount(); ++j) {
      float direct[Animation::kPoseStride];
      DirectJoint(anim, j, t, direct);
      if (std::memcmp(direct, pose + j * Animation::kPoseStride, sizeof(direct)) != 0) {
        return "joint " + std::to_string(j) + " at t=" + std::to_string(t);
      }
    }
  }
  return "";
}

TEST_F(AnimationTest, ASharedPoseIsWhatEachJointSamplesBitForBit) {
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, MixedTracks(0.0f)), 1);
  // Before, on, between, at the repeated time and after the keys; then again in another order,
  // from what was kept.
  std::vector<int32_t> times = {-30, 0, 1, 39, 40, 41, 80, 89, 90, 91, 130, 150, 199, 200, 250, 5000};
  EXPECT_EQ(PoseDifference(anim, times), "");
  std::reverse(times.begin(), times.end());
  EXPECT_EQ(PoseDifference(anim, times), "");
  // More times than are kept at once.
  std::vector<int32_t> every;
  for (int32_t t = -100; t < 1500; t += 1) every.push_back(t);
  EXPECT_EQ(PoseDifference(anim, every), "");
  EXPECT_EQ(PoseDifference(anim, times), "");
}

// A crowd asks for a few times over and over in no order, now and then a fresh one, and the
// keys change under the same times half way: every answer is its own time's pose.
TEST_F(AnimationTest, ACrowdAskingTimesInAnyOrderGetsEachTimesOwnPose) {
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, MixedTracks(0.0f)), 1);
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> anyTime(-50, 3000);
  std::vector<int32_t> pool;
  for (int i = 0; i < 48; ++i) pool.push_back(anyTime(random));
  std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
  for (int round = 0; round < 4000; ++round) {
    if (round == 2000) ASSERT_EQ(LoadBytes(anim, MixedTracks(3.0f)), 1);
    const int32_t t = round % 5 == 0 ? anyTime(random) : pool[pick(random)];
    ASSERT_EQ(PoseDifference(anim, {t}), "") << "round " << round;
  }
}

TEST_F(AnimationTest, ASharedPoseFollowsReloadedKeysAndIsRefusedWhenItCouldDiffer) {
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, MixedTracks(0.0f)), 1);
  const float* before = anim.SampledPose(60);
  ASSERT_NE(before, nullptr);
  const float x = before[0];
  // Other values under the same times: nothing kept from the first entry may show.
  ASSERT_EQ(LoadBytes(anim, MixedTracks(10.0f)), 1);
  EXPECT_EQ(PoseDifference(anim, {60, 0, 200}), "");
  EXPECT_NE(anim.SampledPose(60)[0], x);
  anim.ReleaseKeys();
  EXPECT_EQ(anim.SampledPose(60), nullptr) << "without keys each model samples (and finds none)";

  // Key times that go backwards: where a search starts decides the key, so models sample alone.
  Animation backwards;
  ASSERT_EQ(LoadBytes(backwards, MovingJoint({0, 100, 50}, {0, 0, 0, 1, 0, 0, 2, 0, 0})), 1);
  EXPECT_EQ(backwards.SampledPose(70), nullptr);
}

TEST_F(AnimationTest, SlerpTakesTheShorterArcToTheNegatedQuaternion) {
  const Quaternion q1(0.0f, 0.0f, 0.38268343f, 0.9238795f);
  const Quaternion q2(-q1.x, -q1.y, -q1.z, -q1.w);
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    Quaternion out;
    Quaternion::Slerp(out, q1, q2, t);
    EXPECT_FLOAT_EQ(out.z, q2.z) << t;
    EXPECT_FLOAT_EQ(out.w, q2.w) << t;
  }
  // Half-way between the identity and 90 degrees about z is 45 degrees.
  Quaternion half;
  Quaternion::Slerp(half, Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0.70710678f, 0.70710678f), 0.5f);
  EXPECT_NEAR(half.z, 0.38268343f, 1e-5f);
  EXPECT_NEAR(half.w, 0.9238795f, 1e-5f);
}

TEST_F(AnimationTest, RotationKeysSampleThroughSlerp) {
  bake::AnimRecord record;
  bake::AnimJointRecord joint;
  joint.name = "Spin";
  joint.rotation.constant = false;
  joint.rotation.times = {0, 1000};
  float a[4], b[4];
  bake::AxisAngleQuaternion(0, 0, 1, 0, a);
  bake::AxisAngleQuaternion(0, 0, 1, 90, b);
  joint.rotation.values = {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
  record.joints.push_back(joint);
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, bake::BuildAnimation(record)), 1);
  Quaternion q;
  int16_t cache = -1;
  ASSERT_EQ(anim.SampleRotation(0, 500, &cache, &q), 1);
  EXPECT_NEAR(q.z, 0.38268f, 1e-4f);
  EXPECT_NEAR(q.w, 0.92388f, 1e-4f);
  EXPECT_EQ(cache, 0);
  ASSERT_EQ(anim.SampleRotation(0, 1000, &cache, &q), 1);
  EXPECT_NEAR(q.z, 0.70711f, 1e-4f);
  EXPECT_EQ(cache, 1);
}

TEST_F(AnimationTest, BoundsHoldTheOriginAndEveryKeyRelativeToTheFirst) {
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, MovingJoint({0, 100}, {1, 1, 1, 3, 1, 0})), 1);
  Vector3 lo, hi;
  anim.GetBounds(&lo, &hi);
  EXPECT_EQ(lo, Vector3(0, 0, -1));
  EXPECT_EQ(hi, Vector3(2, 0, 0));
  Animation empty;
  bake::ByteWriter w;
  w.S16(0);
  ASSERT_EQ(LoadBytes(empty, w.AsString()), 1);
  empty.GetBounds(&lo, &hi);
  EXPECT_EQ(lo, Vector3(-1, -1, -1));
  EXPECT_EQ(hi, Vector3(1, 1, 1));
}

TEST_F(AnimationTest, KeyCountsOfHalfTheRangeOrMoreMeanNoKeys) {
  bake::ByteWriter w;
  w.S16(1).Str("Bone");
  w.U8(0).U16(0x8000);  // reads as negative: no times, no values follow
  IdentityTrack(w, 1);
  IdentityTrack(w, 2);
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, w.AsString()), 1);
  Vector3 p(7, 7, 7);
  EXPECT_EQ(anim.SamplePosition(0, 10, nullptr, &p), 0);
  EXPECT_EQ(p, Vector3(7, 7, 7)) << "nothing written";
}

TEST_F(AnimationTest, RefusesEntriesThatDoNotFitTheirCountsOrNames) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  bake::ByteWriter manyJoints;
  manyJoints.S16(1000).Str("a");
  bake::ByteWriter longName;
  longName.S16(1).Str(std::string(1024, 'n'));
  IdentityTrack(longName, 0);
  IdentityTrack(longName, 1);
  IdentityTrack(longName, 2);
  bake::ByteWriter shortName;
  shortName.S16(1).U16(40).Bytes("abc");
  bake::ByteWriter lyingKeys;
  lyingKeys.S16(1).Str("Bone").U8(0).S16(30000).U32(0).F32(1).F32(2).F32(3);
  std::string cut = MovingJoint({0, 100}, {1, 1, 1, 3, 1, 0});
  cut.resize(cut.size() - 3);
  const Case cases[] = {{"joint count", manyJoints.AsString()},
                        {"name over 1023 bytes", longName.AsString()},
                        {"name past the end", shortName.AsString()},
                        {"key count", lyingKeys.AsString()},
                        {"cut short", cut},
                        {"empty", std::string()}};
  for (const Case& c : cases) {
    Animation anim;
    EXPECT_EQ(LoadBytes(anim, c.bytes), 0) << c.what;
    EXPECT_EQ(anim.GetJointCount(), 0) << c.what;
    EXPECT_EQ(anim.GetLength(), 0) << c.what;
  }
  // A name of exactly 1023 bytes is fine.
  bake::ByteWriter longest;
  longest.S16(1).Str(std::string(1023, 'n'));
  IdentityTrack(longest, 0);
  IdentityTrack(longest, 1);
  IdentityTrack(longest, 2);
  Animation anim;
  EXPECT_EQ(LoadBytes(anim, longest.AsString()), 1);
  EXPECT_EQ(anim.GetJointName(0).length(), 1023u);
}

TEST_F(AnimationTest, TextSourcesBuildWhatTheReaderSees) {
  const char* source =
      "# two joints\n"
      "joint Root\n"
      "  position const 1 2 3\n"
      "joint Arm\n"
      "  rotation keys compact\n"
      "    key 0 axis 0 0 1 0\n"
      "    key 800 axis 0 0 1 90\n"
      "  scale keys\n"
      "    key 0 1 1 1\n"
      "    key 1000 2 2 2\n";
  bake::AnimRecord record;
  std::string error;
  ASSERT_TRUE(bake::ParseAnimSource(source, &record, &error)) << error;
  Animation anim;
  ASSERT_EQ(LoadBytes(anim, bake::BuildAnimation(record)), 1);
  EXPECT_EQ(anim.GetJointCount(), 2);
  EXPECT_STREQ(anim.GetJointName(1).c_str(), "Arm");
  EXPECT_EQ(anim.GetLength(), 1000);
  EXPECT_EQ(anim.ConstantPosition(0), Vector3(1, 2, 3));
  EXPECT_TRUE(anim.RotationTrack(1).IsCompact());
  Quaternion q;
  ASSERT_EQ(anim.SampleRotation(1, 800, nullptr, &q), 1);
  EXPECT_NEAR(q.z, 0.70711f, 0.03f);
  EXPECT_NEAR(q.w, 0.70711f, 0.03f);
  Vector3 s;
  ASSERT_EQ(anim.SampleScale(1, 500, nullptr, &s), 1);
  EXPECT_FLOAT_EQ(s.x, 1.5f);

  EXPECT_FALSE(bake::ParseAnimSource("joint A\n  rotation keys compact\n    key 5 axis 0 0 1 0\n", &record, &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_FALSE(bake::ParseAnimSource("position const 0 0 0\n", &record, &error));
}

}  // namespace
}  // namespace anim_test
