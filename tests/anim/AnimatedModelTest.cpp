// Animated models on a small node tree (Root > Upper > Lower > Hand_Dummy1): binding by name,
// playback through Advance (looping, clamping, ranges, negative speed), SetTime, the half-way
// cross-fade, frustum-suspended fades, skipped re-applies and dummy-only posing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AnimFixtures.h"
#include "core/Platform.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/JointBlend.h"
#include "scene/SceneNode.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/NodeWriter.h"

namespace anim_test {
namespace {

void Quiet(const char*, bool) {}

// Lets the tests play the scene's part: the cull result is the scene's to write.
class TestModel : public AnimatedModel {
 public:
  // The tests have no camera or scene, so this is how they put the model in or out of view between
  // two Advance calls.
  void SetCull(int32_t result) { m_cullResult = result; }
};

// A parent index points at an earlier entry of the list. With nothing animated, Lower stands 2
// above Upper and the hand 2 above Lower, so the hand rests at height 4.
std::string ArmModelBytes() {
  std::vector<bake::NodeRecord> nodes(4);
  nodes[0].name = "Root";
  nodes[1].name = "Upper";
  nodes[1].parentIndex = 0;
  nodes[2].name = "Lower";
  nodes[2].parentIndex = 1;
  nodes[2].position[1] = 2;
  nodes[3].name = "Hand_Dummy1";
  nodes[3].parentIndex = 2;
  nodes[3].dummy = true;
  nodes[3].position[1] = 2;
  bake::ByteWriter w;
  w.U32(100).Bytes(bake::BuildNodeList(nodes)).U16(0);
  return w.AsString();
}

// Upper turns about z from `from` to `to` degrees over `length` ms; Lower slides along x from 0
// to `slide`; Hand_Dummy1 is constant; "Missing" names no node.
std::string SwingBytes(float from, float to, uint32_t length, float slide) {
  bake::AnimRecord r;
  r.joints.resize(4);
  // "Missing" takes joint 0 while the model's node 0 is Root. Binding by position instead of by
  // name would therefore give this joint a node, which the binding test rules out.
  r.joints[0].name = "Missing";
  r.joints[1].name = "Upper";
  r.joints[1].rotation.constant = false;
  r.joints[1].rotation.times = {0, length};
  float a[4], b[4];
  bake::AxisAngleQuaternion(0, 0, 1, from, a);
  bake::AxisAngleQuaternion(0, 0, 1, to, b);
  r.joints[1].rotation.values = {a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]};
  r.joints[2].name = "Lower";
  r.joints[2].position.constant = false;
  r.joints[2].position.times = {0, length};
  // Track values replace a node's position and are not added to it, so y repeats the 2 that Lower
  // has in the model.
  r.joints[2].position.values = {0, 2, 0, slide, 2, 0};
  r.joints[3].name = "Hand_Dummy1";
  r.joints[3].position.value = {0, 2, 0};
  return bake::BuildAnimation(r);
}

// Holds for turns about z alone, where z = sin(a/2) and w = cos(a/2): z = w = 0.7071 gives 2 * 45
// = 90 degrees. The negated quaternion is the same turn but would read as -270.
float AngleZ(const Quaternion& q) { return 2.0f * std::atan2(q.z, q.w) * 57.29578f; }

class AnimatedModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPrintSink(Quiet);
    MemoryStream stream;
    std::string bytes = ArmModelBytes();
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
    ASSERT_EQ(m_model.Load(stream, InternedString("arm")), 0);
    ASSERT_EQ(LoadBytes(m_swing, SwingBytes(0, 90, 1000, 4), "swing"), 1);
    // "back" has the same joints but turns Upper from 90 down to 0 degrees and keeps Lower at x =
    // 0, so a mix of the two clips can be told from either one.
    ASSERT_EQ(LoadBytes(m_back, SwingBytes(90, 0, 1000, 0), "back"), 1);
    // These pointers are borrowed from m_model and are good only while it lives. Clones have nodes
    // of their own.
    m_upper = m_model.FindNode("Upper");
    m_lower = m_model.FindNode("Lower");
    m_hand = m_model.FindNode("Hand_Dummy1");
  }
  // gtest runs this even after a failed assertion in SetUp, so the quiet sink does not leak into
  // later tests.
  void TearDown() override { SetPrintSink(nullptr); }

  TestModel m_model;
  Animation m_swing;
  Animation m_back;
  SceneNode* m_upper = nullptr;
  SceneNode* m_lower = nullptr;
  SceneNode* m_hand = nullptr;
};

