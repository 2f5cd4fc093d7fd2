// The camera controller on a small level of camera targets: cuts, blends, the frozen eye at
// speed 0, the ForceZoom rules, the shake curve and the attached-position camera.
#include "game/collision/camera/CameraController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/level/CameraData.h"
#include "game/level/PlacementBlock.h"
#include "scene/Camera.h"
#include "tests/camera/CameraFixture.h"

namespace camera_test {
namespace {


// Steps a CameraController by hand and checks where it puts the scene camera. The level text holds
// camera targets, a path and cameras that refer to them by id; it is baked and loaded anew for
// each test. A test picks a camera with StartTransition, where a duration of 0 is a cut, advances
// time with Update(ms, smoothing) and reads the eye and look-at point back from the Camera. The
// controller keeps its eye, blend, zoom and shake from step to step, so the order of calls within
// a test matters.
const char* const kObjects = R"(
object 1 CameraTarget "EyeA"
  Num 0
  Position1 { id 0
    Position 0 -10 4
  }
end
object 2 CameraTarget "Look"
  Num 0
  Position1 { id 0
    Position 0 0 0
  }
end
object 3 CameraTarget "EyeB"
  Num 0
  Position1 { id 0
    Position 10 0 4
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
object 11 CameraData "Still"
  CameraData { id 0
    Type { id 0
      Type 0
      PositionDummy 3
    }
    CameraConfigData { id 0
      CameraSpeed 0
    }
    UsePositionDummy true
    PositionTarget 2
    InputAxis 1
  }
end
object 13 CameraData "Rail"
  CameraData { id 0
    Type { id 0
      Type 1
      DistanceMinimum 4
      DistanceMaximum 6
      PathTarget 40
    }
    CameraConfigData { id 0
      Offset 0 0 2
    }
    UsePositionDummy true
    PositionTarget 2
  }
end
object 40 Path "Rail"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 -10 -3 0
    key 1
      value 0 0 10 -3 0
  }
  GlobalPosition absent
  Closed false
end
object 12 CameraData "Mounted"
  CameraData { id 0
    Type { id 0
      Type 7
      AttachedPosition { id 0
        Position 2 3 4
        Rotation 0 0 0.70710677 0.70710677
      }
    }
  }
end
)";

class CameraControllerTest : public CameraLevelTest {
 protected:
  void SetUp() override {
    LoadLevel(kObjects);
    m_follow = &Object<CameraData>(10)->GetConfig();
    m_still = &Object<CameraData>(11)->GetConfig();
  }
  // Cut to Follow and place once: eye (0, -10, 4) looking at the origin.
  void CutToFollow() {
    m_controller.StartTransition(m_follow, 0, true);
    m_controller.Update(40, true);
  }
  Vector3 Placed() const { return m_camera.GetPosition(); }

