// Static models: dummy records and their order, clones shaped like a fresh read of their
// source, node lookup, the LOD hysteresis, materials shared within a model and apart in a clone,
// bounds (the mesh box against the plain corner loop, the skinned box against the plain bone
// loop), what a clone does not inherit, the node tree update against a walk of the tree, and the
// frame's prepare, which skips what did not change, against a full walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "render/Material.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "render/RenderItem.h"
#include "render/Texture.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/SkinnedMesh.h"
#include "tests/models/ModelFixture.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace models_test {
namespace {

// The quad model's bytes with its mesh's box set.
std::string QuadWithBox(const float (&boxMin)[3], const float (&boxMax)[3]) {
  bake::ModelRecord record = QuadModel();
  bake::MeshDataRecord& mesh = record.lodSets[0].levels[0].mesh;
  std::copy(boxMin, boxMin + 3, mesh.boxMin);
  std::copy(boxMax, boxMax + 3, mesh.boxMax);
  return bake::BuildModel(record);
}

bake::NodeRecord Node(const std::string& name, int16_t parent = 0, bool dummy = false) {
  bake::NodeRecord n;
  n.name = name;
  n.parentIndex = parent;
  n.dummy = dummy;
  return n;
}

TEST_F(ModelTest, DummyRecordsTakeBaseNameAndNumberAndSortByNumber) {
  bake::ModelRecord record = QuadModel();
  record.nodes.push_back(Node("Grab_Dummy2", 0, true));
  record.nodes.push_back(Node("Hand_DUMMY12", 0, true));
  record.nodes.push_back(Node("Grab_Dummy1", 0, true));
  record.nodes.push_back(Node("Grab_Dummy", 0, true));
  record.nodes.push_back(Node("Spot", 0, true));
  record.nodes.push_back(Node("Grab_Dummy7", 0, false));  // not a dummy node
  record.nodes[1].position[0] = 2.0f;
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
  ASSERT_NE(model, nullptr);
  const std::vector<DummyRecord*>& d = model->GetDummies();
  ASSERT_EQ(d.size(), 5u);
  struct Expect {
    const char* node;
    const char* base;
    uint16_t number;
  };
  // Grab group first (where its first member stood), numbers ascending; then the others.
  const Expect expected[] = {{"Grab_Dummy", "Grab_Dummy", 0},
                             {"Grab_Dummy1", "Grab_Dummy", 1},
                             {"Grab_Dummy2", "Grab_Dummy", 2},
                             {"Hand_DUMMY12", "Hand_DUMMY", 12},
                             {"Spot", "Spot", 0}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(d[i]->node->GetName().c_str(), expected[i].node);
    EXPECT_STREQ(d[i]->baseName.c_str(), expected[i].base);
    EXPECT_EQ(d[i]->number, expected[i].number);
    EXPECT_EQ(d[i]->worldRotation[3], 1.0f);
    EXPECT_EQ(d[i]->weight, 1.0f);
  }
  EXPECT_EQ(d[2]->bindPosition[0], 2.0f);

  // A clone has records of its own nodes, in the same order.
  std::unique_ptr<StaticModel> clone(model->Clone());
  ASSERT_EQ(clone->GetDummies().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(clone->GetDummies()[i]->node->GetOwner(), clone.get());
    EXPECT_EQ(clone->GetDummies()[i]->node->GetName(), d[i]->node->GetName());
  }
  // Bind pose back after the node moved; offsets from the root after an update.
  SceneNode* grab2 = clone->GetDummies()[2]->node;
  grab2->SetPosition(9.0f, 9.0f, 9.0f);
  clone->ResetDummies();
  EXPECT_EQ(grab2->GetPosition().x, 2.0f);
  clone->GetNode(0)->SetPosition(1.0f, 0.0f, 0.0f);
  clone->PrepareRender();
  clone->UpdateDummyOffsets();
  EXPECT_FLOAT_EQ(clone->GetDummies()[2]->offsetFromRoot[0], 2.0f);
  EXPECT_EQ(clone->GetDummies()[2]->cacheFlags, 0xFF);
}

int IndexOf(const StaticModel& model, const SceneNode* node) {
  for (uint32_t i = 0; i < model.m_nodeCount; ++i) {
    if (model.GetNode(static_cast<int>(i)) == node) return static_cast<int>(i);
  }
  return -1;
}

// Same names, dummy flags, links (children in order) and dummy records, node for node.
void ExpectSameShape(const StaticModel& made, const StaticModel& read) {
  ASSERT_EQ(made.m_nodeCount, read.m_nodeCount);
  for (int i = 0; i < static_cast<int>(read.m_nodeCount); ++i) {
    SCOPED_TRACE(i);
    const SceneNode* m = made.GetNode(i);
    const SceneNode* r = read.GetNode(i);
    EXPECT_EQ(m->GetName(), r->GetName());
    EXPECT_EQ(m->IsDummy(), r->IsDummy());
    EXPECT_EQ(IndexOf(made, m->GetParent()), IndexOf(read, r->GetParent()));
    ASSERT_EQ(m->GetChildren().size(), r->GetChildren().size());
    for (size_t c = 0; c < r->GetChildren().size(); ++c) {
      EXPECT_EQ(IndexOf(made, m->GetChildren()[c]), IndexOf(read, r->GetChildren()[c]));
    }
  }
  ASSERT_EQ(made.GetDummies().size(), read.GetDummies().size());
  for (size_t i = 0; i < read.GetDummies().size(); ++i) {
    SCOPED_TRACE(i);
    const DummyRecord* m = made.GetDummies()[i];
    const DummyRecord* r = read.GetDummies()[i];
    EXPECT_EQ(IndexOf(made, m->node), IndexOf(read, r->node));
    EXPECT_EQ(m->baseName, r->baseName);
    EXPECT_EQ(m->number, r->number);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(m->bindPosition[a], r->bindPosition[a]);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(m->bindRotation[a], r->bindRotation[a]);
  }
}

// A clone takes its dummy records and links from its source; on random hierarchies of dummy
// groups it must come out as a fresh read of the same nodes would, also once a node of the
// source was renamed or made a dummy after the read (the records are then made again).
TEST_F(ModelTest, ClonesAreShapedLikeAFreshReadOfTheirSource) {
  std::mt19937 random(20261217);
  const char* const bases[] = {"Grab_Dummy", "Hand_DUMMY", "foot_dummy", "Spot", "Barrel_Dummy", "Joint"};
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const auto randomName = [&] {
    std::string name = bases[pick(6)];
    if (pick(4) > 0) name += std::to_string(pick(12));
    return name;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    bake::ModelRecord record = QuadModel();
    for (int i = 1; i < 30; ++i) {
      // Earlier parents or none, now and then one of the last five nodes (which hang on the
      // root), so that children are also linked before their parent is read.
      const int parent = i >= 25 ? 0 : (pick(8) == 0 ? 25 + pick(5) : pick(i + 1) - 1);
      record.nodes.push_back(Node(randomName(), static_cast<int16_t>(parent), pick(10) < 7));
      record.nodes.back().position[0] = static_cast<float>(pick(100));
      record.nodes.back().rotation[2] = 0.6f;
      record.nodes.back().rotation[3] = 0.8f;
    }
    std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
    ASSERT_NE(model, nullptr);
    std::unique_ptr<StaticModel> clone(model->Clone());
    ExpectSameShape(*clone, *model);

    // A dummy renamed, then a node's dummy flag turned: each clone is compared on its own.
    std::vector<size_t> dummies;
    for (size_t i = 1; i < record.nodes.size(); ++i) {
      if (record.nodes[i].dummy) dummies.push_back(i);
    }
    ASSERT_FALSE(dummies.empty());
    const size_t renamed = dummies[static_cast<size_t>(pick(static_cast<int>(dummies.size())))];
    const size_t flipped = 1 + static_cast<size_t>(pick(29));
    for (int step = 0; step < 2; ++step) {
      SCOPED_TRACE(step == 0 ? "renamed" : "flipped");
      if (step == 0) {
        record.nodes[renamed].name = "Zed_Dummy" + std::to_string(pick(12));
        model->GetNode(static_cast<int>(renamed))->SetName(InternedString(record.nodes[renamed].name));
      } else {
        record.nodes[flipped].dummy = !record.nodes[flipped].dummy;
        model->GetNode(static_cast<int>(flipped))->SetDummy(record.nodes[flipped].dummy);
      }
      std::unique_ptr<StaticModel> changed(model->Clone());
      std::unique_ptr<StaticModel> reread = Read(bake::BuildModel(record));
      ASSERT_NE(reread, nullptr);
      ExpectSameShape(*changed, *reread);
    }
  }
}

TEST_F(ModelTest, FindNodeAnswersTheLaterOfTwoEqualNames) {
  bake::ModelRecord record = QuadModel();
  record.nodes.push_back(Node("Arm"));
  record.nodes.push_back(Node("arm"));
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->FindNode(InternedString("ARM")), model->GetNode(2));
  EXPECT_EQ(model->FindNode(InternedString("Arm")), model->GetNode(2));
  EXPECT_EQ(model->FindNode(InternedString("Leg")), nullptr);
  // A cached node that was renamed is looked for again.
  model->GetNode(2)->SetName(InternedString("Leg"));
  EXPECT_EQ(model->FindNode(InternedString("Arm")), model->GetNode(1));
  EXPECT_EQ(model->FindNode(InternedString("Leg")), model->GetNode(2));
}