TEST_F(AnimatedModelTest, BindsJointsByNameAndRefusesAnimationsWithoutAny) {
  // Three of the four joints find a node; joint 0 stays unbound with a null node and does not make
  // the bind fail.
  EXPECT_EQ(m_model.BindAnimation(&m_swing), 3);
  EXPECT_EQ(m_model.GetJointNode(0), nullptr);
  EXPECT_EQ(m_model.GetJointNode(1), m_upper);
  bake::AnimRecord stranger;
  stranger.joints.resize(1);
  stranger.joints[0].name = "Tail";
  Animation other;
  ASSERT_EQ(LoadBytes(other, bake::BuildAnimation(stranger)), 1);
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  // A time other than 0 makes a restart visible: the refused call must leave both the animation
  // and its position alone.
  m_model.m_time = 300;
  EXPECT_EQ(m_model.SetAnimation(&other, 0, false), 0);
  EXPECT_EQ(m_model.GetAnimation(), &m_swing) << "the previous animation stays";
  EXPECT_EQ(m_model.m_time, 300);
}

TEST_F(AnimatedModelTest, AdvanceLoopsClampsWrapsIntoTheLoopRangeAndPlaysBackwards) {
  struct Case {
    const char* what;
    bool looping;
    float speed;
    int32_t rangeStart, rangeEnd, loopStart, loopEnd, time, dt;
    int32_t expectTime, expectRangeEnd;
    uint16_t expectLoops;
    bool expectFinished;
  };
  // Row one: 960 + 80 = 1040 passes the end at 1000 and lands on 40. Row four: 980 + 40 = 1020,
  // less the range's length of 500, gives 520, and the range end then takes the loop end, 1200. In
  // backward play the range end is the lower stop: 300 - 250 = 50 is held at 100. Half of 41 ms is
  // 20.5, cut to 20. At speed 0 the time already equals the end, yet nothing finishes.
  const Case cases[] = {
      {"loops past the end", true, 1.0f, 0, 1000, 0, 1000, 960, 80, 40, 1000, 1, true},
      {"clamps at the end", false, 1.0f, 0, 1000, 0, 1000, 960, 80, 1000, 1000, 0, true},
      {"inside the range", true, 1.0f, 0, 1000, 0, 1000, 100, 80, 180, 1000, 0, false},
      {"wraps into the loop range", true, 1.0f, 500, 1000, 0, 1200, 980, 40, 520, 1200, 1, true},
      {"backwards to the stop", false, -1.0f, 0, 100, 0, 1000, 300, 250, 100, 100, 0, true},
      {"backwards short of it", false, -1.0f, 0, 100, 0, 1000, 300, 150, 150, 100, 0, false},
      {"half speed truncates", false, 0.5f, 0, 1000, 0, 1000, 0, 41, 20, 1000, 0, false},
      {"speed 0 never ends", false, 0.0f, 0, 0, 0, 0, 0, 40, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This comes before the assignments because SetAnimation resets the range end. The other
    // playback fields are written by hand too, since an animation already set and unfinished keeps
    // its old time and loop count.
    ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
    m_model.m_looping = c.looping ? 1 : 0;
    m_model.m_speed = c.speed;
    m_model.m_rangeStart = c.rangeStart;
    m_model.m_rangeEnd = c.rangeEnd;
    m_model.m_loopStart = c.loopStart;
    m_model.m_loopEnd = c.loopEnd;
    m_model.m_time = c.time;
    m_model.m_finished = 0;
    m_model.m_loopCount = 0;
    m_model.m_restarted = 0;
    m_model.Advance(c.dt);
    EXPECT_EQ(m_model.m_time, c.expectTime);
    // A wrap is reported as a restart; clamping at the end is not.
    EXPECT_EQ(m_model.m_restarted != 0, c.expectLoops > 0);
    EXPECT_EQ(m_model.m_rangeEnd, c.expectRangeEnd);
    EXPECT_EQ(m_model.m_loopCount, c.expectLoops);
    EXPECT_EQ(m_model.m_finished != 0, c.expectFinished);
    // The previous time is the one before the step, even when the step wrapped or was clamped.
    EXPECT_EQ(m_model.m_previousTime, c.time);
  }
}

TEST_F(AnimatedModelTest, SettingTheSameUnfinishedAnimationOnlyResetsTheRange) {
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  EXPECT_EQ(m_model.m_rangeEnd, 1000);
  m_model.m_time = 400;
  m_model.m_rangeEnd = 700;
  m_model.m_loopCount = 3;
  // The first SetAnimation raised this flag; clearing it shows whether the second call restarts
  // anything.
  m_model.m_restarted = 0;
  EXPECT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  EXPECT_EQ(m_model.m_restarted, 0);
  EXPECT_EQ(m_model.m_time, 400);
  EXPECT_EQ(m_model.m_loopCount, 3);
  EXPECT_EQ(m_model.m_rangeEnd, 1000);
  // A finished one starts again.
  m_model.m_finished = 1;
  EXPECT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  EXPECT_EQ(m_model.m_time, 0);
  EXPECT_EQ(m_model.m_loopCount, 0);
  EXPECT_EQ(m_model.m_finished, 0);
  EXPECT_EQ(m_model.m_restarted, 1);
}

TEST_F(AnimatedModelTest, SetTimeClampsToTheRangeEndAndIgnoresNegativeTimes) {
  // In immediate mode SetTime and Advance write the nodes themselves. In the deferred mode the
  // nodes wait for ApplyAnimation or PrepareRender.
  m_model.m_updateMode = AnimatedModel::kUpdateImmediate;
  m_model.SetTime(200);
  EXPECT_EQ(m_model.m_time, 0) << "no animation: nothing happens";
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  m_model.SetTime(500);
  EXPECT_EQ(m_model.m_time, 500);
  // 500 of 1000 ms is half of each track: 45 of 90 degrees, and x = 2 of 4.
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 45.0f, 0.05f);
  EXPECT_NEAR(m_lower->GetPosition().x, 2.0f, 1e-5f);
  m_model.SetTime(-5);
  EXPECT_EQ(m_model.m_time, 500);
  m_model.SetTime(5000);
  EXPECT_EQ(m_model.m_time, 1000);
  // The time before this call is still 500, so the refused -5 never became the current time.
  EXPECT_EQ(m_model.m_previousTime, 500);
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 90.0f, 0.05f);
  // The world transforms follow at once in immediate mode.
  // Lower slid to (4, 2, 0), the hand 2 above it; a quarter turn of Upper takes (4, 4) to (4, -4)
  // (points are row vectors times the matrix).
  EXPECT_NEAR(m_hand->GetWorldPosition().x, 4.0f, 1e-3f);
  EXPECT_NEAR(m_hand->GetWorldPosition().y, -4.0f, 1e-3f);
}

