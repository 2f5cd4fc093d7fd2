// The frame that is not drawn (the headless --no-drawing run) leaves what a drawn frame leaves
// for the steps: the scene's cull result and camera distance of every model, a culled model
// behind the camera left unposed but for its dummy nodes, and the attached-position camera
// placed once more for the frame.
#include <gtest/gtest.h>

#include <vector>

#include "game/application/LevelLists.h"
#include "game/application/StateManager.h"
#include "game/characters/Npc.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/CameraData.h"
#include "game/level/LevelObject.h"
#include "game/level/ModelInstance.h"
#include "scene/AnimatedModel.h"
#include "scene/Renderable.h"
#include "scene/SceneNode.h"
#include "tests/gameplay/LevelPassFixture.h"

namespace gameplay_test {
namespace {

struct CullRecord {
  const Renderable* renderable;
  int32_t result;
  float distance;
};

class LevelPassUndrawn : public LevelPassTest {
 public:
  void DrawnFrame() { Frame(); }

 protected:
  GameplayState* Play(int32_t level) {
    GameplayState* state = LoadAndPlay(level);
    EXPECT_TRUE(SkipTheOpening());
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    return state;
  }
  // Every registered renderable's cull result and camera distance.
  std::vector<CullRecord> CullResults() const {
    std::vector<CullRecord> out;
    for (const Renderable* r : m_app->GetScene()->GetRenderables()) {
      if (r) out.push_back({r, r->GetCullResult(), r->GetCameraDistance()});
    }
    return out;
  }
  static void UndrawnFrame() { StateManager::PrepareUndrawnFrame(); }
  Camera* SceneCamera() const { return m_app->GetScene()->GetCamera(); }
  // The first NPC of the level with an animated, visible model.
  static Npc* AnimatedNpc() {
    for (LevelObject* actor : ActorList) {
      if (!actor || actor->GetClassId() != Npc::kRecordType || !actor->IsEnabled()) continue;
      auto* npc = static_cast<Npc*>(actor);
      AnimatedModel* model = npc->GetModelInstance().GetModel();
      if (model && model->GetAnimation() && model->IsVisible()) return npc;
    }
    return nullptr;
  }
};

TEST_F(LevelPassUndrawn, UndrawnFramesCullEveryModelAsTheDrawnFrameDoesAndLeaveACulledModelBehindTheCameraUnposed) {
  Play(1);
  Npc* npc = AnimatedNpc();
  ASSERT_NE(npc, nullptr);
  AnimatedModel* model = npc->GetModelInstance().GetModel();
  // Undrawn frames only from here: the NPC stood 8 units behind the camera, on its line of sight.
  UndrawnFrame();
  Camera* camera = SceneCamera();
  const Vector3 behind = camera->GetWorldPosition() - camera->GetForward() * 8.0f;
  npc->GetModelInstance().SetPosition(behind);
  for (int i = 0; i < 3; ++i) {
    Step();
    UndrawnFrame();
  }
  // A second undrawn frame culls the pose the first one applied, as the drawn frame next will.
  UndrawnFrame();
  const std::vector<CullRecord> undrawn = CullResults();
  EXPECT_EQ(model->GetCullResult(), kCullRejected);

  // The drawn frame of the same moment culls every model alike.
  Frame();
  const std::vector<CullRecord> drawn = CullResults();
  ASSERT_EQ(drawn.size(), undrawn.size());
  int rejected = 0;
  for (size_t i = 0; i < drawn.size(); ++i) {
    ASSERT_EQ(drawn[i].renderable, undrawn[i].renderable);
    EXPECT_EQ(undrawn[i].result, drawn[i].result) << "renderable " << i;
    EXPECT_EQ(undrawn[i].distance, drawn[i].distance) << "renderable " << i;
    rejected += drawn[i].result == kCullRejected ? 1 : 0;
  }
  EXPECT_GT(rejected, 0);
  EXPECT_LT(rejected, static_cast<int>(drawn.size()));

  // Behind the camera at most the dummy nodes were posed (the demo's are not animated): the
  // full pose still moves the body's nodes.
  std::vector<Quaternion> before;
  for (int i = 0; SceneNode* node = model->GetNode(i); ++i) before.push_back(node->GetRotation());
  int movedNodes = 0;
  model->ApplyAnimation(false);
  for (int i = 0; SceneNode* node = model->GetNode(i); ++i) {
    if (!node->IsDummy() && node->GetRotation() != before[static_cast<size_t>(i)]) ++movedNodes;
  }
  EXPECT_GT(movedNodes, 0) << "the undrawn frames posed the culled model in full";
}

// Level 5's flight camera rides the flight path. A frame places it once more with no time
// passed: the path point stays, and a camera slower than 1 eases its eye once more toward it.
TEST_F(LevelPassUndrawn, TheFramePlacesTheAttachedCameraOnceMoreDrawnOrNot) {
  GameplayState* state = Play(5);
  g_hero->GetModelInstance().SetPosition(Vector3(-12.0f, 0.0f, 0.0f));
  for (int i = 0; i < 5; ++i) Step();
  CameraMgr* cameras = CameraMgr::GetInstance();
  CameraController* controller = cameras->GetController();
  CameraConfig* flight = cameras->GetCurrentCamera();
  LevelObject* object = GetLevelObjectById(488);
  ASSERT_TRUE(object && object->GetClassId() == CameraData::kRecordType);
  ASSERT_EQ(flight, &static_cast<CameraData*>(object)->GetConfig());
  ASSERT_TRUE(controller->IsAttachedPositionCamera());
  auto* slower = new CameraOffsets(*flight->GetOffsets());
  slower->m_cameraSpeed = 0.5f;
  flight->SetOffsets(slower, true);
  for (int i = 0; i < 25; ++i) Step();  // past the blend from the rail camera
  ASSERT_TRUE(controller->IsSmoothing());
  ASSERT_FALSE(controller->IsBlending());

  struct Case {
    const char* what;
    void (*frame)(LevelPassUndrawn*);
  };
  const Case cases[] = {
      {"drawn", [](LevelPassUndrawn* t) { t->DrawnFrame(); }},
      {"undrawn", [](LevelPassUndrawn*) { UndrawnFrame(); }},
  };
  for (const Case& c : cases) {
    Step();
    ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying) << c.what;
    const Vector3 desired = controller->m_desiredEye;
    const Vector3 lag = controller->m_eye - desired;
    ASSERT_GT(lag.Length(), 0.01f) << c.what;
    c.frame(this);
    EXPECT_LT((controller->m_desiredEye - desired).Length(), 1e-4f) << c.what << ": the path point moved";
    const Vector3 eased = controller->m_eye - desired;
    EXPECT_LT((eased - lag * 0.5f).Length(), 1e-4f) << c.what;
    EXPECT_LT((SceneCamera()->GetPosition() - controller->m_eye).Length(), 1e-4f) << c.what;
  }
}

}  // namespace
}  // namespace gameplay_test
