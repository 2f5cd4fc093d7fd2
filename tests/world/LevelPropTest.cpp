// Props: a cinematic prop holds its model only while shown (or asked to animate); a prop the
// device does not support never loads, shows or enables; interaction animations are preloaded.
#include "game/level/LevelProp.h"

#include <gtest/gtest.h>

#include "game/application/GameApp.h"
#include "game/level/PlacementBlock.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "scene/ModelCache.h"
#include "scene/Scene.h"
#include "world/WorldFixture.h"

namespace {

using world_test::WorldFixture;

// Checks when a prop holds a model and how its animation behaves when it is culled or moved. Each
// test loads its level anew and fetches props by record id; where device support matters,
// g_deviceClass is set before Load. Showing, hiding and PlayAnimation are then called directly,
// and the model instance tells whether a model was loaded or released. The culling test builds its
// own scene and camera, because PrepareRender relies on the result that a cull test leaves on the
// model. The last test brings its own level with a property animation.
const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
  int AttachType
  int Bind_To_Entity
end
struct 1002 ModelData
  int Model
  int Animation
  bool Loop
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
  bool CanBeDestructed
  bool UseForCinematics
  bool Can_Interact
  int Animation1
  int Animation2
  int minDeviceRender
  bool "Use Cutoff"
end
object 1 LevelProp "Actor"
  Position { id 0
    Position 2 0 0
  }
  Model { id 0
    Model 1
  }
  CanBeDestructed false
  UseForCinematics true
end
object 2 LevelProp "Rider"
  Position { id 0
    AttachType 1
    Bind_To_Entity 1
  }
  Model { id 0
    Model 2
  }
  CanBeDestructed false
end
object 3 LevelProp "Lever"
  Model { id 0
    Model 1
  }
  CanBeDestructed false
  Can_Interact true
  Animation1 1
  Animation2 0
end
object 4 LevelProp "Luxury"
  Model { id 0
    Model 2
  }
  CanBeDestructed false
  minDeviceRender 2
end
object 5 LevelProp "Spinner"
  Model { id 0
    Model 1
    Animation 1
    Loop true
  }
  CanBeDestructed false
  "Use Cutoff" true
end
)";

class Props : public WorldFixture {
 protected:
  // Returns a reference without checking the lookup, so the id has to exist in the loaded source
  // and belong to a LevelProp.
  LevelProp& Prop(int32_t id) { return *static_cast<LevelProp*>(GetLevelObjectById(id)); }
};

TEST_F(Props, ACinematicPropHoldsItsModelOnlyWhileShown) {
  g_deviceClass = 4;
  Load(kSource);
  LevelProp& actor = Prop(1);
  ASSERT_TRUE(actor.IsCinematic());
  EXPECT_EQ(actor.GetModelInstance().GetModel(), nullptr) << "not loaded at start";
  EXPECT_FALSE(actor.GetModelInstance().IsVisible()) << "hidden at reset";

  // Showing is what triggers the load; the model then has to appear at the placement's position,
  // although it was absent when the placement was set up.
  actor.SetVisible(true);
  ASSERT_NE(actor.GetModelInstance().GetModel(), nullptr);
  EXPECT_EQ(actor.GetModelInstance().GetPosition(), Vector3(2, 0, 0));
  EXPECT_NE(ModelCache::FindPrototype(InternedString("Walker")), nullptr);

  actor.SetVisible(false);
  EXPECT_EQ(actor.GetModelInstance().GetModel(), nullptr);
  // Records 3 and 5 use model 1 as well, yet the lookup finds nothing: the prototype goes when
  // this prop is hidden, whatever other props were built from it.
  EXPECT_EQ(ModelCache::FindPrototype(InternedString("Walker")), nullptr) << "its prototype is dropped too";
  // "Rider" is bound to record 1. Without the actor's model there is nothing to follow, so its
  // binding is suspended and not removed; showing the actor resumes it.
  EXPECT_TRUE(Prop(2).GetPlacement()->m_bindingSuspended) << "what rides on it waits";

  // Asked to animate while hidden, it shows itself first.
  actor.PlayAnimation(objects_test::kShortMove, true, false, 0);
  // One call has to do everything that SetVisible(true) does, load, show and resume the rider's
  // binding, before the animation can be attached to a model.
  ASSERT_NE(actor.GetModelInstance().GetModel(), nullptr);
  EXPECT_TRUE(actor.GetModelInstance().IsVisible());
  EXPECT_NE(actor.GetModelInstance().GetAnimation(), nullptr);
  EXPECT_FALSE(Prop(2).GetPlacement()->m_bindingSuspended);
}

