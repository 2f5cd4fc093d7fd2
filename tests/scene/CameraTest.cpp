// Camera: frustum planes of a known camera (from the matrices the driver holds), the aspect
// ratio under a quarter-turned screen, the view matrix of a camera on a rotated parent, and
// the world axes' stamp.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tests/scene/RecordingDriver.h"

namespace {

constexpr float kS = 0.70710678f;
const Quaternion kQuarterZ(0.0f, 0.0f, kS, kS);

void ExpectPlane(const Plane& p, float a, float b, float c, float d, const char* name) {
  EXPECT_NEAR(p.a, a, 1e-5f) << name;
  EXPECT_NEAR(p.b, b, 1e-5f) << name;
  EXPECT_NEAR(p.c, c, 1e-5f) << name;
  EXPECT_NEAR(p.d, d, 1e-5f + 1e-5f * std::fabs(d)) << name;
}

bool Inside(const Frustum& f, const Vector3& p) {
  for (const Plane& plane : f.planes) {
    if (plane.Distance(p) > 0.0f) return false;
  }
  return true;
}

TEST(CameraFrustum, PlanesOfAKnownCamera) {
  ss_test::RecordingDriver driver;
  Camera camera(nullptr, {5, 0, 0}, {});
  camera.SetFieldOfView(1.5707964f);  // tan(fov / 2) = 1
  camera.SetAspectRatio(1.0f);
  camera.SetFarPlane(100.0f);
  camera.Update();

  const Frustum& f = camera.GetFrustum();
  ExpectPlane(f.planes[kPlaneFar], 0, 0, -1, -100, "far");
  ExpectPlane(f.planes[kPlaneNear], 0, 0, 1, 200.0f / 101.0f, "near");
  ExpectPlane(f.planes[kPlaneLeft], -kS, 0, kS, 5 * kS, "left");
  ExpectPlane(f.planes[kPlaneRight], kS, 0, kS, -5 * kS, "right");
  ExpectPlane(f.planes[kPlaneBottom], 0, -kS, kS, 0, "bottom");
  ExpectPlane(f.planes[kPlaneTop], 0, kS, kS, 0, "top");

  // The near plane sits where clip z is 0: eye depth 2fn/(f + n), not the near distance.
  EXPECT_NEAR(f.planes[kPlaneNear].Distance({5, 0, -200.0f / 101.0f}), 0.0f, 1e-5f);
  EXPECT_GT(f.planes[kPlaneNear].Distance({5, 0, -1.5f}), 0.0f);

  EXPECT_EQ(driver.GetCamera(), &camera);
  EXPECT_EQ(driver.m_projectionKinds, (std::vector<int>{kProjectionView, kProjectionPerspective}));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(driver.m_matrices[kMatrixView][i], camera.GetDriverViewMatrix()[i]);
    EXPECT_EQ(driver.m_matrices[kMatrixProjection][i], camera.GetDriverProjectionMatrix()[i]);
  }
  EXPECT_EQ(camera.GetFrustumPosition(), Vector3(5, 0, 0));
}

TEST(CameraFrustum, BuiltFromTheMatricesTheDriverTurned) {
  ss_test::RecordingDriver driver;
  Camera camera;
  camera.SetFieldOfView(1.5707964f);
  camera.SetAspectRatio(2.0f);  // twice as wide as high
  camera.Update();
  EXPECT_TRUE(Inside(camera.GetFrustum(), {15, 0, -10}));
  EXPECT_FALSE(Inside(camera.GetFrustum(), {0, 15, -10}));

  driver.m_swapViewAxes = true;
  camera.SetPosition(0, 0, 0);  // any change: the view is rebuilt and turned
  camera.Update();
  EXPECT_FALSE(Inside(camera.GetFrustum(), {15, 0, -10}));
  EXPECT_TRUE(Inside(camera.GetFrustum(), {0, 15, -10}));
  // The camera's own view matrix stays unturned.
  EXPECT_TRUE(camera.GetViewMatrix().IsIdentity());
}

