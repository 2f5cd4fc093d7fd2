// Camera matrices, frustum planes and world axes.
#include "scene/Camera.h"

#include <cmath>

#include "render/RenderDriver.h"
#include "scene/Scene.h"

// Each plane is a sum or difference of rows of m, where row k is m[k], m[k+4], m[k+8], m[k+12]. A
// point inside the left side has clip x >= -w, so row 3 plus row 0 is not negative there.
void ComputeFrustumPlanes(Frustum& frustum, const float* m) {
  const float rows[kPlaneCount][4] = {
      {m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]},  // far
      {m[2], m[6], m[10], m[14]},                                // near
      {m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]},   // left
      {m[3] - m[0], m[7] - m[4], m[11] - m[8], m[15] - m[12]},   // right
      {m[3] + m[1], m[7] + m[5], m[11] + m[9], m[15] + m[13]},   // bottom
      {m[3] - m[1], m[7] - m[5], m[11] - m[9], m[15] - m[13]},   // top
  };
  for (int i = 0; i < kPlaneCount; ++i) {
    const float* r = rows[i];
    double length = std::sqrt(static_cast<double>(r[0]) * r[0] + static_cast<double>(r[1]) * r[1] +
                              static_cast<double>(r[2]) * r[2]);
    // A degenerate plane (a broken projection) keeps its raw values rather than dividing by 0.
    float scale = length > 0.0 ? static_cast<float>(-1.0 / length) : -1.0f;
    // The negative scale turns these inside-positive rows into outward normals. d is scaled along
    // with the normal, so Plane::Distance gives real distances.
    frustum.planes[i] = {r[0] * scale, r[1] * scale, r[2] * scale, r[3] * scale};
  }
}

Camera::Camera(SceneNode* parent, const Vector3& position, const Quaternion& rotation)
    : SceneNode(nullptr, parent, position, rotation, Vector3(1.0f, 1.0f, 1.0f)) {
  // The default ratio is turned here too, so a camera that never gets SetAspectRatio still fits
  // the screen.
  m_effectiveAspectRatio = EffectiveAspect(m_aspectRatio);
}

Camera::~Camera() {
  RenderDriver* driver = GetRenderDriver();
  // The driver holds a plain pointer, so it must drop this camera, but not another one that has
  // since taken its place.
  if (driver && driver->GetCamera() == this) driver->SetCamera(nullptr);
}

// Orientations 1 and 3 invert the ratio, so 4/3 becomes 3/4; without a driver it stays as given.
// The orientation is read only when this runs, so a later turn of the screen needs SetAspectRatio
// again.
float Camera::EffectiveAspect(float aspect) {
  RenderDriver* driver = GetRenderDriver();
  int orientation = driver ? driver->GetOrientation() : 0;
  return (orientation == 1 || orientation == 3) ? 1.0f / aspect : aspect;
}

void Camera::SetAspectRatio(float ratio) {
  m_aspectRatio = ratio;
  m_effectiveAspectRatio = EffectiveAspect(ratio);
  m_projectionDirty = 1;
}

void Camera::SetFieldOfView(float radians) {
  if (radians == m_fieldOfView) return;
  m_fieldOfView = radians;
  m_projectionDirty = 1;
}

