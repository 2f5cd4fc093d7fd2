// Debug drawing: the exact primitives each helper hands the render driver, recorded by a driver
// that keeps every call.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Platform.h"
#include "game/application/DebugDraw.h"
#include "game/application/MathHelpers.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"

namespace {

// Checks the debug drawing helpers by putting a recording driver behind the global platform and
// comparing what arrives with expected primitives. Each helper call ends as Call entries in the
// order they came, while the last colour is kept apart from them. The fixture swaps the platform
// in before a test and restores the old one after it, and tests clear the list between batches so
// that counts start from zero. The last test sets the platform to null for its draw calls.
struct Call {
  char kind;  // '2' line 2D, '3' line 3D, 'M' world matrix reset, 'F' fill, 'C' circle
  // The kind decides the layout: two xy pairs for '2', two xyz points for '3', left, top, right,
  // bottom for 'F', and centre, radius, segment count for 'C'. Unused slots are 0.
  float v[6];
};

class CallDriver : public RenderDriver {
 public:
  void DrawLine2D(const float* a, const float* b, uint32_t argb) override {
    calls.push_back({'2', {a[0], a[1], b[0], b[1], 0, 0}});
    colour = argb;
  }
  void DrawLine3D(const float* a, const float* b, uint32_t argb) override {
    calls.push_back({'3', {a[0], a[1], a[2], b[0], b[1], b[2]}});
    colour = argb;
  }
  void SetMatrix(int slot, const float* m) override {
    // Only a null world matrix is recorded as a reset; other slots and real matrices are dropped
    // and so never change the call counts.
    if (slot == kMatrixWorld && !m) calls.push_back({'M', {}});
  }
  void FillRect(const ScreenRect& r, uint32_t argb) override {
    calls.push_back({'F', {float(r.left), float(r.top), float(r.right), float(r.bottom), 0, 0}});
    colour = argb;
  }
  void DrawCircle2D(const float* c, float radius, uint32_t argb, int segments) override {
    calls.push_back({'C', {c[0], c[1], radius, float(segments), 0, 0}});
    colour = argb;
  }
  // The sphere test's expected centre, (240, 160), is half of this size.
  ScreenRect GetViewport() override {
    ScreenRect r;
    r.right = 480;
    r.bottom = 320;
    return r;
  }
  std::vector<Call> calls;
  uint32_t colour = 0;
};

class DebugDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_platform;
    m_platform.m_renderDriver = &m_driver;
    g_platform = &m_platform;
  }
  void TearDown() override {
    // m_driver is declared after m_platform and so is destroyed first; clearing the pointer keeps
    // the platform from holding a dead driver.
    m_platform.m_renderDriver = nullptr;
    g_platform = m_saved;
  }
  Platform m_platform;
  CallDriver m_driver;
  Platform* m_saved = nullptr;
};

TEST_F(DebugDrawTest, RectangleOutlineAndFill) {
  DrawDebugRect(10, 20, 30, 40, 0xFF00FF00u, false);
  // Position (10, 20) and size 30 by 40 give right 10 + 30 = 40 and bottom 20 + 40 = 60. The edges
  // go top, right, bottom, left, each starting where the previous one ended.
  const float want[4][4] = {{10, 20, 40, 20}, {40, 20, 40, 60}, {40, 60, 10, 60}, {10, 60, 10, 20}};
  ASSERT_EQ(m_driver.calls.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m_driver.calls[i].kind, '2');
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m_driver.calls[i].v[k], want[i][k]) << i << " " << k;
  }
  EXPECT_EQ(m_driver.colour, 0xFF00FF00u);
  m_driver.calls.clear();
  DrawDebugRect(10, 20, 30, 40, 0xFF0000FFu, true);
  ASSERT_EQ(m_driver.calls.size(), 1u);
  EXPECT_EQ(m_driver.calls[0].kind, 'F');
  EXPECT_EQ(m_driver.calls[0].v[2], 40.0f);
  EXPECT_EQ(m_driver.calls[0].v[3], 60.0f);
}

