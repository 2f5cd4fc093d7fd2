// Mesh instances queue their render items every frame: all of them for a model inside the
// frustum, none for a mesh whose sphere lies beyond a plane when the model straddles it; an
// item's matrix is refreshed only when its node moved; unregistered items queue again.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/RenderItem.h"
#include "render/gles2/GLES2VertexData.h"
#include "scene/Camera.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/Scene.h"
#include "tests/models/ModelFixture.h"

namespace models_test {
namespace {

class CountingItem : public RenderItem {
 public:
  void Register() override { ++registers; }
  void Invalidate() override { ++invalidates; }
  void Unregister() override { ++unregisters; }
  int registers = 0;
  int invalidates = 0;
  int unregisters = 0;
};

// Records what is queued and keeps the matrices it is given; vertex data of the 2.0 back end so that sub-meshes load as usual.
class QueueDriver : public RenderDriver {
 public:
  InternedString GetName() override { return InternedString(kGLES2DriverName); }
  RenderItem* NewRenderItem() override { return new CountingItem; }
  VertexData* NewVertexData(int p, int n, int c, int u, int i) override {
    return new GLES2VertexData(p, n, c, u, i, 2);
  }
  int QueueRenderItem(RenderItem* item) override {
    queued.push_back(item);
    return 1;
  }
  // The camera builds its frustum from the matrices the driver holds.
  void SetMatrix(int slot, const float* matrix) override {
    if (slot < 0 || slot >= kMatrixSlotCount) return;
    if (matrix) std::copy(matrix, matrix + 16, matrices[slot]);
    else MatrixSetIdentity(matrices[slot]);
  }
  const float* GetMatrix(int slot) override { return matrices[slot]; }
  std::vector<RenderItem*> queued;
  float matrices[kMatrixSlotCount][16] = {};
};

class Straddler : public StaticModel {
 public:
  explicit Straddler(const StaticModel& prototype) : StaticModel(prototype) {}
  void SetCull(int32_t result) { m_cullResult = result; }
};

TEST_F(ModelTest, ItemsQueueByFrustumStateAndRefreshOnlyWhenTheNodeMoved) {
  QueueDriver driver;
  g_platform->m_renderDriver = &driver;
  {
    // Two meshes: one on the root in front of the camera, one on a node far to the right.
    bake::ModelRecord record = QuadModel();
    bake::NodeRecord side;
    side.name = "Side";
    side.parentIndex = 0;
    side.position[0] = 100.0f;
    record.nodes.push_back(side);
    record.lodSets.push_back(record.lodSets[0]);
    record.lodSets[1].nodeIndex = 1;
    std::unique_ptr<StaticModel> prototype = Read(bake::BuildModel(record));
    ASSERT_NE(prototype, nullptr);
    Straddler model(*prototype);
    model.GetNode(0)->SetPosition(0.0f, 0.0f, -10.0f);
    model.PrepareRender();

    Scene scene;
    Camera camera;
    scene.SetCamera(&camera);
    camera.Update();
    Scene::Current = &scene;
    auto* front = static_cast<CountingItem*>(model.GetLodSet(0)->GetLevel(1)->GetRenderItem(0));
    auto* right = static_cast<CountingItem*>(model.GetLodSet(1)->GetLevel(1)->GetRenderItem(0));
    EXPECT_EQ(front->registers, 1);

    model.SetCull(kCullInside);
    model.Render();
    EXPECT_EQ(driver.queued.size(), 2u);
    EXPECT_EQ(front->lod, 1);
    const int invalidatesBefore = front->invalidates;

    driver.queued.clear();
    model.SetCull(kCullCrossing);
    model.Render();
    ASSERT_EQ(driver.queued.size(), 1u);
    EXPECT_EQ(driver.queued[0], front);
    EXPECT_EQ(front->invalidates, invalidatesBefore);  // the node did not move

    // Moving the root refreshes the item's position and matrix once.
    model.GetNode(0)->SetPosition(0.0f, 1.0f, -10.0f);
    model.PrepareRender();
    driver.queued.clear();
    model.Render();
    EXPECT_EQ(front->invalidates, invalidatesBefore + 1);
    EXPECT_FLOAT_EQ(front->position[1], model.GetSphereCentre().y);
    EXPECT_EQ(front->GetWorldMatrix(), model.GetNode(0)->GetWorldMatrix().m);

    // Hidden: items unregistered; shown again: queued without registering anew.
    model.SetVisible(false);
    EXPECT_EQ(front->unregisters, 1);
    EXPECT_EQ(right->unregisters, 1);
    model.SetVisible(true);
    driver.queued.clear();
    model.SetCull(kCullInside);
    model.Render();
    EXPECT_EQ(driver.queued.size(), 2u);
    EXPECT_EQ(front->registers, 1);
    Scene::Current = nullptr;
  }
  g_platform->m_renderDriver = m_driver;
}

}  // namespace
}  // namespace models_test