class LodProbe : public StaticModel {
 public:
  void SetCamera(float distance, float radius) {
    m_cameraDistance = distance;
    SetSphere(Vector3(), radius);
  }
};

TEST_F(ModelTest, LodLevelFollowsTheHysteresisTable) {
  struct Row {
    int from;
    float distance;
    float radius;
    int to;
  };
  const Row rows[] = {
      {1, 65.0f, 5.0f, 1},  {1, 65.5f, 5.0f, 2},  {2, 64.9f, 5.0f, 1},  {2, 65.0f, 5.0f, 2},
      {2, 85.0f, 5.0f, 2},  {2, 85.5f, 5.0f, 3},  {3, 85.0f, 5.0f, 3},  {3, 84.9f, 5.0f, 2},
      {3, 3.0f, 5.0f, 1},   {2, 5.0f, 5.0f, 1},   {1, 100.0f, 5.0f, 2}, {2, 100.0f, 5.0f, 3},
      {3, 20.0f, 5.0f, 2},  {0, 50.0f, 5.0f, 0},  {7, 3.0f, 5.0f, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.from << " at " << row.distance);
    LodProbe model;
    model.SetLodLevel(row.from);
    model.SetCamera(row.distance, row.radius);
    model.SelectLod();
    EXPECT_EQ(model.GetLodLevel(), row.to);
  }
  // A jump from near to far passes through level 2 for one frame; hidden models stay put.
  LodProbe model;
  model.SetCamera(100.0f, 5.0f);
  model.SelectLod();
  EXPECT_EQ(model.GetLodLevel(), 2);
  model.SelectLod();
  EXPECT_EQ(model.GetLodLevel(), 3);
  model.SetVisible(false);
  model.SetCamera(1.0f, 5.0f);
  model.SelectLod();
  EXPECT_EQ(model.GetLodLevel(), 3);

  // Without the finest detail level 2 stands in for level 1, near or from level 1.
  for (int from : {1, 2, 3}) {
    SCOPED_TRACE(from);
    LodProbe coarse;
    coarse.m_noFinestDetail = 1;
    coarse.SetLodLevel(from);
    coarse.SetCamera(3.0f, 5.0f);
    coarse.SelectLod();
    EXPECT_EQ(coarse.GetLodLevel(), 2);
  }
}