TEST(CameraAspect, QuarterTurnedScreensInvertTheAspect) {
  ss_test::RecordingDriver driver;
  struct Case {
    int orientation;
    float effective;
  } cases[] = {{0, 4.0f / 3.0f}, {1, 0.75f}, {2, 4.0f / 3.0f}, {3, 0.75f}};
  for (const Case& c : cases) {
    driver.m_orientation = c.orientation;
    Camera camera;
    EXPECT_FLOAT_EQ(camera.GetEffectiveAspectRatio(), c.effective) << c.orientation;
    camera.SetAspectRatio(4.0f / 3.0f);
    EXPECT_FLOAT_EQ(camera.GetEffectiveAspectRatio(), c.effective) << c.orientation;
    camera.Update();
    const float t = std::tan(0.7853982f / 2.0f);
    EXPECT_FLOAT_EQ(camera.GetProjectionMatrix()[0], 1.0f / (t * 4.0f / 3.0f));
    EXPECT_FLOAT_EQ(camera.GetDriverProjectionMatrix()[0], 1.0f / (t * c.effective));
  }
}

TEST(CameraProjection, SameFieldOfViewLeavesItClean) {
  Camera camera;  // no driver at all: still works
  camera.Update();
  EXPECT_FALSE(camera.IsProjectionDirty());
  camera.SetFieldOfView(camera.GetFieldOfView());
  EXPECT_FALSE(camera.IsProjectionDirty());
  camera.SetFieldOfView(1.0f);
  EXPECT_TRUE(camera.IsProjectionDirty());
  EXPECT_EQ(camera.GetProjectionMatrix()[11], -1.0f);
}

TEST(CameraView, RotatedParentOnlyCarriesTheCamera) {
  SceneNode parent(nullptr, nullptr, {0, 0, 10}, kQuarterZ, {1, 1, 1});
  Camera camera(&parent, {1, 0, 0}, {});
  parent.UpdateWorldTransform();
  camera.UpdateViewMatrix();
  const Matrix4& view = camera.GetViewMatrix();
  EXPECT_NEAR(view[12], 0.0f, 1e-5f);  // world position (0, -1, 10)
  EXPECT_NEAR(view[13], 1.0f, 1e-5f);
  EXPECT_NEAR(view[14], -10.0f, 1e-5f);
  for (int i : {0, 5, 10}) EXPECT_NEAR(view[i], 1.0f, 1e-6f);
  for (int i : {1, 2, 4, 6, 8, 9}) EXPECT_NEAR(view[i], 0.0f, 1e-6f);

  // Its own rotation turns the view the opposite way (the transpose of the node's rotation):
  // the node takes local x to world -y, so the view takes world y to camera -x.
  camera.SetRotation(kQuarterZ);
  camera.UpdateViewMatrix();
  Vector3 v = MatrixTransformVector(camera.GetViewMatrix().m, {0, 1, 0});
  EXPECT_NEAR(v.x, -1.0f, 1e-5f);
  EXPECT_NEAR(v.y, 0.0f, 1e-5f);
}

TEST(CameraAxes, FollowTheWorldRotationOnly) {
  Scene scene;
  SceneNode parent;
  Camera camera(&parent, {}, {});
  EXPECT_EQ(camera.GetForward(), Vector3(0, 0, 0));  // no axis scene yet

  camera.SetAxisScene(&scene);
  Vector3 f = camera.GetForward();
  EXPECT_NEAR(f.y, -1.0f, 1e-6f);
  Vector3 right = camera.GetRight();  // up (0, 0, -1) x forward (0, -1, 0)
  EXPECT_NEAR(right.x, -1.0f, 1e-6f);

  parent.SetRotation(kQuarterZ);  // (x, y, z) -> (y, -x, z)
  f = camera.GetForward();
  EXPECT_NEAR(f.x, -1.0f, 1e-5f);
  EXPECT_NEAR(f.y, 0.0f, 1e-5f);

  // Moving without turning keeps the axes as they were computed.
  scene.SetForwardAxis({0, 0, 1});
  parent.SetPosition(3, 4, 5);
  f = camera.GetForward();
  EXPECT_NEAR(f.x, -1.0f, 1e-5f);
  EXPECT_EQ(camera.GetWorldPosition(), Vector3(3, 4, 5));
}

TEST(CameraLookAt, KeepsThePointItIsGiven) {
  Camera camera;
  EXPECT_EQ(camera.GetLookAtPoint(), Vector3(0, 0, 0));
  camera.SetLookAtPoint({1, 2, 3});
  EXPECT_EQ(camera.GetLookAtPoint(), Vector3(1, 2, 3));
}

}  // namespace
