// The level script's camera, cinematic and text functions against the running demo level 1: its
// opening cinematic (bars, a cut to the intro camera, the greeting, then a blend back); cuts,
// blends, overrides, the field of view and shakes read back from the camera manager; cinematic
// mode entered and left, with a skip that stops at the cinematic's end; loops, the input lock,
// the HUD's visibility, the wave counter and the script's text box.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "game/application/GameApp.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/interface/input/InputState.h"
#include "game/level/CameraData.h"
#include "game/level/LevelProp.h"
#include "game/script/ScriptHost.h"
#include "scene/Camera.h"
#include "tests/script/DemoScriptFixture.h"

namespace gameplay_test {
namespace {

class CameraBindingsTest : public DemoScriptTest {
 protected:
  void SetUp() override {
    DemoScriptTest::SetUp();
    if (HasFatalFailure()) return;
    m_hud = GamePlayUI::PeekInstance();
    ASSERT_NE(m_hud, nullptr);
    m_cameras = CameraMgr::GetInstance();
    ASSERT_NE(m_cameras->GetController(), nullptr);
  }
  // Stops the level's opening script and leaves its cinematic, its camera and its text.
  void Quiet() {
    m_host->StopAll();
    m_hud->EndSlide();
    if (g_scriptTextBox) g_scriptTextBox->Clear();
    m_cameras->SetCamera(m_cameras->GetDefaultCamera(), 0, true);
  }
  // Runs the Lua with the level's entities named first.
  void RunNamed(const std::string& lua) {
    Run("hero = 85 * 16 + 1 crateA = 30 * 16 + 1 intro = 401 * 16 + 1 focus = 67 * 16 + 1 start = 60 * 16 + 1 "
        "nothing = 9999 * 16 + 1 settings = 1 * 16 + 1 " + lua);
  }
  CameraConfig* Config(int32_t id) { return &CameraData::Find(id)->GetConfig(); }

  GamePlayUI* m_hud = nullptr;
  CameraMgr* m_cameras = nullptr;
};

TEST_F(CameraBindingsTest, TheDemoLevelOpensWithACinematicACutAndItsGreeting) {
  // The opening ran up to its first wait at the level's start.
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOn) << "the bars at once";
  EXPECT_EQ(m_cameras->GetCurrentCamera(), Config(401)) << "a cut to the intro camera";
  EXPECT_FALSE(m_cameras->GetController()->IsBlending());
  ASSERT_NE(g_scriptTextBox, nullptr);
  EXPECT_TRUE(g_scriptTextBox->IsVisible());
  EXPECT_EQ(g_scriptTextBox->GetTextId(), 300);
  auto* banner = static_cast<LevelProp*>(GetLevelObjectById(402));
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_NE(banner->GetModelInstance().GetModel(), nullptr) << "the banner comes in with its model";
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_NE(banner->GetModelInstance().GetPosition(), Vector3(-3, -5, 3)) << "gliding to the dock";
  // Wait(100) and Wait(2000): 3 + 51 steps; then the cinematic goes and the camera blends back.
  for (int i = 13; i < 54; ++i) Step();
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicBarsOut);
  EXPECT_EQ(m_cameras->GetCurrentCamera(), Config(60));
  EXPECT_TRUE(m_cameras->GetController()->IsBlending());
  EXPECT_EQ(m_cameras->GetController()->GetBlendDuration(), 1000.0f);
  EXPECT_FALSE(g_scriptTextBox->IsVisible());
  EXPECT_EQ(banner->GetModelInstance().GetModel(), nullptr) << "hidden again, its model dropped";
  for (int i = 0; i < 60; ++i) Step();
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicOff);
  EXPECT_FALSE(m_cameras->GetController()->IsBlending());
}

