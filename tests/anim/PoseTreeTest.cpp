// Posing a crowd of the demo's grunts through many frames of the demo's animations, with
// cross-fades, moving roots and culled frames: every joint's pose, every node's local and world
// matrix, every dummy record and every skinned box must be bit for bit what the plain
// definitions give (a joint's pose = its tracks sampled afresh, after an apply that did not
// fade; local matrix from rotation, scale and position; world = local times the parent's world,
// parents first, summed in the product's order; dummy offset = world position minus the root's
// position; box = the bones' world positions over every bone of every sub-mesh, in order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AnimFixtures.h"
#include "core/Platform.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/MeshData.h"
#include "scene/MeshLodSet.h"
#include "scene/MeshRegistry.h"
#include "scene/SkinnedMesh.h"
#include "support/DemoPacks.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace anim_test {
namespace {

void Quiet(const char*, bool) {}

bool SameBits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// a times b element by element, in the definition's order of sums.
Matrix4 PlainProduct(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = a.m[4 * i] * b.m[j];
      sum = sum + a.m[4 * i + 1] * b.m[4 + j];
      sum = sum + a.m[4 * i + 2] * b.m[8 + j];
      r.m[4 * i + j] = sum + a.m[4 * i + 3] * b.m[12 + j];
    }
  }
  return r;
}

// The local matrix of a node's transform as it stands.
Matrix4 PlainLocal(const SceneNode& node) {
  Matrix4 local;
  float* m = local.m;
  const Quaternion& q = node.GetRotation();
  const bool rotated = FloatBits(q.x) != 0 || FloatBits(q.y) != 0 || FloatBits(q.z) != 0 || FloatBits(q.w) != FloatBits(1.0f);
  if (rotated) MatrixSetRotation(m, q);
  if (node.HasScale()) {
    const Vector3 s = node.GetScale();
    for (int i = 0; i < 3; ++i) {
      m[i] = rotated ? m[i] * s.x : (i == 0 ? s.x : 0.0f);
      m[4 + i] = rotated ? m[4 + i] * s.y : (i == 1 ? s.y : 0.0f);
      m[8 + i] = rotated ? m[8 + i] * s.z : (i == 2 ? s.z : 0.0f);
    }
  }
  const Vector3 p = node.GetPosition();
  m[12] = p.x, m[13] = p.y, m[14] = p.z, m[15] = 1.0f;
  return local;
}

// The dummy records against their nodes' world positions as they stand; the first
// difference, or empty.
std::string DummyDifference(const AnimatedModel& model) {
  const Vector3 root = model.GetNode(0)->GetPosition();
  for (const DummyRecord* d : model.GetDummies()) {
    const float* w = &d->node->GetWorldMatrix().m[12];
    const float offset[3] = {w[0] - root.x, w[1] - root.y, w[2] - root.z};
    if (!SameBits(d->worldPosition, w, 3) || !SameBits(d->offsetFromRoot, offset, 3) || d->cacheFlags != 0xFF) {
      return "dummy record " + std::string(d->nodeName.c_str());
    }
  }
  return "";
}

// Every bound joint's node against its tracks sampled at the model's time, from a fresh key
// search over the constant values (the pose of an apply that did not fade); the first
// difference, or empty.
std::string JointDifference(const AnimatedModel& model) {
  Animation* anim = model.GetAnimation();
  for (int j = 0; j < anim->GetJointCount(); ++j) {
    const SceneNode* node = model.GetJointNode(j);
    if (!node) continue;
    Vector3 p = anim->ConstantPosition(j);
    if (!anim->PositionTrack(j).IsConstant()) anim->SamplePosition(j, model.m_time, nullptr, &p);
    Quaternion q = anim->ConstantRotation(j);
    if (!anim->RotationTrack(j).IsConstant()) anim->SampleRotation(j, model.m_time, nullptr, &q);
    const Vector3 at = node->GetPosition();
    const float expected[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    const float actual[7] = {at.x, at.y, at.z, node->GetRotation().x, node->GetRotation().y, node->GetRotation().z,
                             node->GetRotation().w};
    if (!SameBits(expected, actual, 7)) return "joint " + std::string(anim->GetJointName(j).c_str());
  }
  return "";
}

// Compares one model's matrices and skinned box with the definitions; the first difference,
// or empty.
std::string Difference(const AnimatedModel& model) {
  std::vector<Matrix4> world(model.m_nodeCount);
  for (uint32_t i = 0; i < model.m_nodeCount; ++i) {
    const SceneNode& node = *model.GetNode(static_cast<int>(i));
    const Matrix4 local = PlainLocal(node);
    if (!SameBits(local.m, node.GetLocalMatrix().m, 16)) return "local matrix of node " + std::to_string(i);
    const int parent = node.GetParentIndex();
    if (parent >= 0 && static_cast<uint32_t>(parent) >= i) return "node order";
    if (parent >= 0) {
      world[i] = PlainProduct(local, world[static_cast<size_t>(parent)]);
    } else {
      world[i] = local;
    }
    if (!SameBits(world[i].m, node.GetWorldMatrix().m, 16)) return "world matrix of node " + std::to_string(i);
  }
  const MeshInstance* instance = model.GetLodSet(0)->GetLevel(1);
  const MeshData* data = instance->GetMeshData();
  float lo[3] = {}, hi[3] = {};
  bool first = true;
  for (int s = 0; s < data->GetSubMeshCount(); ++s) {
    for (const BoneInfluences& bone : static_cast<const SkinnedSubMesh*>(data->GetSubMesh(s))->m_bones) {
      const float* w = &model.GetNode(bone.nodeIndex)->GetWorldMatrix().m[12];
      for (int a = 0; a < 3; ++a) {
        if (first || w[a] < lo[a]) lo[a] = w[a];
        if (first || w[a] > hi[a]) hi[a] = w[a];
      }
      first = false;
    }
  }
  if (!SameBits(lo, instance->GetBoxMin(), 3) || !SameBits(hi, instance->GetBoxMax(), 3)) return "skinned box";
  return "";
}

// A grunt of the crowd, whose cull result the test sets as the scene's cull would.
class CrowdModel : public AnimatedModel {
 public:
  explicit CrowdModel(const AnimatedModel& prototype) : AnimatedModel(prototype) {}
  void SetCullResult(int32_t result) { m_cullResult = result; }
};

class PoseTree : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPrintSink(Quiet);
    AnimatedModel::RegisterMakers();
    for (const std::string& name : demo_packs::AnimNames()) {
      bake::AnimRecord record;
      std::string error;
      ASSERT_TRUE(bake::ParseAnimSource(demo_packs::ReadSource("assets/demo/anims/" + name + ".anim"), &record, &error))
          << name << ": " << error;
      auto anim = std::make_unique<Animation>();
      ASSERT_EQ(LoadBytes(*anim, bake::BuildAnimation(record), name.c_str()), 1) << name;
      m_anims.push_back(std::move(anim));
    }
  }
  void TearDown() override {
    MeshRegistry::Clear();
    SetPrintSink(nullptr);
  }

  std::unique_ptr<AnimatedModel> Load(const bake::SkinnedModelRecord& record) {
    std::string bytes = bake::BuildSkinnedModel(record);
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
    auto model = std::make_unique<AnimatedModel>();
    if (model->Load(stream, InternedString("grunt")) != 0) return nullptr;
    return model;
  }

  std::vector<std::unique_ptr<Animation>> m_anims;
};