  Camera m_camera;
  // Must stay below m_camera, whose address it takes: members are built in this order and
  // destroyed in reverse, so the camera outlives the controller.
  CameraController m_controller{&m_camera};
  CameraConfig* m_follow = nullptr;
  CameraConfig* m_still = nullptr;
};

// No StartTransition has run, so the controller has a scene camera but no CameraConfig to take an
// eye from.
TEST_F(CameraControllerTest, NothingHappensWithoutACamera) {
  m_camera.SetPosition(Vector3(1, 2, 3));
  m_controller.Update(40, true);
  ExpectNear(Placed(), 1, 2, 3);
}

// Follow has CameraSpeed 0.25, but a cut leaves smoothing off. When the source moves from y -10 to
// -12, the eye must be there in one step; smoothing would have stopped it at -10.5.
TEST_F(CameraControllerTest, ACutFollowsTheSourceAtOnceWhateverTheSpeed) {
  CutToFollow();
  ExpectNear(Placed(), 0, -10, 4);
  ExpectNear(m_camera.GetLookAtPoint(), 0, 0, 0);
  EXPECT_NEAR(m_controller.GetYaw(), 3.1415927f, 1e-5f) << "looking down +y: atan2(10, 0) + pi / 2";
  EXPECT_FALSE(m_controller.IsSmoothing());
  Object<CameraTarget>(1)->SetPointPosition(Vector3(0, -12, 4));
  m_controller.Update(40, true);
  ExpectNear(Placed(), 0, -12, 4);
}

// The blend runs from (0, -10, 4) to (10, 0, 4) in 400 ms, so 200 ms give (5, -5, 4). The next 200
// ms end it without moving the eye: smoothing takes over in that very step, and with CameraSpeed 0
// it closes none of the gap.
TEST_F(CameraControllerTest, ABlendMovesLinearlyAndAtSpeedZeroTheEyeThenStays) {
  CutToFollow();
  m_controller.StartTransition(m_still, 400, true);
  EXPECT_EQ(m_controller.GetInputAxis(), 1);
  m_controller.Update(200, true);
  ExpectNear(Placed(), 5, -5, 4);
  ExpectNear(m_camera.GetLookAtPoint(), 0, 0, 0);
  m_controller.Update(200, true);
  EXPECT_FALSE(m_controller.IsBlending());
  for (int i = 0; i < 5; ++i) m_controller.Update(40, true);
  ExpectNear(Placed(), 5, -5, 4);  // smoothing on and CameraSpeed 0: the eye never moves
  m_controller.Update(40, false);
  ExpectNear(Placed(), 10, 0, 4);  // an unsmoothed step goes to the desired eye
}

TEST_F(CameraControllerTest, SmoothingFollowsByTheCameraSpeedAndSwitchingToTheCurrentCameraRestartsNothing) {
  m_controller.StartTransition(m_still, 0, true);
  m_controller.Update(40, true);
  ExpectNear(Placed(), 10, 0, 4);
  // A one-step blend ends in its first step; from there the eye closes a quarter of the gap
  // (CameraSpeed 0.25) each step.
  m_controller.StartTransition(m_follow, 40, true);
  m_controller.Update(40, true);
  ExpectNear(Placed(), 7.5f, -2.5f, 4);
  m_controller.Update(40, true);
  ExpectNear(Placed(), 5.625f, -4.375f, 4);
  // Follow is already current, so the call is ignored as a whole: no 4000 ms blend begins, and the
  // previous camera stays Still.
  m_controller.StartTransition(m_follow, 4000, true);
  EXPECT_FALSE(m_controller.IsBlending());
  EXPECT_EQ(m_controller.GetPreviousCamera(), m_still);
  // A cut turns smoothing off again.
  m_controller.StartTransition(m_still, 0, true);
  m_controller.StartTransition(m_follow, 0, true);
  m_controller.Update(40, true);
  ExpectNear(Placed(), 0, -10, 4);
}

// ResumeFromCamera puts the scene camera's position into the desired eye, but the blend still
// starts from the eye of the step before, (0, -10, 4). After 1000 of 2000 ms the eye is therefore
// midway to the moved source, at y -11; a start from y -20 would give -16.
TEST_F(CameraControllerTest, ResumingFromTheCameraBlendsBackOverTwoSeconds) {
  CutToFollow();
  m_controller.Update(40, true);  // the blend-start eye is the followed eye (0, -10, 4)
  m_camera.SetPosition(Vector3(0, -20, 4));  // where a finishing move left the camera
  m_controller.ResumeFromCamera();
  ExpectNear(m_controller.m_desiredEye, 0, -20, 4);
  Object<CameraTarget>(1)->SetPointPosition(Vector3(0, -12, 4));
  m_controller.Update(1000, true);
  EXPECT_TRUE(m_controller.IsBlending());
  ExpectNear(Placed(), 0, -11, 4);  // halfway from the blend-start eye to the source
  m_controller.Update(1000, true);
  EXPECT_FALSE(m_controller.IsBlending());
}

// The camera looks at the origin, so the length of the eye vector is its distance, sqrt(116) or
// about 10.77. A zoom of 20 would move the eye away and 0.1 is refused too, so both leave that
// distance; 5 is applied.
TEST_F(CameraControllerTest, ForceZoomOnlyBringsTheCameraCloser) {
  CutToFollow();
  const float distance = std::sqrt(116.0f);
  struct Case {
    float zoom;
    float expectedDistance;
  } cases[] = {{0.1f, distance}, {20.0f, distance}, {5.0f, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    // The detour over Still makes the next line a real switch. Asking for Follow while it is
    // current would be ignored, and the zoom of the case before would remain.
    m_controller.StartTransition(m_still, 0, true);
    m_controller.StartTransition(m_follow, 0, true);
    EXPECT_EQ(m_controller.GetForceZoom(), -1.0f) << "a switch drops the zoom";
    m_controller.SetForceZoom(c.zoom, 0);
    m_controller.Update(40, true);
    EXPECT_NEAR(Placed().Length(), c.expectedDistance, 1e-4f);
  }
  // A timed zoom starts from the last placed eye.
  m_controller.StartTransition(m_still, 0, true);
  m_controller.StartTransition(m_follow, 0, true);
  m_controller.Update(40, true);
  m_controller.SetForceZoom(5.0f, 400);
  m_controller.Update(200, true);
  const Vector3 zoomed = Vector3(0, -10, 4) * (5.0f / distance);
  const Vector3 halfway = (zoomed + Vector3(0, -10, 4)) * 0.5f;
  ExpectNear(Placed(), halfway.x, halfway.y, halfway.z);
  m_controller.Update(200, true);
  ExpectNear(Placed(), zoomed.x, zoomed.y, zoomed.z);
}

TEST_F(CameraControllerTest, ShakeCurve) {
  CutToFollow();
  const float kDeg = 0.017453292f;
  m_controller.StartShake(400, 100, 1.0f, 0.5f, 0, 100.0f, 0);
  struct Step {
    int32_t elapsed;
    float offset;
  } steps[] = {{40, std::sin(72 * kDeg)},
               {80, std::sin(144 * kDeg)},
               {120, 0.5f * std::sin(192 * kDeg)},
               {280, 0.5f * std::sin(288 * kDeg)},
               {400, 0.5f * std::sin(360 * kDeg)},
               {440, 0.0f}};
  int32_t time = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.elapsed);
    m_controller.Update(s.elapsed - time, true);
    time = s.elapsed;
    EXPECT_NEAR(m_controller.GetShakeOffset(), s.offset, 1e-4f);
    // Mode 0 lifts the eye and the look-at point by the same amount, so the view direction does
    // not turn.
    EXPECT_NEAR(Placed().z, 4.0f + s.offset, 1e-4f);
    EXPECT_NEAR(m_camera.GetLookAtPoint().z, s.offset, 1e-4f);
  }
  // Another loop at half the size, then the end; dt 0 leaves the shake where it is.
  m_controller.StartShake(400, 100, 1.0f, 0.5f, 1, 50.0f, 0);
  m_controller.Update(400, true);
  // The 40 ms past the first loop count as 20 at this scale. Half of a 50 ms rise is not reached
  // yet: 20 * 180 / 50 = 72 degrees.
  m_controller.Update(40, true);  // 440: the second loop begins 20 ms in, scaled to 200 / 50 ms
  EXPECT_NEAR(m_controller.GetShakeOffset(), 0.5f * std::sin(72 * kDeg), 1e-4f);
  m_controller.Update(0, true);
  EXPECT_NEAR(m_controller.GetShakeOffset(), 0.5f * std::sin(72 * kDeg), 1e-4f);
  m_controller.Update(200, true);
  EXPECT_EQ(m_controller.GetShakeOffset(), 0.0f);
  // Mode 1 shakes along the view.
  m_controller.StartShake(400, 100, 1.0f, 0.5f, 0, 100.0f, 1);
  // 50 ms is the middle of the first half, where the sine is 1, so the eye moves one whole unit
  // along the view, to about (0, -9.07, 3.63).
  m_controller.Update(50, true);
  const Vector3 along = Vector3(0, 10, -4) * (1.0f / std::sqrt(116.0f));
  ExpectNear(Placed(), along.x, -10 + along.y, 4 + along.z);
}

