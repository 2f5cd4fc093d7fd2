// Debug lines, boxes and sphere outlines.
#include "game/application/DebugDraw.h"

#include <cmath>

#include "core/Platform.h"
#include "game/application/MathHelpers.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"

namespace {
// Draws debug shapes by reducing them to the render driver's line, rectangle and circle calls,
// fetching the driver anew for each shape. World shapes pass through Line3D, while the sphere is
// projected to the screen first and drawn as a 2D circle. These corners are shared state: each
// oriented box overwrites them, and GetDebugBoxCorners hands out a pointer to the same array.
Vector3 s_boxCorners[8];

// Corner signs for x, y, z in corner order, and the twelve edges (with whether the world
// matrix is reset first).
constexpr float kCornerSigns[8][3] = {{1, 1, 1},   {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                      {1, 1, -1},  {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
// Both ends are indices into the corner array. Corners 0 to 3 have positive z, and corner i + 4 is
// corner i mirrored in z, so edge 0-4 runs along z.
struct Edge {
  int a, b;
  bool reset;
};
// The first edge must reset the world matrix, because an edge marked false draws with whatever
// matrix the one before it left.
constexpr Edge kBoxEdges[12] = {{0, 1, true},  {4, 5, true}, {0, 4, true}, {1, 2, false}, {5, 6, true}, {1, 5, true},
                                {2, 3, false}, {6, 7, true}, {2, 6, true}, {3, 0, false}, {7, 4, true}, {3, 7, true}};

// The caller must have checked the driver for null. The world matrix is left as it is.
void Line3D(RenderDriver* driver, const Vector3& from, const Vector3& to, uint32_t colour) {
  const float a[3] = {from.x, from.y, from.z};
  const float b[3] = {to.x, to.y, to.z};
  driver->DrawLine3D(a, b, colour);
}
}  // namespace

RenderDriver* GetDebugDrawDriver() { return g_platform ? g_platform->m_renderDriver : nullptr; }

void DrawDebugLine2D(float x1, float y1, float x2, float y2, uint32_t colour) {
  RenderDriver* driver = GetDebugDrawDriver();
  if (!driver) return;
  const float a[2] = {x1, y1};
  const float b[2] = {x2, y2};
  driver->DrawLine2D(a, b, colour);
}

void DrawDebugLine3D(const Vector3& from, const Vector3& to, uint32_t colour) {
  if (RenderDriver* driver = GetDebugDrawDriver()) Line3D(driver, from, to, colour);
}

void DrawWorldLine(const Vector3& from, const Vector3& to, uint32_t colour, bool reset) {
  RenderDriver* driver = GetDebugDrawDriver();
  if (!driver) return;
  // The previous world matrix is not restored, so later drawing that relies on it has to set it
  // again.
  if (reset) driver->SetMatrix(kMatrixWorld, nullptr);
  Line3D(driver, from, to, colour);
}

void DrawDebugCross(const Vector3& c, float h, uint32_t colour) {
  RenderDriver* driver = GetDebugDrawDriver();
  if (!driver) return;
  // Each arm reaches h to both sides, so h = 0.5 gives lines of length 1.
  Line3D(driver, Vector3(c.x + h, c.y, c.z), Vector3(c.x - h, c.y, c.z), colour);
  Line3D(driver, Vector3(c.x, c.y + h, c.z), Vector3(c.x, c.y - h, c.z), colour);
  Line3D(driver, Vector3(c.x, c.y, c.z + h), Vector3(c.x, c.y, c.z - h), colour);
}

void DrawDebugRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, bool filled) {
  RenderDriver* driver = GetDebugDrawDriver();
  if (!driver) return;
  if (filled) {
    ScreenRect rect;
    rect.left = x;
    rect.top = y;
    rect.right = x + w;
    rect.bottom = y + h;
    driver->FillRect(rect, colour);
    return;
  }
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float fr = static_cast<float>(x + w), fb = static_cast<float>(y + h);
  const float corners[4][2] = {{fx, fy}, {fr, fy}, {fr, fb}, {fx, fb}};
  // The modulo joins corner 3 back to corner 0 and closes the outline. For (10, 20) with size 30
  // by 40 the corners are (10, 20), (40, 20), (40, 60) and (10, 60).
  for (int i = 0; i < 4; ++i) driver->DrawLine2D(corners[i], corners[(i + 1) % 4], colour);
}

void DrawDebugOrientedBox(const Vector3& centre, const Vector3& size, const Quaternion& rotation, uint32_t colour) {
  const Vector3 q(rotation.x, rotation.y, rotation.z);
  for (int i = 0; i < 8; ++i) {
    Vector3 v(kCornerSigns[i][0] * size.x * 0.5f, kCornerSigns[i][1] * size.y * 0.5f, kCornerSigns[i][2] * size.z * 0.5f);
    Vector3 vq = v.Cross(q);
    // Turns the offset v by the quaternion without building a matrix; this holds for unit
    // quaternions only. The cross products take v first, which fixes the sense of rotation: with z
    // and w both 0.7071, the offset (1, 0, 0) becomes (0, -1, 0).
    s_boxCorners[i] = centre + v + vq * (2.0f * rotation.w) + vq.Cross(q) * 2.0f;
  }
  // DrawWorldLine checks the driver itself, so without one the corners are still computed and can
  // be read.
  for (const Edge& e : kBoxEdges) DrawWorldLine(s_boxCorners[e.a], s_boxCorners[e.b], colour, e.reset);
}

const Vector3* GetDebugBoxCorners() { return s_boxCorners; }

void DrawDebugSphere(const Vector3& centre, float radius, uint32_t colour, int32_t segments) {
  RenderDriver* driver = GetDebugDrawDriver();
  Camera* camera = driver ? driver->GetCamera() : nullptr;
  if (!camera) return;
  ScreenRect rect = driver->GetViewport();
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  // The origin is taken as (0, 0) whatever the viewport's own offset; only its size enters the
  // projection.
  const int32_t viewport[4] = {0, 0, width, height};
  const float* view = camera->GetViewMatrix().Data();
  const float* projection = camera->GetProjectionMatrix().Data();
  float sx = 0.0f, sy = 0.0f, sz = 0.0f, w = 0.0f;
  if (!ProjectToWindow(centre.x, centre.y, centre.z, view, projection, viewport, sx, sy, sz, w)) return;
  // The world direction of the screen's x axis at the centre's depth.
  Vector3 a, b;
  UnprojectPoint(0.0f, 0.0f, sz, view, projection, viewport, a.x, a.y, a.z);
  UnprojectPoint(100.0f, 0.0f, sz, view, projection, viewport, b.x, b.y, b.z);
  Vector3 axis = b - a;
  // Only the direction is wanted, so the 100 pixel distance between the two points drops out here.
  axis.Normalize();
  Vector3 edge = centre + axis * radius;
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  ProjectToWindow(edge.x, edge.y, edge.z, view, projection, viewport, rx, ry, rz, w);
  double dx = static_cast<double>(rx) - sx, dy = static_cast<double>(ry) - sy, dz = static_cast<double>(rz) - sz;
  // The radius is the window distance between the projected centre and a point one radius along
  // that axis: a shift of 30 pixels sideways gives 30.
  const float screenRadius = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  // Window y from the projection runs upward and 2D drawing runs downward, so y is flipped: with
  // height 320, 100 becomes 220.
  const float screenCentre[2] = {sx, static_cast<float>(height) - sy};
  driver->DrawCircle2D(screenCentre, screenRadius, colour, segments);
}