TEST_F(Props, AnUnsupportedPropNeverLoadsShowsOrEnables) {
  // "Luxury" has minDeviceRender 2, and a device class of exactly 2 is not enough.
  g_deviceClass = 2;
  Load(kSource);
  LevelProp& luxury = Prop(4);
  EXPECT_FALSE(luxury.IsSupported());
  EXPECT_EQ(luxury.GetModelInstance().GetModel(), nullptr);
  EXPECT_FALSE(luxury.IsEnabled());
  luxury.SetEnabled(true);
  luxury.SetVisible(true);
  EXPECT_FALSE(luxury.IsEnabled());
  EXPECT_FALSE(luxury.GetModelInstance().IsVisible());
  // PlayAnimation loads the model of a hidden cinematic prop; for an unsupported prop it must not
  // open that way round the device check.
  luxury.PlayAnimation(objects_test::kShortMove, true, false, 0);
  EXPECT_EQ(luxury.GetModelInstance().GetModel(), nullptr);
  // Puts the shared device class back, since later tests read the same global.
  g_deviceClass = 4;
}

TEST_F(Props, InteractionAnimationsArePreloaded) {
  g_deviceClass = 4;
  Load(kSource);
  LevelProp& lever = Prop(3);
  // Slots count from zero: slot 0 is the record's Animation1 with id 1, slot 1 is Animation2 with
  // id 0.
  EXPECT_NE(lever.GetInteractionAnimation(0), nullptr);
  EXPECT_EQ(lever.GetInteractionAnimation(1), nullptr) << "an id of 0 names none";
}

TEST_F(Props, ACulledAnimatedPropSkipsPoseEvaluationsByItsDistanceAndStagger) {
  g_deviceClass = 4;
  Load(kSource);
  // A fixed stagger of 2 replaces the usual source, so the skip counts below can be worked out by
  // hand. The source is static and shared by all model objects, which is why the test ends by
  // resetting it.
  ModelObject::SetStaggerSource([](const ModelObject&) { return 2; });
  LevelProp& spinner = Prop(5);
  AnimatedModel* model = spinner.GetModelInstance().GetModel();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->GetAnimation(), nullptr);
  Scene scene;
  Camera camera;
  scene.SetCamera(&camera);
  // With the cut-off at 10, both camera distances used below, 256 and 64, lie well beyond it.
  scene.SetDistanceCutoff(10.0f);
  scene.SetCutoffRadiusLimit(100.0f);
  model->SetSphere(Vector3(0, 0, 0), 1.0f);

  // Beyond the cut-off 256 units away: min(8 + 2, 12) frames are skipped.
  camera.SetPosition(256, 0, 0);
  // The camera has to be updated after each move and before the cull test, which measures from the
  // camera.
  camera.Update();
  scene.CullTest(model);
  ASSERT_EQ(model->GetCullResult(), kCullRejected);
  spinner.PrepareRender();
  EXPECT_EQ(spinner.GetSkipCounter(), 10);
  // While the counter is above zero, each call only takes one off, so ten calls bring it from 10
  // down to 0.
  for (int i = 0; i < 10; ++i) spinner.PrepareRender();
  EXPECT_EQ(spinner.GetSkipCounter(), 0);

  // 64 units away: min(10, 3).
  camera.SetPosition(64, 0, 0);
  camera.Update();
  scene.CullTest(model);
  // The counter stands at 0 again, so this call works out a new skip from the nearer distance: the
  // cap is now 3, and 8 + 2 is cut down to it.
  spinner.PrepareRender();
  EXPECT_EQ(spinner.GetSkipCounter(), 3);
  ModelObject::SetStaggerSource(nullptr);
}

// A prop whose property animation only turns it keeps a position a script gave it: each step
// of the animation starts from where the model stands, not from the placement.
TEST_F(Props, AMovedPropWithATurningAnimationStaysWhereItWasMoved) {
  // The table has a single track, for rotation. The last four numbers of each key are the
  // quaternion: no turn at 0 and a quarter turn about z at 1000. As no track names the position,
  // any jump back to (1, 2, 0) would come from the placement.
  Load(R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
  table Animation
end
object 1 LevelProp "Vane"
  Position { id 0
    Position 1 2 0
  }
  Model { id 0
    Model 2
  }
  Animation table 1000 1 {
    track "Position/Rotation" rot
    key 0
      value 0 0 0 0 0 1
    key 1000
      value 0 0 0 0 0.7071068 0.7071068
  }
end
)");
  LevelProp& vane = Prop(1);
  // A duration of 0 puts the prop at the target at once, so the whole animation runs from the new
  // place.
  vane.StartMove(Vector3(1, 2, 0), Vector3(5, -3, 0), 0, 0, 0);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(vane.GetModelInstance().GetPosition(), Vector3(5, -3, 0));
  // Ten steps of 40 ms are 400 ms of the 1000; an even turn of 36 degrees gives z about 0.31, well
  // above the limit of 0.1.
  EXPECT_GT(vane.GetModelInstance().GetRotation().z, 0.1f) << "it turns as it stands";
}

}  // namespace
