// The model cache: one pack read per prototype, fresh clones whose run-time changes stay their
// own, the release and prototype drop rules, lookups by index, refused streams never cached,
// and the reset at engine start.
#include <gtest/gtest.h>

#include "render/Material.h"
#include "render/RenderItem.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/SubMesh.h"
#include "tests/anim/AnimFixtures.h"
#include "tests/models/ModelFixture.h"

namespace models_test {
namespace {

bake::NodeRecord NamedNode(const char* name, int16_t parent, bool dummy, float y) {
  bake::NodeRecord node;
  node.name = name;
  node.parentIndex = parent;
  node.dummy = dummy;
  node.position[1] = y;
  return node;
}

class CacheTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (!m_surface) return;
    bake::ModelRecord broken = QuadModel();
    broken.lodSets[0].nodeIndex = 5;
    bake::PackWriter writer;
    writer.Add("Barrel", bake::BuildModel(QuadModel(0x21, "wood")));
    writer.Add("Crate", bake::BuildModel(QuadModel(0x21, "crate")));
    writer.Add("Broken", bake::BuildModel(broken));
    writer.Add("", bake::BuildModel(QuadModel()));  // an entry without a name
    bake::ModelRecord walker = QuadModel(0x21, "skin");
    walker.nodes.push_back(NamedNode("Bone", 0, false, 0.0f));
    walker.nodes.push_back(NamedNode("Hand_Dummy1", 1, true, 1.0f));
    writer.Add("Walker", bake::BuildModel(walker));
    m_pack = OpenPack(writer, "models");
    ASSERT_NE(m_pack, nullptr);
    ModelCache::SetPack(m_pack);
    m_reads = ModelCache::PrototypeReadCount();
  }
  void TearDown() override {
    ModelCache::SetAnimatedMaker(nullptr);
    ModelTest::TearDown();
  }
  int Reads() const { return ModelCache::PrototypeReadCount() - m_reads; }

  PackArchive* m_pack = nullptr;
  int m_reads = 0;
  Animation m_walk;
};

