// The state tracks and attributes that reach the camera and the HUD: CSHAKE_ starts the level's
// n-th camera shake, ForceZoom and ZoomTransitionTime go to the camera while the owner is its
// target, FADE_ starts a HUD fade unless that mode already runs; and the HUD fade itself, its
// steps and the black it lays over a real frame.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "StatesFixture.h"
#include "anim/AnimFixtures.h"
#include "core/PackArchive.h"
#include "game/characters/Character.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CameraData.h"
#include "gles2/GLES2Fixture.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/Camera.h"
#include "scene/ModelCache.h"
#include "support/ModelPacks.h"
#include "tests/camera/CameraFixture.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace states_test {
namespace {

constexpr int32_t kHeroId = 230;

class Actor : public Character {};

const char* const kSource = R"(
machine cam 9
state idle
  attr StateType 0
  anim 1
state zoomed
  attr StateType 0
  fattr ForceZoom 3.5
  fattr ZoomTransitionTime 250
  anim 1
state shaking
  attr StateType 0
  anim 1
    track CSHAKE_hit
      event 40 10 2
state nothing
  attr StateType 0
  anim 1
    track CSHAKE_none
      event 40 10 3
state fading
  attr StateType 0
  anim 1
    track FADE_dark
      event 40 300 2
)";

// Two shakes (the second twice as strong), a look target bound to the hero and a camera that
// looks at it.
const char* const kObjects = R"(
object 1 CameraTarget "Eye"
  Num 0
  Position1 { id 0
    Position 0 -10 4
  }
end
object 2 CameraTarget "Look"
  Num 0
  Position1 { id 0
    Position 0 0 0
    Bind_To_Entity 230
    AttachType 1
  }
end
object 10 CameraData "Follow"
  CameraData { id 0
    Type { id 0
      Type 0
      PositionDummy 1
    }
    CameraConfigData { id 0
      CameraSpeed 0.25
    }
    UsePositionDummy true
    PositionTarget 2
  }
end
object 60 CameraShakeDef "Light"
  totalTime 400
  posTime 100
  posOffset 1
  negOffset 0.5
  numLoops 0
  loopScale 100
  ShakeMode 0
end
object 61 CameraShakeDef "Heavy"
  totalTime 400
  posTime 100
  posOffset 2
  negOffset 1
  numLoops 0
  loopScale 100
  ShakeMode 0
end
)";

