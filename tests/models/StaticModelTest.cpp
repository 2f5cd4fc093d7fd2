// Static models: dummy records and their order, clones shaped like a fresh read of their
// source, node lookup, the LOD hysteresis, materials shared within a model and apart in a clone,
// bounds, what a clone does not inherit, and the node tree update against a walk of the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "render/Material.h"
#include "render/RenderItem.h"
#include "render/Texture.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "tests/models/ModelFixture.h"

namespace models_test {
namespace {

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
  bake::ModelRecord record = QuadModel();
  bake::MeshDataRecord& mesh = record.lodSets[0].levels[0].mesh;
  const float lo[3] = {-1, -2, -3};
  const float hi[3] = {1, 2, 3};
  std::copy(lo, lo + 3, mesh.boxMin);
  std::copy(hi, hi + 3, mesh.boxMax);
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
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

}  // namespace
}  // namespace models_test