TEST_F(AnimatedModelTest, CrossFadeHalfWayBlendsRotationsAndPositionsHalfWay) {
  m_model.m_updateMode = AnimatedModel::kUpdateImmediate;
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  // The pose must be on the nodes before the next SetAnimation, because the fade starts from what
  // the nodes hold at that moment.
  m_model.SetTime(1000);  // Upper at 90 degrees, Lower at x = 4
  ASSERT_EQ(m_model.SetAnimation(&m_back, 200, true), 1);
  EXPECT_EQ(m_model.m_fadeDuration, 200);
  const JointBlend* upperBlend = m_upper->GetBlend();
  ASSERT_NE(upperBlend, nullptr);
  EXPECT_NEAR(AngleZ(upperBlend->rotation), 90.0f, 0.05f);
  ASSERT_NE(m_lower->GetBlend()->position, nullptr);
  EXPECT_FLOAT_EQ(m_lower->GetBlend()->position->x, 4.0f);
  EXPECT_EQ(m_hand->GetBlend()->position, nullptr) << "dummies do not blend their position";

  m_model.Advance(100);  // fade counter 100 of 200; "back" samples 81 degrees and x = 0 at 100 ms
  EXPECT_EQ(m_model.m_fadeCounter, 100);
  Quaternion expected;
  Quaternion sampled;
  ASSERT_EQ(m_back.SampleRotation(1, 100, nullptr, &sampled), 1);
  // The weight is counter over duration, 100 / 200 = 0.5, and the start stays the captured pose,
  // not the last blended one. From 90 to 81 degrees this gives 85.5; Lower goes half-way from 4 to
  // 0.
  Quaternion::Slerp(expected, upperBlend->rotation, sampled, 0.5f);
  EXPECT_FLOAT_EQ(m_upper->GetRotation().z, expected.z);
  EXPECT_FLOAT_EQ(m_upper->GetRotation().w, expected.w);
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 85.5f, 0.1f);
  EXPECT_FLOAT_EQ(m_lower->GetPosition().x, 2.0f);

  // This switches off position blending alone, so Lower jumps to the new clip's x = 0 while
  // rotations go on fading.
  m_model.m_blendPositions = 0;
  m_model.Advance(20);
  EXPECT_FLOAT_EQ(m_lower->GetPosition().x, 0.0f) << "positions not blended";
  m_model.Advance(500);
  EXPECT_EQ(m_model.m_fadeCounter, 200) << "capped at the duration";
  // The three steps add up to 620 ms. The fade has ended at weight 1, so this is "back" by itself:
  // 90 - 55.8 = 34.2 degrees.
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 90.0f - 0.09f * 620, 0.1f);
}

