// Level lights: attenuation keys left out, fades started by the script and by visibility cells,
// the light's node pose, following a running placement, checkpoint state, and who frees the
// light whichever of the object and the light manager goes first.
#include <gtest/gtest.h>

#include "core/Stream.h"
#include "game/level/LevelLight.h"
#include "game/level/LightMgr.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

const char* kLightSource = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
struct 1003 LightParams
  int Type
  float Constant_Attenuation
  float Linear_Attenuation
  float Radius
  color Diffuse_Color
  float Diffuse_Intensity
  int FadeInTime
  int FadeOutTime
end
class 54 LevelLight
  bool IsTemplate
  block Position PlacementData
  block Params LightParams
end
object 1 LevelLight "Lamp"
  IsTemplate false
  Position { id 0
    Position 1 2 3
    Rotation 0 0 0.7071068 0.7071068
  }
  Params { id 0
    Type 1
    Constant_Attenuation 0.3
    Radius 20
    Diffuse_Color 0xFF808080
    Diffuse_Intensity 1
    FadeInTime 400
    FadeOutTime 200
  }
end
object 2 LevelLight "Bare"
  Params { id 0
  }
end
)";

class LevelLightTest : public ::testing::Test {
 protected:
  void TearDown() override { LightMgr::Destroy(); }
  static uint32_t Diffuse(const LevelLight& light) { return light.GetLight()->GetEngineLight()->Params().m_diffuse; }
  static bool Lit(const LevelLight& light) { return light.GetLight()->GetEngineLight()->IsActive(); }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) LightMgr::Get()->Update(40);
  }
  SourceLevel m_level{kLightSource};
};

TEST_F(LevelLightTest, MissingKeysGiveZeroAttenuationsAndTheConstructedDefaults) {
  LevelLight bare;
  bare.Load(m_level.Record(2));
  const LightParams& p = bare.GetDefinition()->m_params;
  EXPECT_EQ(p.m_kind, 3) << "no \"Type\": the light parameters' default";
  EXPECT_FLOAT_EQ(p.m_constantAttenuation, 0.0f);
  EXPECT_FLOAT_EQ(p.m_linearAttenuation, 0.0f);
  EXPECT_FLOAT_EQ(p.m_quadraticAttenuation, 0.0f);
  EXPECT_EQ(p.m_diffuse, 0xFF000000u);
  EXPECT_EQ(bare.GetDefinition()->m_fadeInTime, 0);

  LevelLight lamp;
  lamp.Load(m_level.Record(1));
  const LightParams& q = lamp.GetDefinition()->m_params;
  EXPECT_FLOAT_EQ(q.m_constantAttenuation, 3.0f);
  EXPECT_FLOAT_EQ(q.m_quadraticAttenuation, 0.0f);
}

TEST_F(LevelLightTest, PoseComesFromThePlacementAndFadesFollowScriptAndCells) {
  LevelLight lamp;
  lamp.Load(m_level.Record(1));
  lamp.Start();
  EXPECT_EQ(lamp.GetLightPosition(), Vector3(1, 2, 3));
  EXPECT_NEAR(lamp.GetLightRotation().z, 0.7071068f, 1e-6f);
  Steps(10);
  EXPECT_TRUE(Lit(lamp));
  EXPECT_EQ(Diffuse(lamp), 0xFF808080u);

  // The script's fade out over 400 ms: half way dimmed, then dark.
  lamp.StartFade(false, 400);
  Steps(5);
  EXPECT_EQ(Diffuse(lamp), 0x7F404040u);
  Steps(5);
  EXPECT_FALSE(Lit(lamp));
  lamp.StartFade(true, 80);
  Steps(1);
  EXPECT_EQ(Diffuse(lamp), 0x7F404040u);
  Steps(1);
  EXPECT_EQ(Diffuse(lamp), 0xFF808080u);

  // Fading out a disabled, hidden light makes it visible and enabled again.
  lamp.SetEnabled(false);
  lamp.SetVisible(false);
  lamp.StartFade(true, 0);
  EXPECT_TRUE(lamp.IsEnabled());
  EXPECT_TRUE(lamp.GetModelInstance().IsVisible());
  EXPECT_TRUE(Lit(lamp));

  // Hidden by its cell: out over the fade-out time (200 ms); a fade in stays off meanwhile.
  lamp.SetHiddenByCell(true);
  Steps(2);
  EXPECT_TRUE(Lit(lamp));
  Steps(3);
  EXPECT_FALSE(Lit(lamp));
  lamp.StartFade(true, 40);
  Steps(2);
  EXPECT_FALSE(Lit(lamp));
  lamp.SetHiddenByCell(false);
  Steps(10);
  EXPECT_EQ(Diffuse(lamp), 0xFF808080u);
}

TEST_F(LevelLightTest, FollowsARunningPlacementButKeepsItsRotation) {
  LevelLight lamp;
  lamp.Load(m_level.Record(1));
  lamp.Start();
  lamp.Update(40);
  EXPECT_EQ(lamp.GetLightPosition(), Vector3(1, 2, 3)) << "a free placement is not followed";

  PathCurve curve;
  curve.AddPoint(Vector3(0, 0, 0));
  curve.AddPoint(Vector3(10, 0, 0));
  curve.m_closed = false;
  curve.Build();
  lamp.GetPlacement()->SetRunPath(&curve, 1000);
  const Quaternion rotation = lamp.GetLightRotation();
  for (int i = 0; i < 5; ++i) lamp.Update(100);
  EXPECT_EQ(lamp.GetLightPosition(), lamp.GetPlacement()->m_position);
  EXPECT_GT(lamp.GetLightPosition().x, 1.0f);
  EXPECT_EQ(lamp.GetLightRotation(), rotation);
  lamp.GetPlacement()->SetRunPath(nullptr, 0);
}

TEST_F(LevelLightTest, CheckpointRestoresTheSwitchAndTheLight) {
  LevelLight saved;
  saved.Load(m_level.Record(1));
  saved.Start();
  saved.SetEnabled(false);
  MemoryStream stream;
  stream.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(saved.SaveState(stream));

  LevelLight restored;
  restored.Load(m_level.Record(1));
  restored.Start();
  Steps(10);
  ASSERT_TRUE(Lit(restored));
  stream.Seek(0, kSeekSet);
  ASSERT_TRUE(restored.LoadState(stream));
  EXPECT_FALSE(restored.IsEnabled());
  Steps(5);
  EXPECT_FALSE(Lit(restored)) << "switched off over its fade-out time";
}

TEST_F(LevelLightTest, TheLightIsFreedOnceWhicheverGoesFirst) {
  // The object first: its light leaves the manager's slot.
  LevelLight* first = new LevelLight();
  first->Load(m_level.Record(1));
  first->Start();
  ASSERT_EQ(LightMgr::Peek()->GetLight(0), first->GetLight());
  delete first;
  EXPECT_EQ(LightMgr::Peek()->GetLight(0), nullptr);

  // The manager first (the gameplay state's teardown order): it frees every light, and the
  // object must not free its own again.
  LevelLight* second = new LevelLight();
  second->Load(m_level.Record(1));
  second->Start();
  LightMgr::Destroy();
  delete second;

  // A light never started is never handed over: it frees its light itself.
  LevelLight* bare = new LevelLight();
  bare->Load(m_level.Record(2));
  delete bare;
}

}  // namespace
}  // namespace environment_test