TEST_F(PoseTree, ACrowdOfGruntsPosesAsTheDefinitionsSay) {
  bake::CharacterShape shape;
  shape.girth = 1.3f;
  const bake::SkinnedModelRecord grunt = bake::MakeSkinnedCharacter(shape);
  // The same body twice, the copy's bones listed backwards: shared bones, in another order.
  bake::SkinnedModelRecord doubled = grunt;
  ASSERT_FALSE(doubled.skinnedSets.empty());
  std::vector<bake::SkinnedSubMeshRecord>& subs = doubled.skinnedSets[0].second.subMeshes;
  ASSERT_FALSE(subs.empty());
  subs.push_back(subs[0]);
  std::reverse(subs.back().bones.begin(), subs.back().bones.end());

  for (const bake::SkinnedModelRecord* record : {&grunt, static_cast<const bake::SkinnedModelRecord*>(&doubled)}) {
    std::unique_ptr<AnimatedModel> prototype = Load(*record);
    ASSERT_NE(prototype, nullptr);
    std::vector<std::unique_ptr<CrowdModel>> crowd;
    for (int i = 0; i < 6; ++i) {
      crowd.push_back(std::make_unique<CrowdModel>(*prototype));
      crowd.back()->m_updateMode = AnimatedModel::kUpdateByOwner;
    }
    size_t bound = 0;
    for (int frame = 0; frame < 400; ++frame) {
      for (size_t i = 0; i < crowd.size(); ++i) {
        CrowdModel& model = *crowd[i];
        // A new animation now and then, faded from the current pose.
        if (frame % (37 + 11 * static_cast<int>(i)) == 0) {
          Animation* anim = m_anims[(static_cast<size_t>(frame) / 7 + i * 5) % m_anims.size()].get();
          if (model.SetAnimation(anim, 120 + 40 * static_cast<int>(i), true)) ++bound;
        }
        // The game moves and turns the root, and now and then scales it or a limb.
        SceneNode* root = model.GetNode(0);
        const float t = 0.04f * static_cast<float>(frame) + static_cast<float>(i);
        if (frame % 3 != 1) root->SetPosition(3.1f * t - 7.0f, -0.37f * t, 0.01f * static_cast<float>(frame % 5));
        if (frame % 4 == 0) root->SetRotation(0.0f, 0.0f, std::sin(0.3f * t), std::cos(0.3f * t));
        if (frame % 50 == 25) root->SetScale(1.25f, 1.25f, 1.25f);
        if (frame % 50 == 45) root->SetScale(1.0f, 1.0f, 1.0f);
        if (frame % 60 == 30) model.FindNode(InternedString("Head"))->SetScale(1.0f, 1.5f, 0.75f);
        model.SetCullResult(frame % 9 == 4 ? kCullRejected : kCullInside);
        // Half the crowd keeps a 40 ms step, so that models meet at the same times; the other
        // half drifts through every millisecond.
        model.Advance(i % 2 == 0 ? 40 : 37 + frame % 7);
        const bool fading = frame % 9 != 4 && model.m_fadeCounter < model.m_fadeDuration;
        model.ApplyAnimation(false);
        ASSERT_EQ(DummyDifference(model), "") << "model " << i << " frame " << frame;
        if (model.GetAnimation() && !fading) {
          ASSERT_EQ(JointDifference(model), "") << "model " << i << " frame " << frame;
        }
        // Every demo animation keys some joint, so an apply writes and walks the tree.
        if (model.GetAnimation()) {
          ASSERT_EQ(Difference(model), "") << "model " << i << " frame " << frame << " applied";
        }
        // Walks the tree again when something changed since (drawing does).
        model.PrepareRender();
        ASSERT_EQ(Difference(model), "") << "model " << i << " frame " << frame;
      }
    }
    EXPECT_GT(bound, 20u) << "the demo's animations bind to the grunt";
  }
}

}  // namespace
}  // namespace anim_test