TEST_F(ModelTest, MaterialsAreSharedWithinAModelAndApartInAClone) {
  InstallTextures({{"red", 0xFFFF0000u}, {"blue", 0xFF0000FFu}});
  bake::ModelRecord record = QuadModel(0x21, "skin", {"red"});
  bake::MeshDataRecord& mesh = record.lodSets[0].levels[0].mesh;
  mesh.subMeshes.push_back(bake::MakeFloor(1, 1, 1, 1, "SKIN", {"blue"}));
  mesh.subMeshes.push_back(bake::MakeFloor(2, 1, 1, 1, "cloth", {}));
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
  ASSERT_NE(model, nullptr);
  MeshInstance* instance = model->GetLodSet(0)->GetLevel(1);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetMaterial(0), instance->GetMaterial(1));
  EXPECT_NE(instance->GetMaterial(0), instance->GetMaterial(2));
  ASSERT_EQ(model->GetMaterialEntries().size(), 2u);
  MaterialEntry* skin = model->FindMaterial(InternedString("skin"));
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->textureNames.size(), 1u);  // only the first sub-mesh binds its textures
  EXPECT_EQ(skin->textureNames[0], InternedString("red"));
  ASSERT_FALSE(skin->material->textureBindings.empty());
  ASSERT_EQ(skin->material->textureBindings[0].size(), 1u);
  Texture* red = skin->material->textureBindings[0][0].GetTexture();
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red, TextureLibrary::Get(InternedString("red")));
  EXPECT_EQ(instance->GetRenderItem(1)->GetMaterial(), skin->material);

  std::unique_ptr<StaticModel> clone(model->Clone());
  MeshInstance* cloned = clone->GetLodSet(0)->GetLevel(1);
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, instance);
  EXPECT_EQ(cloned->GetMeshData(), instance->GetMeshData());
  EXPECT_EQ(cloned->GetMaterial(0), cloned->GetMaterial(1));
  EXPECT_NE(cloned->GetMaterial(0), instance->GetMaterial(0));
  EXPECT_EQ(clone->FindMaterial(InternedString("skin"))->material->textureBindings[0][0].GetTexture(), red);
  EXPECT_EQ(instance->GetMeshData()->m_refCount, 2);

  // The prototype's materials go; the clone's stay.
  EXPECT_EQ(model->ReleaseMaterials(), 0);
  EXPECT_EQ(model->FindMaterial(InternedString("skin")), nullptr);
  EXPECT_EQ(clone->FindMaterial(InternedString("skin"))->material, cloned->GetMaterial(0));

  // One material for all.
  Material gold;
  gold.SetTechniqueByName(InternedString("default3d"));
  gold.color = 0xFFFFD700u;
  clone->SetMaterialForAll(gold);
  EXPECT_TRUE(clone->MaterialsChanged());
  EXPECT_EQ(cloned->GetMaterial(2)->color, 0xFFFFD700u);
  clone->BeginFrame();
  EXPECT_FALSE(clone->MaterialsChanged());
}