TEST_F(CameraBindingsTest, CutsBlendsOverridesFieldOfViewAndShakes) {
  Quiet();
  CameraController* controller = m_cameras->GetController();
  CameraConfig* standard = Config(60);
  RunNamed("SetCamera(intro, 500)");
  EXPECT_EQ(m_cameras->GetCurrentCamera(), Config(401));
  EXPECT_EQ(m_cameras->GetPreviousCamera(), standard);
  EXPECT_EQ(controller->GetBlendDuration(), 500.0f);
  EXPECT_EQ(controller->GetBlendElapsed(), 0.0f);
  Step();
  EXPECT_TRUE(controller->IsBlending());
  RunNamed("SetPreviousCamera(0)");
  EXPECT_EQ(m_cameras->GetCurrentCamera(), standard);
  RunNamed("SetCamera(crateA, 0) SetCamera(nothing, 0)");
  EXPECT_EQ(m_cameras->GetCurrentCamera(), standard) << "only camera data switch";

  RunNamed("SaveCamera() SetCamera(intro, 0) RestoreCamera(250)");
  EXPECT_EQ(m_cameras->GetCurrentCamera(), m_cameras->GetSavedCamera());
  EXPECT_EQ(controller->GetBlendDuration(), 250.0f);
  RunNamed("SetCamera(intro, 0) DefaultCamera(0)");
  EXPECT_EQ(m_cameras->GetCurrentCamera(), standard);
  EXPECT_FALSE(controller->IsBlending()) << "a cut";

  // Overrides: a camera target only; for the look-at target nothing named clears it.
  auto* focus = static_cast<CameraTarget*>(GetLevelObjectById(67));
  RunNamed("SetCameraSource(focus, 300) SetCameraTarget(focus, 0)");
  EXPECT_EQ(standard->m_sourceOverride, focus);
  EXPECT_EQ(standard->m_typeOverride, 0) << "an area camera becomes a position-dummy camera";
  EXPECT_EQ(standard->m_targetOverride, focus);
  RunNamed("SetCameraSource(crateA, 0) SetCameraSource(nothing, 0) SetCameraTarget(crateA, 0)");
  EXPECT_EQ(standard->m_sourceOverride, focus);
  EXPECT_EQ(standard->m_targetOverride, focus);
  RunNamed("SetCameraTarget(nothing, 0)");
  EXPECT_EQ(standard->m_targetOverride, nullptr);

  // The field of view in degrees, kept and given back (on a scene camera of the test's: the
  // application here has no scene).
  Camera sceneCamera;
  Camera* camera = &sceneCamera;
  m_cameras->SetEngineCamera(camera);
  RunNamed("SetCameraFov(30) SaveCameraFov() SetCameraFov(90)");
  EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 90.0f * 0.017453292f);
  RunNamed("RestoreCameraFov()");
  EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 30.0f * 0.017453292f);

  // The level's "Rumble" shake moves the camera; an id naming no shake does nothing.
  RunNamed("StartCameraShake(9999 * 16 + 1)");
  Step();
  EXPECT_EQ(controller->GetShakeOffset(), 0.0f);
  RunNamed("StartCameraShake(66 * 16 + 1)");
  Step();
  EXPECT_NE(controller->GetShakeOffset(), 0.0f);
  m_cameras->SetEngineCamera(nullptr);
}

TEST_F(CameraBindingsTest, ASkippedCinematicStopsAtItsEnd) {
  Quiet();
  RunNamed("function Cinematic() on = SetCinematicEnabled(true, false) lit = IsCinematicEnabled() Wait(5000) "
      "ShowTextBox(300, 200, 0, 1, 1, -1) off = SetCinematicEnabled(false, false) Wait(1000) after = 1 "
      "Wait(100000) never = 1 end");
  m_host->StartCoroutine(m_host->GetFunctionRef("Cinematic"));
  EXPECT_EQ(Number("on"), 2000);
  EXPECT_TRUE(Flag("lit"));
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicSlideOut);
  EXPECT_FALSE(m_hud->IsUnskippable());

  // The skip runs the script up to the cinematic's end: that switch-off acts at once, sets the
  // stop flag and the coroutine waits for the next step, the rest of its time skipped.
  EXPECT_EQ(m_host->FastForwardAll(), 5000);
  EXPECT_FALSE(ScriptHost::IsFastForwardStopSet());
  EXPECT_EQ(Number("off"), 1000) << "switched off at once";
  EXPECT_EQ(m_hud->GetCinematicState(), GamePlayUI::kCinematicSlideIn);
  EXPECT_FALSE(g_scriptTextBox->IsVisible()) << "no texts while skipping";
  EXPECT_TRUE(m_host->GetSlot(0).active);
  EXPECT_EQ(m_host->GetSlot(0).wait, 0);
  EXPECT_EQ(Type("after"), LUA_TNIL);
  m_host->Update(40);
  EXPECT_EQ(Number("after"), 1);
  EXPECT_EQ(Type("never"), LUA_TNIL);
  RunNamed("done = IsCinematicEnabled()");
  EXPECT_TRUE(Flag("done")) << "the bars still slide in";
  for (int i = 0; i < 30; ++i) m_hud->UpdateCinematic(40);
  RunNamed("done = IsCinematicEnabled()");
  EXPECT_FALSE(Flag("done"));

  // An unskippable cinematic's end does not stop a skip.
  m_host->StopAll();
  RunNamed("at = SetUnskippableCinematic(true, true) function Unskippable() Wait(100) SetUnskippableCinematic(false, false) "
      "Wait(100) through = 1 end");
  EXPECT_EQ(Number("at"), 0) << "switched on at once";
  EXPECT_TRUE(m_hud->IsUnskippable());
  m_host->StartCoroutine(m_host->GetFunctionRef("Unskippable"));
  m_host->FastForwardAll();
  EXPECT_EQ(Number("through"), 1);
  EXPECT_FALSE(m_host->GetSlot(0).active);
}