// Thirty steps of 200 ms make 6000 ms, enough to leave a 400 ms first loop and reach the loops
// scaled by -5e11 or 0. A loop of no length must not lead to a division that yields infinity or
// NaN.
TEST_F(CameraControllerTest, ShakeValuesFromABadRecordStayFinite) {
  CutToFollow();
  struct Case {
    int32_t total, positive;
    float scale;
    int32_t loops;
  } cases[] = {{400, -2147483000, 100.0f, 0}, {2147483000, 100, 1e12f, 3}, {400, 100, -5e11f, 2}, {400, 100, 0.0f, 1}};
  for (const Case& c : cases) {
    m_controller.StartShake(c.total, c.positive, 1.0f, 1.0f, c.loops, c.scale, 0);
    for (int i = 0; i < 30; ++i) {
      m_controller.Update(200, true);
      EXPECT_TRUE(std::isfinite(m_controller.GetShakeOffset()));
    }
  }
}

TEST_F(CameraControllerTest, ARailCameraRidesItsPathAndLooksAtItsTarget) {
  CutToFollow();
  m_controller.StartTransition(&Object<CameraData>(13)->GetConfig(), 0, true);
  for (int i = 0; i < 3; ++i) {
    m_controller.Update(40, true);
    EXPECT_NEAR(Placed().y, -3.0f, 1e-3f) << "on the rail";
    EXPECT_NEAR(Placed().z, 2.0f, 1e-3f) << "lifted by the offset";
    ExpectNear(m_camera.GetLookAtPoint(), 0, 0, 0);
  }
  // The target walks away along x: the eye follows within the rail distances.
  for (int i = 0; i < 40; ++i) {
    Object<CameraTarget>(2)->SetPointPosition(Vector3(0.1f * static_cast<float>(i), 0, 0));
    m_controller.Update(40, true);
  }
  // The rail distances are checked without the camera's Offset, so it is taken off first. The
  // target's last x is 39 * 0.1 = 3.9.
  const Vector3 eye = m_controller.m_desiredEye - Vector3(0, 0, 2);
  const float distance = (eye - Vector3(3.9f, 0, 0)).Length();
  EXPECT_GE(distance, 4.0f - 0.5f);
  EXPECT_LE(distance, 6.0f + 0.5f);
}

// The eye comes from the placement in the camera's own record, not from a target, and an update of
// 0 ms is enough to place it. The look-at point lies one unit ahead: (2, 3, 4) + (-1, 0, 0).
TEST_F(CameraControllerTest, AnAttachedPositionCameraLooksAlongItsPlacement) {
  CameraConfig* mounted = &Object<CameraData>(12)->GetConfig();
  m_controller.StartTransition(mounted, 0, true);
  EXPECT_TRUE(m_controller.IsAttachedPositionCamera());
  m_controller.Update(0, true);
  ExpectNear(Placed(), 2, 3, 4);
  // (0, -1, 0) turned by the conjugate of a quarter turn about z: (-1, 0, 0).
  ExpectNear(m_camera.GetLookAtPoint(), 1, 3, 4);
  // Its copy carries no placement: the eye stays where it was.
  CameraConfig copy;
  mounted->CopyTo(copy);
  m_controller.StartTransition(&copy, 0, true);
  m_controller.Update(40, true);
  ExpectNear(m_controller.m_desiredEye, 2, 3, 4);
}

}  // namespace
}  // namespace camera_test