class CoincidentInstance : public MeshInstance {
 public:
  using MeshInstance::MeshInstance;
  void MatchCounterToNode() { m_boundsCounter = Node()->GetWorldStamp(); }
};

TEST_F(ModelTest, BoundsFollowTheNodeAndNeverKeepTheDefaultBox) {
  const float lo[3] = {-1, -2, -3};
  const float hi[3] = {1, 2, 3};
  std::unique_ptr<StaticModel> model = Read(QuadWithBox(lo, hi));
  ASSERT_NE(model, nullptr);
  MeshInstance* instance = model->GetLodSet(0)->GetLevel(1);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(instance->GetBoxMin()[a], lo[a]);
    EXPECT_EQ(instance->GetBoxMax()[a], hi[a]);
    EXPECT_EQ(instance->GetCentre()[a], 0.0f);
  }
  EXPECT_EQ(instance->GetRadius(), 3.75f);
  EXPECT_EQ(model->GetSphereRadius(), 3.75f);
  EXPECT_EQ(model->GetBoxMin().z, -3.0f);

  // Moving the root moves the model's bounds at the next prepare.
  model->GetNode(0)->SetPosition(10.0f, 0.0f, 0.0f);
  model->PrepareRender();
  EXPECT_EQ(model->GetBoxMin().x, 9.0f);
  EXPECT_EQ(model->GetSphereCentre().x, 10.0f);

  // An instance whose start counter equals the node's counter still computes its box.
  CoincidentInstance coincident(model->GetLodSet(0), instance->GetMeshData());
  coincident.MatchCounterToNode();
  coincident.UpdateBounds();
  EXPECT_EQ(coincident.GetBoxMin()[0], 9.0f);
  EXPECT_EQ(coincident.GetBoxMax()[2], 3.0f);
}

// Equal bits, or both NaN: which of two NaNs a sum passes on depends on how the compiler orders
// its operands, in the plain loop as well.
bool SameBits(float a, float b) { return (std::isnan(a) && std::isnan(b)) || FloatBits(a) == FloatBits(b); }

// The world box of a mesh box as the plain loop over its eight corners gives it.
void CornerLoopBox(const float* m, const float* boxMin, const float* boxMax, float* lo, float* hi) {
  float c[3];
  float h[3];
  for (int a = 0; a < 3; ++a) {
    c[a] = (boxMin[a] + boxMax[a]) * 0.5f;
    h[a] = boxMax[a] - c[a];
  }
  for (int corner = 0; corner < 8; ++corner) {
    const float x = c[0] + ((corner & 1) ? h[0] : -h[0]);
    const float y = c[1] + ((corner & 2) ? h[1] : -h[1]);
    const float z = c[2] + ((corner & 4) ? h[2] : -h[2]);
    const float w[3] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                        m[2] * x + m[6] * y + m[10] * z + m[14]};
    for (int a = 0; a < 3; ++a) {
      if (corner == 0 || w[a] < lo[a]) lo[a] = w[a];
      if (corner == 0 || w[a] > hi[a]) hi[a] = w[a];
    }
  }
}