TEST_F(CameraBindingsTest, LoopsInputHudAndTheTextBox) {
  Quiet();
  RunNamed("looped = SetCinematicLoop(crateA, 100, 600, 50, 3) none = SetCinematicLoop(nothing, 100, 600, 50, 3) "
      "flat = SetCinematicLoop(settings, 100, 600, 50, 3)");
  EXPECT_EQ(Number("looped"), 1500);
  EXPECT_EQ(g_cinematicLoopTarget, GetLevelObjectById(30));
  EXPECT_EQ(Number("none"), 0);
  EXPECT_EQ(Number("flat"), 0) << "the settings have no placement";
  ClearCinematicLoop();

  InputState* input = m_app->GetInputState();
  RunNamed("SetInputEnabled(false)");
  EXPECT_TRUE(input->IsLocked());
  RunNamed("SetInputEnabled(1)");
  EXPECT_FALSE(input->IsLocked());

  RunNamed("HideUI()");
  EXPECT_FALSE(m_hud->IsVisible());
  RunNamed("ShowUI()");
  EXPECT_TRUE(m_hud->IsVisible());
  m_hud->Hide(true);
  RunNamed("ShowUI()");
  EXPECT_FALSE(m_hud->IsVisible()) << "hidden with the lock, it stays hidden";
  m_hud->Show(true);

  RunNamed("k0 = CheckKeyEvent(0, 255) k3 = CheckKeyEvent(3, 255)");
  EXPECT_EQ(Type("k0"), LUA_TBOOLEAN);
  EXPECT_FALSE(Flag("k0")) << "no touch this step";
  EXPECT_FALSE(Flag("k3"));

  RunNamed("ShowCurrAndMaxWave()");
  EXPECT_TRUE(m_hud->GetWaveLabel().empty()) << "no wave fought yet";
  g_arenaWaveCurrent = 2;
  g_arenaWaveBest = 5;
  RunNamed("ShowCurrAndMaxWave()");
  EXPECT_NE(m_hud->GetWaveLabel().find('2'), std::string::npos);
  EXPECT_NE(m_hud->GetWaveLabel2().find('5'), std::string::npos);

  // The level's text box, in the script's font and height, until hidden (its time and its
  // pixels: ScriptTextBoxDrawTest).
  RunNamed("ShowTextBox(300, 200, 0, 1, 2, -1)");
  ASSERT_TRUE(g_scriptTextBox->IsVisible());
  int32_t x, y, w, h;
  g_scriptTextBox->GetBox(&x, &y, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, TextBoxWidget::kScriptHeight);
  EXPECT_EQ(x, (480 - 200) / 2);
  EXPECT_GT(y, 320 / 2) << "at the bottom";
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_TRUE(g_scriptTextBox->IsVisible());
  RunNamed("HideTextBox()");
  EXPECT_FALSE(g_scriptTextBox->IsVisible());
}

}  // namespace
}  // namespace gameplay_test
