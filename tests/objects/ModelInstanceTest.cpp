// ModelInstance: dummy groups and queries, the shown combination, the move threshold, the
// animation percentage, ranges and restarts, and its checkpoint state.
#include "game/level/ModelInstance.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/PackArchive.h"
#include "core/Stream.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"
#include "support/LogCapture.h"
#include "tests/objects/ModelFixture.h"

namespace {

using objects_test::kCrate;
using objects_test::kLongMove;
using objects_test::kShortMove;
using objects_test::kWalker;

class ModelInstanceTest : public objects_test::ModelObjectFixture {};

void ExpectNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

}  // namespace

TEST_F(ModelInstanceTest, DummyGroupsByPrefixInAnyCaseAndTheirQueries) {
  ModelInstance walker;
  ASSERT_TRUE(walker.LoadModel(kWalker));
  EXPECT_EQ(walker.GetDummyCount(0), 2);
  EXPECT_STREQ(walker.GetDummyName(0, 0), "Position_Dummy01");
  EXPECT_STREQ(walker.GetDummyName(0, 1), "Position_Dummy02");
  EXPECT_EQ(walker.GetDummyCount(9), 1);   // "dummy_hand_r07"
  EXPECT_EQ(walker.GetDummyCount(13), 1);  // "dummye_smoke"
  EXPECT_EQ(walker.GetDummyCount(1), 0);   // "FinalPosition_Dummy" is not "Position_Dummy"

  walker.SetPosition(Vector3(10, 0, 0));
  SceneNode* hand = walker.GetDummyNode(9, 0);
  ASSERT_NE(hand, nullptr);
  ExpectNear(hand->GetWorldPosition(), 10, 1, 2);
  // The world position is the one last computed: stale until the node is brought up to date.
  ExpectNear(walker.GetDummyWorldPosition(0, 1), -5, 0, 0);
  ASSERT_NE(walker.GetDummyNode(0, 1), nullptr);
  ExpectNear(walker.GetDummyWorldPosition(0, 1), 5, 0, 0);
  ExpectNear(walker.GetDummyLocalPosition(0, 0), 5, 0, 0);
  const Quaternion q = walker.GetDummyWorldRotation(9, 0);
  EXPECT_NEAR(q.w, 1.0f, 1e-5f);

  // Missing group members give the defaults, whatever the group or index.
  ExpectNear(walker.GetDummyWorldPosition(0, 2), 0, 0, 0);
  EXPECT_EQ(walker.GetDummyWorldRotation(3, 0), Quaternion());
  EXPECT_EQ(walker.GetDummyNode(28, 0), nullptr);
  EXPECT_EQ(walker.GetDummyNode(-1, 0), nullptr);
  EXPECT_STREQ(walker.GetDummyName(0, -1), "");
  EXPECT_EQ(walker.GetDummyLocalRotation(27), Quaternion());

  // Without a model every query answers its default.
  ModelInstance empty;
  EXPECT_EQ(empty.GetDummyCount(0), 0);
  ExpectNear(empty.GetPosition(), 0, 0, 0);
  EXPECT_EQ(empty.GetAnimationLength(), 0);
  EXPECT_EQ(empty.GetAnimPercent(), 0);
}