// The instance's box comes out of the corner loop to the bit under any node transform, signed
// zeros, infinities and NaNs among the values (ties and NaNs resolve by corner order).
TEST_F(ModelTest, MeshBoundsMatchTheCornerLoop) {
  const float boxMin[3] = {-1.5f, -0.0f, -3.25f};
  const float boxMax[3] = {0.75f, 0.0f, 2.0f};
  std::unique_ptr<StaticModel> model = Read(QuadWithBox(boxMin, boxMax));
  ASSERT_NE(model, nullptr);
  MeshInstance* instance = model->GetLodSet(0)->GetLevel(1);
  SceneNode* root = model->GetNode(0);
  std::mt19937 rng(7);
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, std::nanf(""), 1e-40f, 3e38f};
  auto value = [&]() {
    if (rng() % 4 == 0) return specials[rng() % (sizeof(specials) / sizeof(specials[0]))];
    return std::uniform_real_distribution<float>(-5.0f, 5.0f)(rng);
  };
  for (int round = 0; round < 500; ++round) {
    root->SetPosition(value(), value(), value());
    root->SetRotation(rng() % 3 == 0 ? Quaternion() : Quaternion(value(), value(), value(), value()));
    root->SetScale(rng() % 2 ? Vector3(1, 1, 1) : Vector3(value(), value(), value()));
    root->UpdateWorldTransform();
    instance->UpdateBounds();
    float lo[3];
    float hi[3];
    CornerLoopBox(root->GetWorldMatrix().m, boxMin, boxMax, lo, hi);
    for (int a = 0; a < 3; ++a) {
      ASSERT_TRUE(SameBits(lo[a], instance->GetBoxMin()[a])) << "round " << round << ", axis " << a;
      ASSERT_TRUE(SameBits(hi[a], instance->GetBoxMax()[a])) << "round " << round << ", axis " << a;
    }
  }
}

// A skinned mesh's box is the box of its bones' world positions as the plain loop over every
// sub-mesh's bones takes them (the first sets it, later ones only when strictly beyond); bone
// positions drawn from zeros of both signs, infinities and NaNs make ties and order matter.
TEST_F(ModelTest, SkinnedBoundsMatchTheBoneLoop) {
  AnimatedModel::RegisterMakers();
  std::unique_ptr<StaticModel> model = Read(bake::BuildSkinnedModel(bake::MakeSkinnedCharacter({})), "grunt");
  ASSERT_NE(model, nullptr);
  MeshInstance* instance = model->GetLodSet(0)->GetLevel(1);
  ASSERT_NE(instance, nullptr);
  const MeshData* data = instance->GetMeshData();
  ASSERT_TRUE(data->m_skinned);
  // Every node its own root, so that a node's world position is what it was set to.
  for (uint32_t i = 1; i < model->m_nodeCount; ++i) model->GetNode(static_cast<int>(i))->SetParent(nullptr);
  std::mt19937 rng(11);
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, std::nanf(""), 1e-40f};
  auto value = [&]() {
    if (rng() % 3 != 0) return specials[rng() % (sizeof(specials) / sizeof(specials[0]))];
    return std::uniform_real_distribution<float>(-5.0f, 5.0f)(rng);
  };
  size_t bones = 0;
  for (int round = 0; round < 400; ++round) {
    for (uint32_t i = 0; i < model->m_nodeCount; ++i) {
      SceneNode* node = model->GetNode(static_cast<int>(i));
      node->SetPosition(value(), value(), value());
      node->UpdateWorldTransform();
    }
    instance->UpdateBounds();
    float lo[3] = {};
    float hi[3] = {};
    bool first = true;
    for (int s = 0; s < data->GetSubMeshCount(); ++s) {
      for (const BoneInfluences& bone : static_cast<const SkinnedSubMesh*>(data->GetSubMesh(s))->m_bones) {
        const float* w = &model->GetNode(bone.nodeIndex)->GetWorldMatrix().m[12];
        for (int a = 0; a < 3; ++a) {
          if (first || w[a] < lo[a]) lo[a] = w[a];
          if (first || w[a] > hi[a]) hi[a] = w[a];
        }
        first = false;
        ++bones;
      }
    }
    for (int a = 0; a < 3; ++a) {
      ASSERT_TRUE(SameBits(lo[a], instance->GetBoxMin()[a])) << "round " << round << ", axis " << a;
      ASSERT_TRUE(SameBits(hi[a], instance->GetBoxMax()[a])) << "round " << round << ", axis " << a;
    }
  }
  EXPECT_GT(bones, 400u * 4u);
}

TEST_F(ModelTest, CloneRootIsFreeAndTheHierarchyIsItsOwn) {
  bake::ModelRecord record = QuadModel();
  record.nodes.push_back(Node("Arm", 0));
  record.nodes.push_back(Node("Hand", 1));
  record.nodes[0].position[1] = 4.0f;
  record.nodes[0].scale[0] = 2.0f;
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
  ASSERT_NE(model, nullptr);
  SceneNode anchor;
  model->GetNode(0)->AttachTo(&anchor);
  model->SetAttached(true);
  model->SetLodLevel(2);
  std::unique_ptr<StaticModel> clone(model->Clone());
  EXPECT_EQ(clone->GetNode(0)->GetParent(), nullptr);
  EXPECT_EQ(clone->GetNode(0)->GetAttachTarget(), nullptr);
  EXPECT_FALSE(clone->IsAttached());
  EXPECT_EQ(clone->GetLodLevel(), 2);
  EXPECT_EQ(clone->GetName(), model->GetName());
  EXPECT_EQ(clone->GetNode(2)->GetParent(), clone->GetNode(1));
  EXPECT_EQ(clone->GetNode(1)->GetParent(), clone->GetNode(0));
  EXPECT_EQ(clone->GetNode(0)->GetPosition().y, 4.0f);
  EXPECT_EQ(clone->GetNode(0)->GetScale().x, 2.0f);
  EXPECT_EQ(clone->GetLodSet(0)->m_node, clone->GetNode(0));
  model->GetNode(0)->AttachTo(nullptr);
}