TEST_F(CacheTest, TwoLoadsReadThePackOnceAndGiveTwoInstances) {
  StaticModel* a = ModelCache::Load(InternedString("Barrel"));
  StaticModel* b = ModelCache::Load(InternedString("barrel"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(Reads(), 1);
  EXPECT_EQ(ModelCache::PrototypeCount(), 1u);
  EXPECT_EQ(ModelCache::InstanceCount(), 2u);
  EXPECT_EQ(a->GetName(), InternedString("Barrel"));
  EXPECT_NE(a->GetLodSet(0)->GetLevel(1), b->GetLodSet(0)->GetLevel(1));
  EXPECT_EQ(a->GetLodSet(0)->GetLevel(1)->GetMeshData(), b->GetLodSet(0)->GetLevel(1)->GetMeshData());
  ModelCache::Release(a);
  ModelCache::Release(b);
}

// Instances of one prototype share only its mesh data: what one changes at run time (a
// material's colour, a node, a dummy's record, the animation it plays) stays its own, and a
// later instance starts from the prototype as read.
TEST_F(CacheTest, AnInstancesRunTimeChangesStayItsOwn) {
  ModelCache::SetAnimatedMaker(AnimatedModel::MakeForCache);
  auto* a = static_cast<AnimatedModel*>(ModelCache::Load(InternedString("Walker"), true));
  auto* b = static_cast<AnimatedModel*>(ModelCache::Load(InternedString("Walker"), true));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Material* aSkin = a->FindMaterial(InternedString("skin"))->material;
  Material* bSkin = b->FindMaterial(InternedString("skin"))->material;
  ASSERT_NE(aSkin, bSkin);
  aSkin->color = 0xFF0000FFu;
  ASSERT_EQ(a->GetDummies().size(), 1u);
  ASSERT_EQ(b->GetDummies().size(), 1u);
  a->GetDummies()[0]->node->SetPosition(3.0f, 0.0f, 0.0f);
  a->GetDummies()[0]->weight = 0.5f;
  anim_test::LoadBytes(m_walk, anim_test::MovingJoint({0, 1000}, {0, 0, 0, 4, 0, 0}), "walk");
  a->m_updateMode = AnimatedModel::kUpdateImmediate;
  ASSERT_EQ(a->SetAnimation(&m_walk, 0, true), 1);
  a->SetTime(500);
  EXPECT_FLOAT_EQ(a->FindNode(InternedString("Bone"))->GetPosition().x, 2.0f);

  StaticModel* c = ModelCache::Load(InternedString("Walker"), true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Reads(), 1);
  for (StaticModel* sibling : {static_cast<StaticModel*>(b), c}) {
    Material* skin = sibling->FindMaterial(InternedString("skin"))->material;
    EXPECT_EQ(skin->color, 0xFFFFFFFFu);
    EXPECT_EQ(sibling->GetLodSet(0)->GetLevel(1)->GetRenderItem(0)->GetMaterial(), skin);
    EXPECT_EQ(sibling->FindNode(InternedString("Bone"))->GetPosition().x, 0.0f);
    const DummyRecord* hand = sibling->GetDummies()[0];
    EXPECT_EQ(hand->node, sibling->FindNode(InternedString("Hand_Dummy1")));
    EXPECT_EQ(hand->node->GetPosition().x, 0.0f);
    EXPECT_EQ(hand->bindPosition[1], 1.0f);
    EXPECT_EQ(hand->weight, 1.0f);
    EXPECT_EQ(static_cast<AnimatedModel*>(sibling)->GetAnimation(), nullptr);
  }
  ModelCache::Release(a);
  ModelCache::Release(b);
  ModelCache::Release(c);
}

TEST_F(CacheTest, LastReleaseDropsEveryPrototype) {
  StaticModel* a = ModelCache::Load(InternedString("Barrel"));
  StaticModel* b = ModelCache::Load(InternedString("Barrel"));
  StaticModel* c = ModelCache::Load(InternedString("Crate"));
  ModelCache::Release(a);
  EXPECT_EQ(ModelCache::PrototypeCount(), 2u);
  ModelCache::Release(b);
  EXPECT_NE(ModelCache::FindPrototype(InternedString("Barrel")), nullptr);
  ModelCache::Release(c);
  EXPECT_EQ(ModelCache::PrototypeCount(), 0u);
  EXPECT_EQ(ModelCache::InstanceCount(), 0u);
  // The mesh data is now unused and goes with the purge.
  EXPECT_EQ(MeshRegistry::PurgeUnused(), 2);
  StaticModel* again = ModelCache::Load(InternedString("Barrel"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Reads(), 3);
  ModelCache::Release(again);
}

TEST_F(CacheTest, DroppingAPrototypeKeepsItsLiveInstancesWorking) {
  StaticModel* a = ModelCache::Load(InternedString("Barrel"));
  StaticModel* b = ModelCache::Load(InternedString("Barrel"));
  ModelCache::Release(b, true);
  EXPECT_EQ(ModelCache::FindPrototype(InternedString("Barrel")), nullptr);
  StaticModel* c = ModelCache::Load(InternedString("Barrel"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Reads(), 2);
  // The old instance still holds its mesh data and materials; both prepare and draw.
  MeshInstance* old = a->GetLodSet(0)->GetLevel(1);
  EXPECT_GE(old->GetMeshData()->m_refCount, 1);
  ASSERT_NE(a->FindMaterial(InternedString("wood")), nullptr);
  a->GetNode(0)->SetPosition(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(a->PrepareRender(), 1);
  EXPECT_EQ(c->PrepareRender(), 1);
  EXPECT_EQ(a->GetSphereCentre().x, 1.0f);
  // Dropping a prototype that is no longer in the table removes nothing else.
  ModelCache::Release(a, true);
  EXPECT_EQ(ModelCache::FindPrototype(InternedString("Barrel")), nullptr);
  EXPECT_EQ(ModelCache::InstanceCount(), 1u);
  ModelCache::Release(c);
}

// A level draws a model and also builds a collision mesh from it. On a device that drops the CPU
// geometry after upload, the drawn model's load let it go; the collision load, which asks to
// keep it, reads the model again instead of getting a model without geometry.
TEST_F(CacheTest, AKeepingLoadReadsAgainAModelWhoseGeometryWentAfterUpload) {
  EngineHooks::SetDeviceClass(4);
  const auto positionsOf = [](StaticModel* model) { return model->GetLodSet(0)->GetLevel(1)->GetPositions(0); };
  StaticModel* drawn = ModelCache::Load(InternedString("Barrel"));
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(positionsOf(drawn), nullptr);
  EXPECT_TRUE(drawn->HasReleasedSourceData());
  SubMesh::KeepSourceData = 1;
  StaticModel* collision = ModelCache::Load(InternedString("Barrel"));
  StaticModel* again = ModelCache::Load(InternedString("Barrel"));
  SubMesh::KeepSourceData = 0;
  ASSERT_NE(collision, nullptr);
  ASSERT_NE(positionsOf(collision), nullptr);
  EXPECT_EQ(positionsOf(collision)[0], -1.0f);
  EXPECT_FALSE(collision->HasReleasedSourceData());
  // Read once more, then served from the fresh prototype, which still holds its geometry.
  EXPECT_EQ(Reads(), 2);
  EXPECT_NE(positionsOf(again), nullptr);
  EXPECT_EQ(ModelCache::PrototypeCount(), 1u);
  // The first instance keeps drawing from its own mesh data.
  EXPECT_GE(drawn->GetLodSet(0)->GetLevel(1)->GetMeshData()->m_refCount, 1);
  EXPECT_EQ(drawn->PrepareRender(), 1);
  ModelCache::Release(again);
  ModelCache::Release(collision);
  ModelCache::Release(drawn);
}

TEST_F(CacheTest, MissingNamesUnnamedEntriesAndRefusedStreamsGiveNull) {
  EXPECT_EQ(ModelCache::Load(InternedString("Nothing")), nullptr);
  EXPECT_EQ(ModelCache::Load(InternedString("Broken")), nullptr);
  EXPECT_TRUE(Logged("node index 5 is outside"));
  EXPECT_EQ(ModelCache::PrototypeCount(), 0u);
  EXPECT_EQ(ModelCache::InstanceCount(), 0u);
  EXPECT_EQ(ModelCache::LoadByIndex(4), nullptr);  // the unnamed entry
  EXPECT_EQ(ModelCache::LoadByIndex(99), nullptr);
  StaticModel* crate = ModelCache::LoadByIndex(2);
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetName(), InternedString("Crate"));
  EXPECT_EQ(ModelCache::Load(InternedString("Barrel"), true), nullptr);  // no animated maker
  EXPECT_TRUE(Logged("animated models are not available"));
  ModelCache::Release(crate);
  ModelCache::Release(nullptr);
}

TEST_F(CacheTest, ReleaseMaterialsClearAndReset) {
  EXPECT_EQ(ModelCache::ReleaseMaterials(), 0);
  StaticModel* a = ModelCache::Load(InternedString("Barrel"));
  StaticModel* b = ModelCache::Load(InternedString("Crate"));
  EXPECT_EQ(ModelCache::ReleaseMaterials(), 2);
  EXPECT_EQ(ModelCache::FindPrototype(InternedString("Barrel"))->GetMaterialEntries().size(), 0u);
  EXPECT_NE(a->FindMaterial(InternedString("wood")), nullptr);
  // An instance the cache never handed out is still deleted; the list keeps the others.
  StaticModel* stranger = ModelCache::FindPrototype(InternedString("Crate"))->Clone();
  ModelCache::Release(stranger);
  EXPECT_EQ(ModelCache::InstanceCount(), 2u);
  EXPECT_EQ(ModelCache::PrototypeCount(), 2u);
  (void)b;
  ModelCache::Clear();
  EXPECT_EQ(ModelCache::PrototypeCount(), 0u);
  EXPECT_EQ(ModelCache::InstanceCount(), 0u);
  EXPECT_EQ(ModelCache::GetPack(), m_pack);
  ModelCache::Reset();
  EXPECT_EQ(ModelCache::GetPack(), nullptr);
  EXPECT_EQ(ModelCache::Load(InternedString("Barrel")), nullptr);
}

}  // namespace
}  // namespace models_test