// Group membership is a case-blind prefix test. On names made from every prefix (whole, with a
// number, in either case, one short, one letter changed at the start, around the eighth byte or
// at the end) each group must take exactly the dummies strncasecmp takes, in record order.
TEST_F(ModelInstanceTest, DummyGroupsTakeWhatACaseBlindPrefixComparisonTakes) {
  std::vector<std::string> names;
  for (int g = 0; g < ModelInstance::kDummyGroupCount; ++g) {
    const std::string prefix = ModelInstance::DummyGroupPrefix(g);
    std::string upper = prefix, lower = prefix;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.insert(names.end(), {prefix, prefix + "07", upper + "_x", lower, prefix.substr(0, prefix.size() - 1)});
    for (size_t at : {size_t{0}, size_t{7}, size_t{8}, prefix.size() - 1}) {
      if (at >= prefix.size()) continue;
      std::string changed = prefix;
      changed[at] = changed[at] == 'q' ? 'z' : 'q';
      names.push_back(changed + "1");
      std::string flipped = prefix + "2";
      flipped[at] = static_cast<char>(std::isupper(static_cast<unsigned char>(flipped[at]))
                                          ? std::tolower(static_cast<unsigned char>(flipped[at]))
                                          : std::toupper(static_cast<unsigned char>(flipped[at])));
      names.push_back(flipped);
    }
  }
  bake::ModelRecord record;
  record.nodes.push_back(objects_test::Node("Root", false, -1, 0, 0, 0));
  for (const std::string& name : names) record.nodes.push_back(objects_test::Node(name.c_str(), true, 0, 0, 0, 0));
  bake::PackWriter writer;
  writer.Add("Names", bake::BuildModel(record));
  ASSERT_TRUE(writer.WriteTo(m_bundle + "/names"));
  PackArchive pack;
  ASSERT_TRUE(pack.Open(InternedString("names")));
  ModelCache::SetPack(&pack);
  ModelInstance instance;
  ASSERT_TRUE(instance.LoadModel(1));
  const std::vector<DummyRecord*>& dummies = instance.GetModel()->GetDummies();
  ASSERT_EQ(dummies.size(), names.size());
  for (int g = 0; g < ModelInstance::kDummyGroupCount; ++g) {
    SCOPED_TRACE(ModelInstance::DummyGroupPrefix(g));
    const char* prefix = ModelInstance::DummyGroupPrefix(g);
    std::vector<const DummyRecord*> expected;
    for (const DummyRecord* d : dummies) {
      const char* name = d->node->GetName().c_str();
      if (std::strlen(name) >= std::strlen(prefix) && strncasecmp(name, prefix, std::strlen(prefix)) == 0) {
        expected.push_back(d);
      }
    }
    EXPECT_GE(expected.size(), 4u);
    ASSERT_EQ(instance.GetDummyCount(g), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(instance.GetDummy(g, static_cast<int>(i)), expected[i]);
  }
  instance.ReleaseModel();
  ModelCache::SetPack(&m_models);
}

TEST_F(ModelInstanceTest, ShownOnlyWhenVisibleNotHiddenByCellAndDrawEnabled) {
  ModelInstance crate;
  ASSERT_TRUE(crate.LoadModel(kCrate));
  AnimatedModel* model = crate.GetModel();
  struct Case {
    bool visible, hidden, draw, shown;
  } cases[] = {{true, false, true, true},
               {true, true, true, false},
               {false, false, true, false},
               {true, false, false, false},
               {false, true, false, false}};
  for (const Case& c : cases) {
    crate.SetVisible(c.visible);
    crate.SetHiddenByCell(c.hidden);
    crate.SetDrawEnabled(c.draw);
    EXPECT_EQ(model->IsVisible(), c.shown) << c.visible << c.hidden << c.draw;
    EXPECT_EQ(model->IsActive(), c.shown);
  }
  // Hidden by its cell, showing it does not make it appear.
  crate.SetDrawEnabled(true);
  crate.SetHiddenByCell(true);
  crate.SetVisible(true);
  EXPECT_FALSE(model->IsVisible());
}

TEST_F(ModelInstanceTest, SmallMovesAreIgnoredAndMovesMarkTheCellMaskStale) {
  ModelInstance crate;
  ASSERT_TRUE(crate.LoadModel(kCrate));
  crate.SetPosition(Vector3(1, 2, 3));
  EXPECT_TRUE(crate.IsCellMaskStale());
  crate.UpdateCellMask();
  EXPECT_FALSE(crate.IsCellMaskStale());
  crate.SetPosition(Vector3(1.00003f, 2.00003f, 3.00003f));
  EXPECT_FALSE(crate.IsCellMaskStale());
  ExpectNear(crate.GetPosition(), 1, 2, 3);
  EXPECT_EQ(crate.GetPosition().x, 1.0f);
  crate.SetPosition(Vector3(1.0001f, 2, 3));
  EXPECT_TRUE(crate.IsCellMaskStale());
  EXPECT_NEAR(crate.GetPosition().x, 1.0001f, 1e-6f);
}

TEST_F(ModelInstanceTest, PercentDriveRangesAndInverse) {
  ModelInstance walker;
  ASSERT_TRUE(walker.LoadModel(kWalker));
  AnimatedModel* model = walker.GetModel();
  walker.PlayAnimation(kLongMove, false, false, 0);
  EXPECT_EQ(walker.GetAnimationId(), kLongMove);
  EXPECT_EQ(walker.GetAnimationLength(), 400);

  // 50 % of 400 ms from clock 0: one 40 ms step closes 40 / 300 of the gap.
  walker.SetAnimPercent(50);
  walker.Update(40);
  EXPECT_NEAR(walker.m_animationClock, 200.0f * 40.0f / 300.0f, 0.01f);
  walker.ResumeAnimation();
  EXPECT_EQ(walker.m_targetPercent, -1);

  walker.SetAnimationRange(100, 300);
  EXPECT_EQ(model->m_time, 100);
  EXPECT_EQ(walker.GetAnimationLength(), 200);
  EXPECT_EQ(walker.GetAnimPercent(), 50);
  walker.SetAnimationRange(300, 300);  // an empty range has no percentage
  EXPECT_EQ(walker.GetAnimPercent(), 0);

  walker.PlayInverse(50, 350);
  EXPECT_EQ(model->m_time, 350);
  EXPECT_EQ(model->m_rangeStart, 350);
  EXPECT_EQ(model->m_rangeEnd, 50);
  EXPECT_EQ(model->m_speed, -1.0f);

  // Id 0 stops playing and keeps the pose; an id the pack lacks changes nothing.
  walker.PlayAnimation(0, false, false, 0);
  EXPECT_EQ(walker.GetAnimation(), nullptr);
  EXPECT_EQ(walker.GetAnimationId(), -1);
  walker.PlayAnimation(kShortMove, true, false, 0);
  walker.PlayAnimation(77, true, false, 0);
  EXPECT_EQ(walker.GetAnimationId(), kShortMove);
}

TEST_F(ModelInstanceTest, RestartingTheRunningAnimationFadesAtLeastAHundredMs) {
  ModelInstance walker;
  ASSERT_TRUE(walker.LoadModel(kWalker));
  AnimatedModel* model = walker.GetModel();
  for (int32_t fade : {0, 250}) {
    walker.PlayAnimation(kShortMove, false, true, 0);
    walker.PrepareRender();  // a pose to fade from
    walker.Update(400);      // past its end: finished
    ASSERT_TRUE(model->m_finished);
    walker.PlayAnimation(kShortMove, false, true, fade);
    EXPECT_EQ(model->m_fadeDuration, fade == 0 ? 100 : 250);
    EXPECT_FALSE(model->m_finished);
  }
}

TEST_F(ModelInstanceTest, CheckpointRoundTripSkipsAnUnknownAnimation) {
  ModelInstance saved;
  ASSERT_TRUE(saved.LoadModel(kWalker));
  saved.SetPosition(Vector3(3, 4, 5));
  saved.SetRotation(Quaternion(0, 0, 0.7071068f, 0.7071068f));
  saved.PlayAnimation(kLongMove, true, false, 0);
  saved.Update(120);
  saved.SetVisible(false);
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(saved.SaveState(out));
  EXPECT_EQ(out.Tell(), 3 + 12 + 16 + 4 + 4 + 1 + 4 + 4 + 4);

  ModelInstance restored;
  ASSERT_TRUE(restored.LoadModel(kWalker));
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, out.Tell(), out.Data());
  ASSERT_TRUE(restored.LoadState(in));
  EXPECT_FALSE(restored.IsVisible());
  ExpectNear(restored.GetPosition(), 3, 4, 5);
  EXPECT_NEAR(restored.GetRotation().z, 0.7071068f, 1e-6f);
  EXPECT_EQ(restored.GetAnimationId(), kLongMove);
  EXPECT_EQ(restored.GetModel()->m_time, saved.GetModel()->m_time);
  EXPECT_EQ(restored.GetModel()->m_looping, 1);

  // An animation id past the pack is skipped; the transform still applies.
  std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Tell());
  const int32_t badId = 999;
  std::memcpy(&bytes[3 + 12 + 16], &badId, 4);
  ModelInstance guarded;
  ASSERT_TRUE(guarded.LoadModel(kWalker));
  MemoryStream bad;
  bad.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  ASSERT_TRUE(guarded.LoadState(bad));
  EXPECT_EQ(guarded.GetAnimationId(), -1);
  ExpectNear(guarded.GetPosition(), 3, 4, 5);

  // A record cut short inside the model part is refused.
  ModelInstance cut;
  ASSERT_TRUE(cut.LoadModel(kWalker));
  MemoryStream shortIn;
  shortIn.Open(MemoryStream::kModeRead, 10, bytes.data());
  EXPECT_FALSE(cut.LoadState(shortIn));
}

// A damaged pack misses entries that many instances ask for: each missing entry is said once.
TEST_F(ModelInstanceTest, AModelMissingFromThePackIsSaidOncePerEntry) {
  ss_test::LogCapture log;
  for (int i = 0; i < 3; ++i) {
    for (int32_t missing : {900, 901}) {
      ModelInstance instance;
      EXPECT_FALSE(instance.LoadModel(missing));
    }
  }
  EXPECT_EQ(ss_test::LogCapture::Count("model 900 is not in the model pack"), 1) << ss_test::LogCapture::All();
  EXPECT_EQ(ss_test::LogCapture::Count("model 901 is not in the model pack"), 1) << ss_test::LogCapture::All();
}