TEST_F(AnimatedModelTest, NoFadeWithoutAnAppliedPoseOrOutsideTheFrustum) {
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  // In deferred mode SetAnimation writes no node, so there is no pose to fade from and the
  // requested 200 ms are dropped.
  ASSERT_EQ(m_model.SetAnimation(&m_back, 200, true), 1);
  EXPECT_EQ(m_model.m_fadeDuration, 0) << "no pose was ever applied";

  m_model.m_updateMode = AnimatedModel::kUpdateImmediate;
  // Puts Upper at the end of "back", 0 degrees, which the fade below captures as its start.
  m_model.SetTime(1000);
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 200, true), 1);
  EXPECT_EQ(m_model.m_fadeDuration, 200);
  m_model.SetCull(kCullRejected);
  m_model.Advance(100);
  EXPECT_EQ(m_model.m_fadeCounter, 100) << "the fade still runs";
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 9.0f, 0.05f) << "but the full new pose is written";
  m_model.SetCull(kCullCrossing);
  // The time has not moved since the last apply, so true is needed to write the nodes again. The
  // captured start pose outlives the time out of view, and the weight is still 100 / 200.
  m_model.ApplyAnimation(true);
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 4.5f, 0.1f) << "back in view: half-way between 0 and 9";
}

TEST_F(AnimatedModelTest, BackwardPlayStillRunsTheFadeForward) {
  m_model.m_updateMode = AnimatedModel::kUpdateImmediate;
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  m_model.SetTime(1000);
  // With false the new clip carries on at the current 1000 ms, which is where backward play has to
  // begin. With true, as in the cross-fade test, it begins at 0.
  ASSERT_EQ(m_model.SetAnimation(&m_back, 200, false), 1);
  m_model.m_speed = -1.0f;
  // SetAnimation left the range end at 1000. As the lower stop of backward play that would hold
  // the time at 1000 instead of letting it reach 900.
  m_model.m_rangeEnd = 0;
  m_model.Advance(100);
  EXPECT_EQ(m_model.m_time, 900);
  EXPECT_EQ(m_model.m_fadeCounter, 100) << "elapsed time, not the signed step";
  // Half-way between the captured 90 degrees and "back" at 900 ms (9 degrees).
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 49.5f, 0.2f);
}