void Camera::UpdateViewMatrix() {
  // Brings the world position read next up to date.
  UpdateWorldTransform();
  Vector3 p = GetWorldPosition();
  // The node's own rotation, not the world rotation: a rotated parent only carries the camera.
  Quaternion q = Quaternion::Multiply(m_extraRotation, GetRotation());
  const float X = q.x, Y = q.y, Z = q.z, W = q.w;
  // Only the nine rotation cells are written, and in t only the translation; the rest must come
  // from Matrix4's default as identity. The formulas need a unit quaternion.
  Matrix4 r;
  r[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
  r[1] = 2.0f * X * Y + 2.0f * W * Z;
  r[2] = 2.0f * X * Z - 2.0f * W * Y;
  r[4] = 2.0f * X * Y - 2.0f * W * Z;
  r[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
  r[6] = 2.0f * Y * Z + 2.0f * W * X;
  r[8] = 2.0f * X * Z + 2.0f * W * Y;
  r[9] = 2.0f * Y * Z - 2.0f * W * X;
  r[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
  Matrix4 t;
  t[12] = -p.x;
  t[13] = -p.y;
  t[14] = -p.z;
  // Translation comes first, then q as it stands, not inverted: q turns world directions into view
  // directions.
  MatrixMultiply(m_viewMatrix.m, t.m, r.m);
  m_driverViewMatrix = m_viewMatrix;
  if (RenderDriver* driver = GetRenderDriver()) driver->SetProjection(kProjectionView, m_driverViewMatrix.m);
}

void Camera::UpdateProjection() {
  if (!m_projectionDirty) return;
  m_projectionDirty = 0;
  const float t = std::tan(m_fieldOfView / 2.0f);
  const float n = m_nearPlane, f = m_farPlane;
  // Cell 15 in particular must be 0, so that clip w is exactly -z.
  for (int i = 0; i < 16; ++i) {
    m_projectionMatrix[i] = 0.0f;
    m_driverProjectionMatrix[i] = 0.0f;
  }
  for (Matrix4* m : {&m_projectionMatrix, &m_driverProjectionMatrix}) {
    (*m)[5] = 1.0f / t;
    (*m)[10] = (f + n) / (n - f);
    (*m)[11] = -1.0f;
    (*m)[14] = -2.0f * f * n / (f - n);
  }
  // Only the horizontal scale differs between the two. With the default field of view t is about
  // 0.414, so cell 0 is 1.81 at ratio 4/3 and 3.22 at 3/4. A ratio of 0 would divide by zero.
  m_projectionMatrix[0] = 1.0f / (t * m_aspectRatio);
  m_driverProjectionMatrix[0] = 1.0f / (t * m_effectiveAspectRatio);
  if (RenderDriver* driver = GetRenderDriver()) driver->SetProjection(kProjectionPerspective, m_driverProjectionMatrix.m);
}

void Camera::Update() {
  UpdateViewMatrix();
  UpdateProjection();
  RenderDriver* driver = GetRenderDriver();
  if (!driver) {
    BuildFrustum(m_driverViewMatrix.m, m_driverProjectionMatrix.m);
    return;
  }
  driver->SetMatrix(kMatrixView, m_driverViewMatrix.m);
  driver->SetMatrix(kMatrixProjection, m_driverProjectionMatrix.m);
  // Must follow both SetMatrix calls, or the frustum would be built from the matrices the driver
  // held before.
  BuildFrustum(driver->GetMatrix(kMatrixView), driver->GetMatrix(kMatrixProjection));
  driver->SetCamera(this);
}

void Camera::UpdateFrustum() {
  UpdateViewMatrix();
  UpdateProjection();
  // The drivers keep the matrices they are handed as they are, so this is the product Update
  // builds the frustum from.
  BuildFrustum(m_driverViewMatrix.m, m_driverProjectionMatrix.m);
}

void Camera::BuildFrustum(const float* view, const float* projection) {
  Matrix4 m;
  MatrixMultiply(m.m, view, projection);
  ComputeFrustumPlanes(m_frustum, m.m);
  // Current because both callers run UpdateViewMatrix first.
  m_frustumPosition = GetWorldPosition();
}

void Camera::UpdateAxes() {
  UpdateWorldTransformRecursive();
  // Only bits 8 to 15 of the stamp count here: going from 0x0302 to 0x0305 keeps the cached axes,
  // 0x0402 recomputes them.
  const uint8_t rotationByte = static_cast<uint8_t>(GetWorldStamp() >> 8);
  if (!m_axisScene || rotationByte == m_axesStamp) return;
  m_axesStamp = rotationByte;
  const float* world = GetWorldMatrix().m;
  m_worldForward = MatrixTransformVector(world, m_axisScene->GetForwardAxis());
  m_worldForward.Normalize();
  m_worldUp = MatrixTransformVector(world, m_axisScene->GetUpAxis());
  m_worldUp.Normalize();
  // The order sets the sign: up (0,1,0) and forward (0,0,1) give (1,0,0), and swapping them would
  // negate it.
  m_worldSide = m_worldUp.Cross(m_worldForward);
  m_worldSide.Normalize();
}

Vector3 Camera::GetForward() {
  UpdateAxes();
  return m_worldForward;
}

Vector3 Camera::GetRight() {
  UpdateAxes();
  return m_worldSide;
}
