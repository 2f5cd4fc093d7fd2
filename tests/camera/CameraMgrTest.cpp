// The camera manager: the switching table, the saved camera, blends and field of view, the
// 15-float checkpoint record, the view rectangle of a known camera, the proxy and level end.
#include "game/collision/camera/CameraMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Stream.h"
#include "game/characters/CharacterProxy.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/level/CameraData.h"
#include "scene/Camera.h"
#include "tests/camera/CameraFixture.h"

namespace camera_test {
namespace {


// Checks the camera manager as the layer above the controller: which camera is current, previous,
// default or saved, and what it passes on. Most of the tests need no level and use two bare
// CameraConfig objects, calling StartLevel to give the manager a controller; the last one loads a
// real level to check the proxy and level end. The manager is a singleton, so it is destroyed
// after each test and the next GetInstance starts with a fresh one.
class CameraMgrTest : public ::testing::Test {
 protected:
  void TearDown() override { CameraMgr::DestroyInstance(); }
  CameraMgr& Mgr() { return *CameraMgr::GetInstance(); }
  Camera m_camera;
  CameraConfig m_a, m_b;
};

// Without StartLevel there is no controller, and calls must cope with that: the yaw reads 0, the
// position array keeps its 7, and a switch back does nothing. The saved camera exists even now.
TEST_F(CameraMgrTest, BeforeAnyLevel) {
  EXPECT_EQ(Mgr().GetCameraYaw(), 0.0f);
  EXPECT_EQ(Mgr().GetController(), nullptr);
  float position[3] = {7, 8, 9};
  Mgr().GetCameraPosition(position);
  EXPECT_EQ(position[0], 7.0f);
  Mgr().SetPreviousCamera(100);
  EXPECT_EQ(Mgr().GetCurrentCamera(), nullptr);
  ASSERT_NE(Mgr().GetSavedCamera(), nullptr);
  EXPECT_EQ(Mgr().GetSavedCamera()->m_source.m_type, CameraSource::kPositionDummy);
}

TEST_F(CameraMgrTest, SwitchingTable) {
  Mgr().StartLevel(&m_camera);
  CameraMgr& mgr = Mgr();
  mgr.SetCamera(&m_a, 0, true);
  EXPECT_EQ(mgr.GetCurrentCamera(), &m_a);
  EXPECT_EQ(mgr.GetPreviousCamera(), nullptr);
  mgr.SetCamera(&m_b, 500, true);
  EXPECT_EQ(mgr.GetCurrentCamera(), &m_b);
  EXPECT_EQ(mgr.GetPreviousCamera(), &m_a);
  EXPECT_TRUE(mgr.GetController()->IsBlending());
  mgr.GetController()->Update(100, true);
  // The manager records the switch although the controller ignores it. Its previous camera becomes
  // m_b, while the running blend keeps its 500 ms instead of taking 2000.
  mgr.SetCamera(&m_b, 2000, true);
  EXPECT_EQ(mgr.GetPreviousCamera(), &m_b) << "the same camera becomes the previous one";
  EXPECT_EQ(mgr.GetController()->GetBlendDuration(), 500.0f) << "and the controller ignores the switch";

  mgr.SetPreviousCamera(0);  // previous == current: a swap of equals
  EXPECT_EQ(mgr.GetCurrentCamera(), &m_b);
  mgr.SetCamera(&m_a, 0, true);
  // Current and previous trade places, so m_a, just made current, becomes the previous camera and
  // m_b returns.
  mgr.SetPreviousCamera(300);
  EXPECT_EQ(mgr.GetCurrentCamera(), &m_b);
  EXPECT_EQ(mgr.GetPreviousCamera(), &m_a);
  EXPECT_EQ(mgr.GetController()->GetCurrentCamera(), &m_b);

  mgr.SetDefaultCamera(&m_a);
  EXPECT_EQ(mgr.GetDefaultCamera(), &m_a);
  EXPECT_EQ(mgr.GetCurrentCamera(), &m_a);
  EXPECT_EQ(mgr.GetPreviousCamera(), &m_b);
  EXPECT_FALSE(mgr.GetController()->IsSmoothing()) << "the default camera is cut to";
  // Clearing the default does not switch: m_a stays current.
  mgr.SetDefaultCamera(nullptr);
  EXPECT_EQ(mgr.GetDefaultCamera(), nullptr);
  EXPECT_EQ(mgr.GetCurrentCamera(), &m_a);

  m_a.m_inputAxis = 3;
  m_a.m_typeOverride = 2;
  mgr.SaveCamera();
  EXPECT_EQ(mgr.GetSavedCamera()->m_inputAxis, 3);
  // The current camera is now the manager's own saved config and no longer m_a. It keeps the saved
  // input axis 3, but its type override goes back to -1.
  mgr.RestoreCamera(250);
  EXPECT_EQ(mgr.GetCurrentCamera(), mgr.GetSavedCamera());
  EXPECT_EQ(mgr.GetPreviousCamera(), &m_a);
  EXPECT_EQ(mgr.GetSavedCamera()->m_typeOverride, -1) << "restored with overrides reset";
  EXPECT_EQ(mgr.GetInputAxis(), 3);
}

TEST_F(CameraMgrTest, StartBlendWaitsForTheRunningBlendAndFieldOfViewIsKept) {
  Mgr().StartLevel(&m_camera);
  Mgr().SetCamera(&m_a, 500, true);
  // Ignored because the 500 ms blend is still running. Once Update(500) has finished that one, the
  // same call is accepted and counts from 0.
  Mgr().StartBlend(2000);
  EXPECT_EQ(Mgr().GetController()->GetBlendDuration(), 500.0f);
  Mgr().GetController()->Update(500, true);
  Mgr().StartBlend(2000);
  EXPECT_EQ(Mgr().GetController()->GetBlendDuration(), 2000.0f);
  EXPECT_EQ(Mgr().GetController()->GetBlendElapsed(), 0.0f);

  Mgr().SetFov(1.0f);
  EXPECT_FLOAT_EQ(m_camera.GetFieldOfView(), 1.0f);
  Mgr().RestoreFov();
  EXPECT_FLOAT_EQ(m_camera.GetFieldOfView(), 0.7853982f) << "before any save the saved one is pi / 4";
  Mgr().SetFov(0.5f);
  Mgr().SaveFov();
  Mgr().SetFov(1.2f);
  Mgr().RestoreFov();
  EXPECT_FLOAT_EQ(m_camera.GetFieldOfView(), 0.5f);
}

TEST_F(CameraMgrTest, SavesAndRestoresFifteenFloats) {
  Mgr().StartLevel(&m_camera);
  for (int e = 0; e < CameraMgr::kEyeCount; ++e) {
    Mgr().SetEye(static_cast<CameraMgr::Eye>(e), 1.0f + e, -2.0f * e, 0.5f * e);
  }
  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(Mgr().SaveState(out));
  ASSERT_EQ(out.Tell(), 60);
  std::vector<uint8_t> bytes(out.Data(), out.Data() + 60);
  float first = 0.0f, last = 0.0f;
  std::memcpy(&first, bytes.data(), 4);
  std::memcpy(&last, bytes.data() + 56, 4);
  EXPECT_EQ(first, 1.0f) << "desired eye x first";
  EXPECT_EQ(last, 2.0f) << "zoom-start eye z last";

  Mgr().StartLevel(&m_camera);  // a new controller: every point at 0
  MemoryStream cut;
  // One byte short of a full record. The load must fail before it stores anything, or the
  // controller would be left with a mix of old and new points.
  cut.Open(MemoryStream::kModeRead, 59, bytes.data());
  EXPECT_FALSE(Mgr().LoadState(cut));
  EXPECT_EQ(Mgr().GetEye(CameraMgr::kDesiredEye)[0], 0.0f) << "a cut record changes nothing";
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, 60, bytes.data());
  ASSERT_TRUE(Mgr().LoadState(in));
  for (int e = 0; e < CameraMgr::kEyeCount; ++e) {
    const float* v = Mgr().GetEye(static_cast<CameraMgr::Eye>(e));
    EXPECT_EQ(v[0], 1.0f + e);
    EXPECT_EQ(v[1], -2.0f * e);
    EXPECT_EQ(v[2], 0.5f * e);
  }
  ExpectNear(Mgr().GetController()->m_lookAtTarget, 3, -4, 1);
}

// The field of view is vertical. At 90 degrees and a distance of 10, the height is 2 * 10 * tan(45
// degrees) = 20 and the width 20 * 480 / 320 = 30. Corners come in the order top left, top right,
// bottom left, bottom right, each 15 across and 10 up or down from the look-at point.
TEST_F(CameraMgrTest, ViewCornersOfAKnownCamera) {
  Mgr().StartLevel(&m_camera);
  m_camera.SetPosition(Vector3(0, -10, 0));
  m_camera.SetLookAtPoint(Vector3(0, 0, 0));
  m_camera.SetFieldOfView(1.5707964f);
  float width = 0, height = 0;
  Mgr().GetViewSizeAtTarget(width, height);
  EXPECT_NEAR(height, 20.0f, 1e-3f);
  EXPECT_NEAR(width, 30.0f, 1e-3f) << "the 480 x 320 viewport";
  Vector3 right, up;
  Mgr().GetViewAxes(right, up);
  ExpectNear(right, 1, 0, 0);
  ExpectNear(up, 0, 0, 1);
  Vector3 c0, c1, c2, c3;
  Mgr().GetViewCornersAtTarget(c0, c1, c2, c3);
  ExpectNear(c0, -15, 0, 10, 1e-3f);
  ExpectNear(c1, 15, 0, 10, 1e-3f);
  ExpectNear(c2, -15, 0, -10, 1e-3f);
  ExpectNear(c3, 15, 0, -10, 1e-3f);
}

const char* const kLevel = R"(
object 1 CameraTarget "Eye"
  Num 0
  Position1 { id 0
    Position 3 -6 2
  }
end
object 10 CameraData "Main"
  CameraData { id 0
    Type { id 0
      Type 0
      PositionDummy 1
    }
    CameraConfigData { id 0
      CameraSpeed 1
    }
  }
end
)";

