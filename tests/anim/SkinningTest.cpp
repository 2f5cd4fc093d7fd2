// CPU skinning: skinned sub-mesh records written byte by byte, results for known weights and
// matrices with and without normals, rigid vertices, refused blocks, and the skinned instance's
// bone bounds inside a loaded model.
#include <gtest/gtest.h>

#include <memory>

#include "AnimFixtures.h"
#include "core/Platform.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshData.h"
#include "scene/MeshLodSet.h"
#include "scene/MeshRegistry.h"
#include "scene/SkinnedMesh.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace anim_test {
namespace {

void Quiet(const char*, bool) {}

// Sub-mesh record: 3 vertices, no colours or uvs, one triangle, material "skin", no textures,
// then the skinning block: vertex 2 rigid to node 0 at (0, 0, 5); bones on nodes 1 and 2 both
// influencing vertex 0 at bind (1, 0, 0) with weights 0.25 and 0.75; vertex 1 only on bone 2.
std::string SubMeshBytes(bool normals) {
  bake::ByteWriter w;
  w.U32(100).U16(3);
  w.U16(3).U16(0).U16(1).U16(2);
  w.Str("skin").U16(0);
  w.U16(0).U16(1).U16(2);             // reference node 0, one rigid vertex: 2
  w.F32(0).F32(0).F32(5);             // its position
  if (normals) w.F32(0).F32(1).F32(0);  // its normal
  w.U16(2);                           // two bones
  w.U16(1).U16(1);                    // bone on node 1, one influence
  w.U16(0).F32(1).F32(0).F32(0);
  if (normals) w.F32(1).F32(0).F32(0);
  w.F32(0.25f);
  w.U16(2).U16(2);                    // bone on node 2, two influences
  w.U16(0).F32(1).F32(0).F32(0);
  if (normals) w.F32(1).F32(0).F32(0);
  w.F32(0.75f);
  w.U16(1).F32(0).F32(1).F32(0);
  if (normals) w.F32(0).F32(0).F32(1);
  w.F32(1.0f);
  return w.AsString();
}

class SkinningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPrintSink(Quiet);
    AnimatedModel::RegisterMakers();
  }
  void TearDown() override {
    MeshRegistry::Clear();
    SetPrintSink(nullptr);
  }
  // Loads a sub-mesh record into a sub-mesh of a skinned mesh of that format; Load's result.
  int LoadSub(uint32_t format, const std::string& bytes) {
    m_mesh.m_skinned = true;
    m_mesh.m_format = format;
    m_sub = std::make_unique<SkinnedSubMesh>(&m_mesh);
    MemoryStream stream;
    std::string copy = bytes;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(copy.size()), copy.data());
    return m_sub->Load(stream);
  }

  MeshData m_mesh;
  std::unique_ptr<SkinnedSubMesh> m_sub;
};

TEST_F(SkinningTest, KnownWeightsBlendAndRigidVerticesFollowTheirNode) {
  for (bool normals : {true, false}) {
    SCOPED_TRACE(normals ? "with normals" : "without normals");
    ASSERT_EQ(LoadSub(normals ? 0x05u : 0x01u, SubMeshBytes(normals)), 0);
    ASSERT_EQ(m_sub->m_bones.size(), 2u);
    EXPECT_FLOAT_EQ(m_sub->m_bones[0].positions[0], 0.25f) << "stored pre-weighted";
    Matrix4 identity;
    Matrix4 shifted;  // a translation by (4, 0, 0)
    shifted.m[12] = 4.0f;
    Matrix4 reference;  // a quarter turn about z, then up by 10
    reference.m[0] = 0, reference.m[1] = 1, reference.m[4] = -1, reference.m[5] = 0;
    reference.m[13] = 10.0f;
    m_sub->m_referenceMatrix = reference.m;
    m_sub->m_boneMatrices = {identity.m, shifted.m};
    float P[9];
    float N[9];
    std::fill(P, P + 9, 99.0f);
    std::fill(N, N + 9, 99.0f);
    m_sub->Skin(P, N, 3);
    // 0.25 * (1, 0, 0) + 0.75 * ((1, 0, 0) + (4, 0, 0)) = (4, 0, 0)
    EXPECT_FLOAT_EQ(P[0], 4.0f);
    EXPECT_FLOAT_EQ(P[1], 0.0f);
    EXPECT_FLOAT_EQ(P[3], 4.0f);
    EXPECT_FLOAT_EQ(P[4], 1.0f);
    // The rigid vertex: the reference rotation leaves (0, 0, 5) alone, then up by 10.
    EXPECT_FLOAT_EQ(P[6], 0.0f);
    EXPECT_FLOAT_EQ(P[7], 10.0f);
    EXPECT_FLOAT_EQ(P[8], 5.0f);
    if (normals) {
      EXPECT_FLOAT_EQ(N[0], 1.0f) << "weights sum to 1; translations do not move normals";
      EXPECT_FLOAT_EQ(N[5], 1.0f);
      EXPECT_FLOAT_EQ(N[6], -1.0f) << "the rigid normal (0, 1, 0) turned a quarter about z";
      EXPECT_FLOAT_EQ(N[7], 0.0f);
    } else {
      EXPECT_FLOAT_EQ(N[0], 99.0f) << "no normals written without normals in the format";
    }
    EXPECT_EQ(m_sub->m_boneMatrices[0], nullptr) << "bone matrices are cleared after use";
    // A second skin with the matrices gone: only the rigid vertex is placed, the rest is zero.
    m_sub->Skin(P, N, 3);
    EXPECT_FLOAT_EQ(P[0], 0.0f);
    EXPECT_FLOAT_EQ(P[7], 10.0f);
  }
}