class CameraAndFadeTracksTest : public camera_test::CameraLevelTest {
 protected:
  void SetUp() override {
    m_oldBundle = host::BundleDir();
    m_temp = std::make_unique<ss_test::ScopedTempDir>("camera_tracks");
    host::SetBundleDir(m_temp->Path());
    bake::ModelRecord model;
    bake::NodeRecord root;
    root.name = "Bone";
    model.nodes = {root};
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(model));
    ASSERT_TRUE(models.WriteTo(m_temp->Path() + "/models"));
    bake::PackWriter anims;
    anims.Add("Still", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(anims.WriteTo(m_temp->Path() + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    const std::string bytes = Compile(kSource);
    ASSERT_TRUE(host::WriteFileAtomic(m_temp->Path() + "/states_game", bytes.data(), bytes.size()));
    ASSERT_TRUE(m_library.Read("states_game", 0));
    m_library.MarkUsed(9);
    ASSERT_TRUE(m_library.Reload("states_game"));

    // The level's objects and the hero, whom the level owns and the look target binds to.
    std::string level, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(std::string(camera_test::kClasses) + kObjects, level, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(level.data()), level.size()));
    LevelObjectFactory::ClearPrepareSteps();
    RegisterCameraKinds();
    LevelFactoryContext context;
    LevelObjectFactory::Run(m_file, context);
    m_hero = new Actor();
    m_hero->SetId(kHeroId);
    LevelObjectList.push_back(m_hero);
    ClearLevelLookups();
    LinkLevelDefinitions();
    for (LevelObject* object : LevelObjectList) {
      if (object != m_hero) object->Start();
    }
    ASSERT_TRUE(m_hero->GetModelInstance().LoadModel(1));
    Machine().Init(m_hero, &m_library, 9);
    ASSERT_NE(Machine().GetGraph(), nullptr);
    Machine().ChangeState(0, true, true);

    CameraMgr::GetInstance()->StartLevel(&m_camera);
    CameraMgr::GetInstance()->SetCamera(&Object<CameraData>(10)->GetConfig(), 0, true);
    CameraMgr::GetInstance()->Update(40);
    GamePlayUI::DestroyInstance();
  }
  void TearDown() override {
    GamePlayUI::DestroyInstance();
    CameraLevelTest::TearDown();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    host::SetBundleDir(m_oldBundle);
  }
  CharacterStateMachine& Machine() { return *m_hero->GetStateMachine(); }
  CameraController* Controller() { return CameraMgr::GetInstance()->GetController(); }
  // The hero's first step sees the window 0..0, the second 0..40.
  void Enter(int32_t state) {
    Machine().ChangeState(state, true, true);
    m_hero->Update(40);
    m_hero->Update(40);
  }

  std::string m_oldBundle;
  std::unique_ptr<ss_test::ScopedTempDir> m_temp;
  PackArchive m_models;
  PackArchive m_anims;
  StateMachineLibrary m_library;
  Actor* m_hero = nullptr;  // owned by the level
  Camera m_camera;
};

TEST_F(CameraAndFadeTracksTest, ShakeTrackStartsTheNumberedShake) {
  ASSERT_EQ(Controller()->GetShakeOffset(), 0.0f);
  // A value beyond the table starts nothing.
  Enter(3);
  CameraMgr::GetInstance()->Update(40);
  EXPECT_EQ(Controller()->GetShakeOffset(), 0.0f);
  // Value 2 is the second record: 40 ms into its rising 100 ms, twice the first one's offset.
  Enter(2);
  CameraMgr::GetInstance()->Update(40);
  EXPECT_NEAR(Controller()->GetShakeOffset(), 2.0f * std::sin(72.0f * 0.017453292f), 1e-4f);
}

TEST_F(CameraAndFadeTracksTest, ForceZoomFollowsTheStateWhileTheOwnerIsTheTarget) {
  ASSERT_TRUE(CameraMgr::GetInstance()->IsCameraTarget(m_hero));
  Machine().ChangeState(1, true, true);
  EXPECT_FLOAT_EQ(Controller()->GetForceZoom(), 3.5f);
  // A state without the attribute takes the zoom off again.
  Machine().ChangeState(0, true, true);
  EXPECT_FLOAT_EQ(Controller()->GetForceZoom(), -1.0f);

  // Another character's states leave the camera alone.
  Actor other;
  ASSERT_TRUE(other.GetModelInstance().LoadModel(1));
  other.GetStateMachine()->Init(&other, &m_library, 9);
  EXPECT_FALSE(CameraMgr::GetInstance()->IsCameraTarget(&other));
  other.GetStateMachine()->ChangeState(1, true, true);
  EXPECT_FLOAT_EQ(Controller()->GetForceZoom(), -1.0f);
}

TEST_F(CameraAndFadeTracksTest, FadeTrackStartsAFadeUnlessThatModeRuns) {
  Enter(4);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  EXPECT_EQ(hud->GetFadeMode(), GamePlayUI::kFadeIn);
  EXPECT_EQ(hud->GetFadeDuration(), 300);
  EXPECT_FLOAT_EQ(hud->GetFadeMaxAlpha(), 1.0f);
  EXPECT_EQ(hud->GetFadeElapsed(), 0);

  // The same mode already running is left as it is.
  hud->StartFade(GamePlayUI::kFadeIn, 900, 0.5f);
  hud->UpdateFade(100);
  Enter(4);
  EXPECT_EQ(hud->GetFadeDuration(), 900);
  EXPECT_EQ(hud->GetFadeElapsed(), 100);
  EXPECT_FLOAT_EQ(hud->GetFadeMaxAlpha(), 0.5f);
}

TEST(HudFade, ModesStepsAndAlpha) {
  GamePlayUI hud;
  EXPECT_EQ(hud.GetFadeMode(), GamePlayUI::kFadeNone);
  EXPECT_EQ(hud.GetFadeAlpha(), 0);
  struct Case {
    int32_t mode;
    int32_t duration;
    float maximum;
    int32_t elapsed;
    int32_t alpha;
    int32_t modeAfter;
  } cases[] = {
      {GamePlayUI::kFadeOut, 1000, 1.0f, 250, 191, GamePlayUI::kFadeOut},
      {GamePlayUI::kFadeOut, 1500, 1.0f, 1500, 0, GamePlayUI::kFadeNone},  // ends at its duration
      {GamePlayUI::kFadeIn, 500, 0.8f, 250, 102, GamePlayUI::kFadeIn},
      {GamePlayUI::kFadeIn, 500, 0.8f, 9000, 204, GamePlayUI::kFadeIn},  // stays at the maximum
      {GamePlayUI::kFadeFromOpaque, 1000, 0.5f, 500, 191, GamePlayUI::kFadeFromOpaque},
      {GamePlayUI::kFadeIn, 0, 1.0f, 0, 0, GamePlayUI::kFadeIn},  // duration raised to 1
      {GamePlayUI::kFadeIn, -50, 1.0f, 1, 255, GamePlayUI::kFadeIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.duration << " " << c.elapsed);
    hud.StartFade(c.mode, c.duration, c.maximum);
    EXPECT_GE(hud.GetFadeDuration(), 1);
    if (c.elapsed > 0) hud.Update(c.elapsed);
    EXPECT_EQ(hud.GetFadeMode(), c.modeAfter);
    EXPECT_EQ(hud.GetFadeAlpha(), c.alpha);
    EXPECT_LE(hud.GetFadeElapsed(), hud.GetFadeDuration());
  }
  // Complete only while a mode-1 fade sits at its duration: it ends at that very update.
  hud.StartFade(GamePlayUI::kFadeOut, 100, 1.0f);
  hud.UpdateFade(60);
  EXPECT_FALSE(hud.IsFadeComplete());
  hud.UpdateFade(60);
  EXPECT_FALSE(hud.IsFadeComplete());
  EXPECT_EQ(hud.GetFadeMode(), GamePlayUI::kFadeNone);
}

using HudFadeDraw = gles2_test::GLES2Test;

TEST_F(HudFadeDraw, TheFadeDarkensTheWholeFrame) {
  GamePlayUI hud;
  auto drawn = [&]() {
    BeginFrame(0xFFFFFFFFu);
    hud.Draw();
    EndFrame();
    return m_surface->ReadPixels();
  };
  std::vector<uint8_t> pixels = drawn();
  EXPECT_EQ(At(pixels, 320, 160, 240), (std::vector<int>{255, 255, 255, 255}));  // no fade
  hud.StartFade(GamePlayUI::kFadeIn, 400, 1.0f);
  hud.Update(200);  // half-way: alpha 127 over white
  pixels = drawn();
  for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {160, 240}, {319, 479}}) {
    const std::vector<int> p = At(pixels, 320, x, y);
    EXPECT_NEAR(p[0], 128, 2) << x << "," << y;
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_NEAR(p[2], 128, 2);
  }
  hud.Update(400);  // at the maximum: black
  pixels = drawn();
  EXPECT_EQ(At(pixels, 320, 160, 240), (std::vector<int>{0, 0, 0, 255}));
}

}  // namespace
}  // namespace states_test