class CameraMgrLevelTest : public CameraLevelTest {};

TEST_F(CameraMgrLevelTest, TheProxyStandsAtTheEyeAndLevelEndForgetsTheCameras) {
  Camera camera;
  CameraMgr::GetInstance()->StartLevel(&camera);
  LoadLevel(kLevel);
  CameraMgr& mgr = *CameraMgr::GetInstance();
  CameraConfig* main = &Object<CameraData>(10)->GetConfig();
  mgr.SetDefaultCamera(main);
  // Main is already current through SetDefaultCamera, so this second switch makes it the previous
  // camera too. Default, current and previous are then all set, and the null checks after EndLevel
  // prove something.
  mgr.SetCamera(main, 0, true);
  mgr.Update(40);
  CharacterProxy* proxy = mgr.GetCameraProxy();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->GetKind(), 3);
  Vector3 at;
  proxy->GetCharacterPosition(at);
  EXPECT_EQ(at, Vector3(3, -6, 2));
  float p[3];
  Object<CameraTarget>(1)->SetPointPosition(Vector3(5, 5, 5));
  mgr.Update(40);
  proxy->GetPosition(p);
  EXPECT_EQ(Vector3(p[0], p[1], p[2]), Vector3(5, 5, 5)) << "read at the query, no update of its own";
  float position[3];
  mgr.GetCameraPosition(position);
  EXPECT_EQ(position[2], 5.0f);

  mgr.SaveCamera();
  // The controller outlives the level and only loses its camera, so it can still be asked below.
  // TearDown calls EndLevel once more, which means it has to bear being repeated.
  mgr.EndLevel();
  EXPECT_EQ(mgr.GetDefaultCamera(), nullptr);
  EXPECT_EQ(mgr.GetCurrentCamera(), nullptr);
  EXPECT_EQ(mgr.GetPreviousCamera(), nullptr);
  EXPECT_EQ(mgr.GetController()->GetCurrentCamera(), nullptr);
  EXPECT_EQ(mgr.GetSavedCamera()->GetSourceObject(), nullptr) << "the saved copy pointed into the level";
  mgr.Update(40);  // no camera: nothing to place
}

}  // namespace
}  // namespace camera_test