TEST_F(SkinningTest, RefusesBlocksThatNameVerticesOutsideTheMeshOrAreCutShort) {
  const std::string good = SubMeshBytes(true);
  std::string cut = good;
  cut.resize(cut.size() - 6);
  EXPECT_EQ(LoadSub(0x05, cut), -1);
  // The rigid vertex index (byte offset: header 6, indices 8, material 6, textures 2, ref 2,
  // count 2) names vertex 3 of 3.
  std::string rigid = good;
  rigid[26] = 3;
  EXPECT_EQ(LoadSub(0x05, rigid), -1);
  bake::SkinnedSubMeshRecord sub;
  sub.base.vertexCount = 2;
  sub.base.material = "m";
  bake::SkinBoneRecord bone;
  bone.influences.resize(3);  // more influences than vertices
  sub.bones.push_back(bone);
  bake::ByteWriter w;
  bake::WriteSkinnedSubMesh(w, sub, 0x05);
  EXPECT_EQ(LoadSub(0x05, w.AsString()), -1);
  sub.bones[0].influences.resize(1);
  sub.bones[0].influences[0].vertex = 7;
  bake::ByteWriter outside;
  bake::WriteSkinnedSubMesh(outside, sub, 0x05);
  EXPECT_EQ(LoadSub(0x05, outside.AsString()), -1);
  sub.bones[0].influences[0].vertex = 1;
  sub.bones[0].countOverride = 2;  // says 2, holds 1
  bake::ByteWriter lying;
  bake::WriteSkinnedSubMesh(lying, sub, 0x05);
  EXPECT_EQ(LoadSub(0x05, lying.AsString()), -1);
  EXPECT_EQ(LoadSub(0x05, good), 0);
}

TEST_F(SkinningTest, SkinnedInstancesBoundThemselvesByTheirBones) {
  std::string bytes = bake::BuildSkinnedModel(bake::MakeSkinnedArm("skin"));
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  AnimatedModel model;
  ASSERT_EQ(model.Load(stream, InternedString("arm")), 0);
  ASSERT_EQ(model.GetLodSetCount(), 1u);
  MeshInstance* instance = model.GetLodSet(0)->GetLevel(1);
  ASSERT_NE(instance, nullptr);
  SkinnedMeshInstance* skinned = static_cast<SkinnedMeshInstance*>(instance);
  ASSERT_TRUE(instance->GetMeshData()->m_skinned);
  skinned->UpdateBounds();
  // Bones at (0, 0, 0) and (0, 2, 0).
  EXPECT_FLOAT_EQ(instance->GetBoxMin()[1], 0.0f);
  EXPECT_FLOAT_EQ(instance->GetBoxMax()[1], 2.0f);
  EXPECT_FLOAT_EQ(instance->GetRadius(), 1.0f);
  EXPECT_FLOAT_EQ(model.GetBoxMax().y, 2.0f) << "the model's bounds come from its skinned mesh";
  // All bones at the origin: a point box and the approximate root of 0.
  model.FindNode("Arm_Lower")->SetPosition(0, 0, 0);
  model.GetNode(0)->UpdateTree();
  skinned->UpdateBounds();
  EXPECT_EQ(instance->GetBoxMin()[1], 0.0f);
  EXPECT_EQ(instance->GetBoxMax()[1], 0.0f);
  EXPECT_GT(instance->GetRadius(), 0.0f);
  EXPECT_LT(instance->GetRadius(), 1e-18f);
  // Without a render driver there is nothing to draw into: no pose, no crash.
  instance->Render();
  EXPECT_EQ(instance->GetPositions(0), nullptr);

  std::unique_ptr<StaticModel> clone(model.Clone());
  MeshInstance* cloned = clone->GetLodSet(0)->GetLevel(1);
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, instance);
  cloned->UpdateBounds();
  EXPECT_FLOAT_EQ(cloned->GetBoxMax()[1], 0.0f) << "the clone's bones are its own nodes";
}

}  // namespace
}  // namespace anim_test