// The model's tree update walks its node array in order when that is a walk of the tree; the
// matrices, stamps and the nodes-changed word must come out as a walk from the root gives them,
// through random transforms, parents inside and outside the array (later nodes, outside nodes
// hung under the model's) and an attached root.
TEST_F(ModelTest, NodeTreeUpdateMatchesAWalkFromTheRoot) {
  constexpr int kNodes = 16;
  constexpr int kOutside = 3;
  bake::ModelRecord record = QuadModel();
  std::mt19937 rng(20261217);
  auto pick = [&rng](int below) { return static_cast<int>(rng() % static_cast<uint32_t>(below)); };
  for (int i = 1; i < kNodes; ++i) record.nodes.push_back(Node("N" + std::to_string(i), static_cast<int16_t>(pick(i))));
  std::unique_ptr<StaticModel> prototype = Read(bake::BuildModel(record));
  ASSERT_NE(prototype, nullptr);
  std::unique_ptr<StaticModel> walked(prototype->Clone());  // by UpdateNodeTree
  std::unique_ptr<StaticModel> tree(prototype->Clone());    // by the root's UpdateTree
  SceneNode outside[2][kOutside];
  SceneNode anchor[2];
  StaticModel* models[2] = {walked.get(), tree.get()};
  auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  int orderedRounds = 0;
  for (int round = 0; round < 400; ++round) {
    const int op = pick(7);
    const int k = 1 + pick(kNodes - 1);
    const int j = pick(kNodes);
    const int o = pick(kOutside);
    const bool detach = pick(2) == 0;
    const Vector3 position(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
    Quaternion rotation(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    const float length = std::sqrt(rotation.Dot(rotation));
    rotation = Quaternion(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
    const Vector3 scale = pick(3) == 0 ? Vector3(uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2)) : Vector3(1, 1, 1);
    std::vector<int> earlier(kNodes);
    for (int i = 1; i < kNodes; ++i) earlier[static_cast<size_t>(i)] = pick(i);
    for (int m = 0; m < 2; ++m) {
      StaticModel& model = *models[m];
      switch (op) {
        case 0:
        case 1: {
          SceneNode* node = model.GetNode(op == 0 ? k : 0);
          node->SetPosition(position);
          node->SetRotation(rotation);
          node->SetScale(scale);
          break;
        }
        case 2:  // any node of the array, a later one too (a loop is refused)
          model.GetNode(k)->SetParent(model.GetNode(j));
          break;
        case 3:  // every node under an earlier one again
          for (int i = 1; i < kNodes; ++i) model.GetNode(i)->SetParent(model.GetNode(earlier[static_cast<size_t>(i)]));
          break;
        case 4:
          outside[m][o].SetParent(detach ? nullptr : model.GetNode(j));
          break;
        case 5:
          outside[m][o].SetParent(nullptr);
          outside[m][o].SetPosition(position);
          break;
        case 6:
          model.GetNode(0)->AttachTo(j % 2 == 0 ? &anchor[m] : nullptr);
          anchor[m].SetPosition(position);
          anchor[m].UpdateWorldTransform();
          break;
      }
    }
    walked->UpdateNodeTree();
    tree->GetNode(0)->UpdateTree();
    bool ordered = true;
    for (int i = 1; i < kNodes; ++i) ordered = ordered && walked->GetNode(i)->GetParent() < walked->GetNode(i);
    for (int o2 = 0; o2 < kOutside; ++o2) ordered = ordered && outside[0][o2].GetParent() == nullptr;
    orderedRounds += ordered ? 1 : 0;
    for (int i = 0; i < kNodes; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", node " + std::to_string(i));
      const SceneNode& a = *walked->GetNode(i);
      const SceneNode& b = *tree->GetNode(i);
      ASSERT_EQ(a.GetParent() ? a.GetParent() - walked->GetNode(0) : -1, b.GetParent() ? b.GetParent() - tree->GetNode(0) : -1);
      ASSERT_EQ(std::memcmp(a.GetWorldMatrix().m, b.GetWorldMatrix().m, sizeof(float) * 16), 0);
      ASSERT_EQ(a.GetWorldStamp(), b.GetWorldStamp());
    }
    for (int o2 = 0; o2 < kOutside; ++o2)
      ASSERT_EQ(std::memcmp(outside[0][o2].GetWorldMatrix().m, outside[1][o2].GetWorldMatrix().m, sizeof(float) * 16), 0);
    ASSERT_EQ(walked->m_nodesChanged, tree->m_nodesChanged) << "round " << round;
  }
  // Both ways were taken many times.
  EXPECT_GT(orderedRounds, 40);
  EXPECT_LT(orderedRounds, 360);
  for (int m = 0; m < 2; ++m) {
    for (SceneNode& node : outside[m]) node.SetParent(nullptr);
    models[m]->GetNode(0)->AttachTo(nullptr);
  }
}

// A model whose prepare does the whole work every frame: the chain above its root, every node
// of its tree, its bounds. The reference the frame's skipping prepare must match.
class FullWalkModel : public StaticModel {
 public:
  explicit FullWalkModel(const StaticModel& prototype) : StaticModel(prototype) {}
  int PrepareRender() override {
    SceneNode* root = GetNode(0);
    root->UpdateWorldTransformRecursive();
    root->UpdateTree();
    UpdateBounds();
    return 1;
  }
};

// Two copies of one small world, a skinned grunt with a club on a node of its tree, a second club
// and a box hung from an anchor node, go through the same random frames: poses, moves of parents
// and of the anchor, attaching and detaching (with and without a move after it), re-parenting,
// outside nodes hung under the grunt and moved there, partial chain updates, hiding, the camera
// moving, the ends of blended and unblended applies. One world's scene culls with the models' own
// prepare, the other's with full walks; every node's world matrix and stamp, every model's
// bounds, camera distance and cull result must agree to the bit after every frame.
TEST_F(ModelTest, FramePrepareMatchesAFullWalk) {
  AnimatedModel::RegisterMakers();
  std::unique_ptr<StaticModel> grunt = Read(bake::BuildSkinnedModel(bake::MakeSkinnedCharacter({})), "grunt");
  bake::ModelRecord clubRecord = QuadModel();
  clubRecord.nodes.push_back(Node("Shaft", 0));
  clubRecord.nodes.push_back(Node("Tip", 1, true));
  clubRecord.lodSets[0].nodeIndex = 1;
  std::unique_ptr<StaticModel> club = Read(bake::BuildModel(clubRecord), "club");
  ASSERT_NE(grunt, nullptr);
  ASSERT_NE(club, nullptr);
  const int gruntNodes = static_cast<int>(grunt->m_nodeCount);

  struct World {
    Scene scene;
    Camera camera;
    SceneNode anchor;
    SceneNode outside[2];
    std::vector<std::unique_ptr<StaticModel>> models;  // club, grunt, club, box
  };
  World worlds[2];
  for (int w = 0; w < 2; ++w) {
    World& world = worlds[w];
    world.camera.SetFieldOfView(1.2f);
    world.camera.SetAspectRatio(1.5f);
    world.camera.SetFarPlane(100.0f);
    world.scene.SetCamera(&world.camera);
    for (const StaticModel* prototype : {club.get(), grunt.get(), club.get(), club.get()}) {
      if (w == 0) world.models.emplace_back(prototype->Clone());
      else world.models.emplace_back(new FullWalkModel(*prototype));
      world.models.back()->SetScene(&world.scene);
    }
  }

  std::mt19937 rng(20261217);
  auto pick = [&rng](int below) { return static_cast<int>(rng() % static_cast<uint32_t>(below)); };
  auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int frame = 0; frame < 600; ++frame) {
    for (int ops = 1 + pick(3); ops > 0; --ops) {
      const int op = pick(15);
      const int m = pick(4);
      const int k = 1 + pick(gruntNodes - 1);
      const int j = pick(gruntNodes);
      const bool flag = pick(2) == 0;
      const int clubNode = 1 + pick(2);
      const Vector3 position(uniform(-2, 2), uniform(-2, 2), uniform(-12, -4));
      const Vector3 offset(uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f));
      Quaternion rotation(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
      const float length = std::sqrt(rotation.Dot(rotation));
      rotation = Quaternion(rotation.x / length, rotation.y / length, rotation.z / length, rotation.w / length);
      for (World& world : worlds) {
        StaticModel& body = *world.models[1];
        StaticModel& model = *world.models[static_cast<size_t>(m)];
        switch (op) {
          case 0:  // a joint posed
            body.GetNode(k)->SetRotation(rotation);
            body.GetNode(k)->SetPosition(body.GetNode(k)->GetPosition() + offset);
            break;
          case 1:  // a model moved
            model.GetNode(0)->SetPosition(position);
            model.GetNode(0)->SetRotation(rotation);
            break;
          case 2:  // the pose's own walk, as an animated model's apply ends
            body.UpdateNodeTree();
            break;
          case 3:  // a club (or the box) hung on a node of the grunt, as weapons are
            if (m == 1) break;
            model.GetNode(0)->AttachTo(body.GetNode(j));
            if (flag) model.GetNode(0)->SetPosition(Vector3());
            break;
          case 4:  // detached, with or without a move after it
            model.GetNode(0)->AttachTo(nullptr);
            if (flag) model.GetNode(0)->SetPosition(position);
            break;
          case 5:
            model.SetVisible(!model.IsVisible());
            break;
          case 6:  // a grunt node under another (a later one leaves the array out of order)
            body.GetNode(k)->SetParent(body.GetNode(flag ? k - 1 : j));
            break;
          case 7:  // the grunt rides the anchor, or leaves it; the anchor moves
            body.GetNode(0)->AttachTo(flag ? &world.anchor : nullptr);
            world.anchor.SetPosition(offset);
            world.anchor.UpdateWorldTransform();
            break;
          case 8:  // one chain brought up to date on its own, as a dummy's position is read
            body.GetNode(j)->UpdateWorldTransformRecursive();
            break;
          case 9:
            world.camera.SetPosition(offset);
            world.camera.SetRotation(rotation);
            break;
          case 10:  // an outside node hung under the grunt, or let go, and moved
            world.outside[flag ? 1 : 0].SetParent(m == 0 ? nullptr : body.GetNode(j));
            world.outside[flag ? 1 : 0].SetPosition(offset);
            break;
          case 11:  // a node of a club moved
            if (m != 1) model.GetNode(clubNode)->SetPosition(offset);
            break;
          case 12:  // an outside node moved where it hangs
            world.outside[flag ? 1 : 0].SetPosition(offset);
            break;
          case 13:  // a blended apply's end: the tree walked and the bounds taken
            body.GetNode(k)->SetRotation(rotation);
            body.UpdateNodeTree();
            body.UpdateBounds();
            break;
          case 14: {  // an unblended apply: a dummy posed, the tree walked, the bounds left stale
            const std::vector<DummyRecord*>& dummies = body.GetDummies();
            SceneNode* node = dummies.empty() ? body.GetNode(k) : dummies[static_cast<size_t>(k) % dummies.size()]->node;
            node->SetRotation(rotation);
            node->SetPosition(node->GetPosition() + offset);
            body.UpdateNodeTree();
            break;
          }
        }
      }
    }
    for (World& world : worlds) world.scene.CullAll();
    for (size_t m = 0; m < worlds[0].models.size(); ++m) {
      const StaticModel& a = *worlds[0].models[m];
      const StaticModel& b = *worlds[1].models[m];
      SCOPED_TRACE("frame " + std::to_string(frame) + ", model " + std::to_string(m));
      for (uint32_t i = 0; i < a.m_nodeCount; ++i) {
        ASSERT_EQ(std::memcmp(a.GetNode(static_cast<int>(i))->GetWorldMatrix().m,
                              b.GetNode(static_cast<int>(i))->GetWorldMatrix().m, sizeof(float) * 16), 0)
            << "node " << i;
        ASSERT_EQ(a.GetNode(static_cast<int>(i))->GetWorldStamp(), b.GetNode(static_cast<int>(i))->GetWorldStamp())
            << "node " << i;
      }
      const Vector3 bounds[2][3] = {{a.GetBoxMin(), a.GetBoxMax(), a.GetSphereCentre()},
                                    {b.GetBoxMin(), b.GetBoxMax(), b.GetSphereCentre()}};
      ASSERT_EQ(std::memcmp(bounds[0], bounds[1], sizeof bounds[0]), 0);
      ASSERT_EQ(a.GetSphereRadius(), b.GetSphereRadius());
      ASSERT_EQ(a.GetCameraDistance(), b.GetCameraDistance());
      ASSERT_EQ(a.GetCullResult(), b.GetCullResult());
    }
    for (int o = 0; o < 2; ++o) {
      ASSERT_EQ(std::memcmp(worlds[0].outside[o].GetWorldMatrix().m, worlds[1].outside[o].GetWorldMatrix().m,
                            sizeof(float) * 16), 0);
    }
  }
  for (World& world : worlds) {
    for (SceneNode& node : world.outside) node.SetParent(nullptr);
    for (auto& model : world.models) model->GetNode(0)->AttachTo(nullptr);
  }
}

}  // namespace
}  // namespace models_test