TEST_F(DebugDrawTest, CrossAndLines) {
  DrawDebugCross(Vector3(1, 2, 3), 0.5f, 0xFFFFFFFFu);
  ASSERT_EQ(m_driver.calls.size(), 3u);
  // The size is the reach to each side of the centre: on x the arm runs from 1 + 0.5 to 1 - 0.5,
  // plus end first.
  const float want[3][6] = {{1.5f, 2, 3, 0.5f, 2, 3}, {1, 2.5f, 3, 1, 1.5f, 3}, {1, 2, 3.5f, 1, 2, 2.5f}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 6; ++k) EXPECT_EQ(m_driver.calls[i].v[k], want[i][k]);
  m_driver.calls.clear();
  // With true, a world matrix reset comes before the line; with false the line goes out alone.
  // That makes 2 + 1 calls, plus 1 for the 2D line.
  DrawWorldLine(Vector3(0, 0, 0), Vector3(1, 1, 1), 1u, true);
  DrawWorldLine(Vector3(0, 0, 0), Vector3(1, 1, 1), 1u, false);
  DrawDebugLine2D(1, 2, 3, 4, 1u);
  ASSERT_EQ(m_driver.calls.size(), 4u);
  EXPECT_EQ(m_driver.calls[0].kind, 'M');
  EXPECT_EQ(m_driver.calls[1].kind, '3');
  EXPECT_EQ(m_driver.calls[2].kind, '3');
  EXPECT_EQ(m_driver.calls[3].kind, '2');
}

TEST_F(DebugDrawTest, OrientedBoxCornersAndEdges) {
  // A quarter turn about z: x goes to y.
  Quaternion quarter(0.0f, 0.0f, 0.70710677f, 0.70710677f);
  DrawDebugOrientedBox(Vector3(10, 0, 0), Vector3(2, 4, 6), quarter, 0xFFFF0000u);
  const Vector3* c = GetDebugBoxCorners();
  // Corner 0 has offset (+1, +2, +3); the rotation formula turns it the other way round.
  Vector3 q(0, 0, 0.70710677f);
  Vector3 v(1, 2, 3);
  // Worked through, vq * 2w is (2, -1, 0) and vq.Cross(q) * 2 is (-1, -2, 0), so the corner lands
  // at (12, -1, 3).
  Vector3 vq = v.Cross(q);
  Vector3 want = Vector3(10, 0, 0) + v + vq * (2 * 0.70710677f) + vq.Cross(q) * 2;
  EXPECT_NEAR(c[0].x, want.x, 1e-5);
  EXPECT_NEAR(c[0].y, want.y, 1e-5);
  EXPECT_NEAR(c[0].z, 3.0f, 1e-5);
  EXPECT_NEAR(std::fabs(c[0].x - 10.0f), 2.0f, 1e-5);  // the long side now lies along x
  int lines = 0, resets = 0;
  for (const Call& call : m_driver.calls) {
    lines += call.kind == '3';
    resets += call.kind == 'M';
  }
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(resets, 9);  // edges 1-2, 2-3 and 3-0 keep the world matrix
}

TEST_F(DebugDrawTest, SphereOutlineOnScreen) {
  Camera camera;
  camera.Update();
  m_driver.SetCamera(&camera);
  float inverseView[16];
  ASSERT_EQ(InvertMatrix4(camera.GetViewMatrix().Data(), inverseView), 1);
  // The inverse view carries a camera-space point into the world, so this centre lies straight
  // ahead of the camera wherever that stands.
  Vector3 centre = MatrixTransformPoint(inverseView, Vector3(0, 0, -10));
  DrawDebugSphere(centre, 1.0f, 0xFFFFFF00u, 16);
  ASSERT_EQ(m_driver.calls.size(), 1u);
  const Call circle = m_driver.calls[0];
  EXPECT_EQ(circle.kind, 'C');
  EXPECT_NEAR(circle.v[0], 240.0f, 1e-2);
  EXPECT_NEAR(circle.v[1], 160.0f, 1e-2);
  EXPECT_GT(circle.v[2], 0.0f);
  EXPECT_EQ(circle.v[3], 16.0f);
  // Twice the radius at the same depth: about twice the circle.
  m_driver.calls.clear();
  DrawDebugSphere(centre, 2.0f, 0xFFFFFF00u, 16);
  EXPECT_NEAR(m_driver.calls[0].v[2], 2.0f * circle.v[2], 0.02f * circle.v[2]);

  m_driver.calls.clear();
  DrawDebugSphere(MatrixTransformPoint(inverseView, Vector3(3, 1, 0)), 1.0f, 1u, 8);  // clip w 0
  EXPECT_TRUE(m_driver.calls.empty());
  // The driver belongs to the fixture and outlives this local camera, so the pointer is taken back
  // first.
  m_driver.SetCamera(nullptr);
}

TEST(DebugDrawWithoutDriver, DrawsNothingAndDoesNotCrash) {
  Platform* saved = g_platform;
  g_platform = nullptr;
  DrawDebugRect(0, 0, 1, 1, 1u, false);
  DrawDebugSphere(Vector3(), 1.0f, 1u, 8);
  DrawDebugCross(Vector3(), 1.0f, 1u);
  g_platform = saved;
  Vector3 p(1, 2, 3);
  EXPECT_FALSE(WorldToScreen(p));
}

}  // namespace
