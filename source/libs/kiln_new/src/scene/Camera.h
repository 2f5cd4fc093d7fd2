// Camera: a scene node that owns a frame's view and projection matrices and the six planes of
// its view frustum. The "driver" copies of the matrices are the ones the render driver turned
// for the screen orientation; the frustum is built from what the driver really uses. Plane
// normals point out of the frustum: a point is inside a plane when a·x + b·y + c·z + d <= 0.
#pragma once
#include "core/Math3D.h"
#include "scene/SceneNode.h"

class Scene;

struct Plane {
  float a = 0.0f;
  float b = 1.0f;
  float c = 0.0f;
  float d = -0.0f;

  float Distance(const Vector3& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

// The six planes in the order the scene tests them.
enum FrustumPlane { kPlaneFar = 0, kPlaneNear, kPlaneLeft, kPlaneRight, kPlaneBottom, kPlaneTop, kPlaneCount };

struct Frustum {
  Plane planes[kPlaneCount];
};

// The planes of the clip volume of M (view times projection), normalised, normals outward.
void ComputeFrustumPlanes(Frustum& frustum, const float* m);

class Camera : public SceneNode {
 public:
  Camera(SceneNode* parent, const Vector3& position, const Quaternion& rotation);
  Camera() : Camera(nullptr, Vector3(), Quaternion()) {}
  ~Camera() override;

  // Also recomputes the effective aspect ratio from the driver's orientation.
  void SetAspectRatio(float ratio);
  // Marks the projection dirty only when the value changes.
  void SetFieldOfView(float radians);
  // Whoever changes the near or far plane marks the projection dirty.
  void SetNearPlane(float distance) { m_nearPlane = distance; m_projectionDirty = 1; }
  void SetFarPlane(float distance) { m_farPlane = distance; m_projectionDirty = 1; }
  void MarkProjectionDirty() { m_projectionDirty = 1; }

  // View and projection, hands both to the render driver, builds the frustum from the matrices
  // the driver holds, and becomes the driver's camera. Works without a driver too.
  void Update();
  // The same view, projection and frustum for a frame that is not drawn: the driver is asked
  // only how the screen is turned and is handed nothing.
  void UpdateFrustum();
  void UpdateViewMatrix();
  // Rebuilds both projections when dirty.
  void UpdateProjection();
  // Recomputes the world axes when the world rotation moved (needs an axis scene).
  void UpdateAxes();
  Vector3 GetForward();
  Vector3 GetRight();
  Vector3 GetUp() { UpdateAxes(); return m_worldUp; }

  void SetAxisScene(Scene* scene) { m_axisScene = scene; }
  Scene* GetAxisScene() const { return m_axisScene; }
  void SetExtraRotation(const Quaternion& rotation) { m_extraRotation = rotation; }
  const Quaternion& GetExtraRotation() const { return m_extraRotation; }

  // Where the camera looks; kept here for the camera controller and its debug overlay.
  void SetLookAtPoint(const Vector3& point) { m_lookAtPoint = point; }
  const Vector3& GetLookAtPoint() const { return m_lookAtPoint; }

  const Matrix4& GetViewMatrix() const { return m_viewMatrix; }
  const Matrix4& GetDriverViewMatrix() const { return m_driverViewMatrix; }
  const Matrix4& GetProjectionMatrix() const { return m_projectionMatrix; }
  const Matrix4& GetDriverProjectionMatrix() const { return m_driverProjectionMatrix; }
  const Frustum& GetFrustum() const { return m_frustum; }
  const Vector3& GetFrustumPosition() const { return m_frustumPosition; }
  bool IsProjectionDirty() const { return m_projectionDirty != 0; }
  float GetAspectRatio() const { return m_aspectRatio; }
  float GetEffectiveAspectRatio() const { return m_effectiveAspectRatio; }
  float GetFieldOfView() const { return m_fieldOfView; }
  float GetNearPlane() const { return m_nearPlane; }
  float GetFarPlane() const { return m_farPlane; }

 private:
  // The frustum planes of view times projection, seen from the camera's world position.
  void BuildFrustum(const float* view, const float* projection);
  static float EffectiveAspect(float aspect);

  Scene* m_axisScene = nullptr;
  Quaternion m_extraRotation;
  Vector3 m_worldForward;
  Vector3 m_worldUp;
  Vector3 m_worldSide;
  uint8_t m_axesStamp = 0;
  Matrix4 m_viewMatrix;
  Matrix4 m_driverViewMatrix;
  Matrix4 m_projectionMatrix;
  Matrix4 m_driverProjectionMatrix;
  uint8_t m_projectionDirty = 1;
  float m_aspectRatio = 4.0f / 3.0f;
  float m_effectiveAspectRatio = 4.0f / 3.0f;
  float m_fieldOfView = 0.7853982f;
  float m_nearPlane = 1.0f;
  float m_farPlane = 10000.0f;
  Vector3 m_frustumPosition;
  Frustum m_frustum;
  Vector3 m_lookAtPoint;
};