TEST_F(AnimatedModelTest, ReappliesNothingAtTheSameTimeAndConstantJointsOnlyWhenTouched) {
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  m_model.SetTime(300);
  // This first apply writes the joints, so the change words taken next are a settled baseline.
  // They reveal a write even where the value stays the same.
  m_model.ApplyAnimation(false);
  const uint32_t upperWord = m_upper->GetChangeWord();
  const uint32_t handWord = m_hand->GetChangeWord();
  m_model.ApplyAnimation(false);
  EXPECT_EQ(m_upper->GetChangeWord(), upperWord) << "same time: nothing written";
  m_model.SetTime(400);
  m_model.ApplyAnimation(false);
  EXPECT_NE(m_upper->GetChangeWord(), upperWord);
  EXPECT_EQ(m_hand->GetChangeWord(), handWord) << "an all-constant joint nobody touched";
  // The outside write alters the node behind the animation's back. The forced apply at the same
  // time must then restore even a joint whose tracks are all constant.
  m_hand->SetPosition(7, 7, 7);
  m_model.ApplyAnimation(true);
  EXPECT_EQ(m_hand->GetPosition(), Vector3(0, 2, 0)) << "touched by someone else: written again";
}

TEST_F(AnimatedModelTest, UnblendedApplyPosesOnlyDummiesAndKeepsTheirOffsetsFresh) {
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  m_model.SetTime(1000);
  m_hand->SetPosition(5, 5, 5);
  const uint32_t upperWord = m_upper->GetChangeWord();
  // The mode changes only after SetTime, so SetTime itself has not posed any node and Upper still
  // has its rest rotation.
  m_model.m_updateMode = AnimatedModel::kUpdateImmediate;
  m_model.ApplyAnimationUnblended(false);
  EXPECT_EQ(m_upper->GetChangeWord(), upperWord);
  EXPECT_EQ(m_hand->GetPosition(), Vector3(0, 2, 0));
  ASSERT_EQ(m_model.GetDummies().size(), 1u);
  EXPECT_EQ(m_model.GetDummies()[0]->cacheFlags, 0xFF);
  // 4 is Lower's 2 plus the hand's 2 in the rest pose. Had Upper and Lower been posed at 1000 ms,
  // the hand would be at y = -4.
  EXPECT_FLOAT_EQ(m_model.GetDummies()[0]->offsetFromRoot[1], 4.0f);
}

TEST_F(AnimatedModelTest, DeferredModeAppliesInPrepareRenderAndClonesKeepPlaying) {
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  m_model.Advance(500);
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 0.0f, 1e-4f) << "deferred: nothing yet";
  m_model.PrepareRender();
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 45.0f, 0.05f);
  // Lower at (2, 2, 0), the hand at (2, 4) in Upper's space, turned 45 degrees.
  EXPECT_NEAR(m_hand->GetWorldPosition().x, (2.0f + 4.0f) * 0.7071f, 0.01f);

  // The caller owns the clone. It shares the animation but has its own nodes and time: 500 + 250 =
  // 750 ms gives 67.5 degrees, while the original stays at 45.
  std::unique_ptr<AnimatedModel> clone(m_model.Clone());
  EXPECT_EQ(clone->GetAnimation(), &m_swing);
  EXPECT_EQ(clone->m_time, 500);
  clone->Advance(250);
  clone->PrepareRender();
  EXPECT_NEAR(AngleZ(clone->FindNode("Upper")->GetRotation()), 67.5f, 0.05f);
  EXPECT_NEAR(AngleZ(m_upper->GetRotation()), 45.0f, 0.05f) << "the original is its own";
}

TEST_F(AnimatedModelTest, PosesComeBackTheSameAfterKeysAreReleased) {
  m_model.m_updateMode = AnimatedModel::kUpdateImmediate;
  ASSERT_EQ(m_model.SetAnimation(&m_swing, 0, true), 1);
  m_model.SetTime(640);
  const Quaternion before = m_upper->GetRotation();
  m_swing.ReleaseKeys();
  // No pack to reload from: the pose falls back to the constants' identity, never a crash.
  m_model.ApplyAnimation(true);
  EXPECT_EQ(m_upper->GetRotation(), Quaternion(0, 0, 0, 1));
  // Loading into the same object keeps the pointer held by the model valid, so the model needs no
  // new SetAnimation or bind.
  ASSERT_EQ(LoadBytes(m_swing, SwingBytes(0, 90, 1000, 4), "swing"), 1);
  m_model.ApplyAnimation(true);
  // Exact equality is fair here, because the same bytes are decoded and sampled at the same time.
  EXPECT_EQ(m_upper->GetRotation(), before);
}

}  // namespace
}  // namespace anim_test
