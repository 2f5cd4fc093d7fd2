// The camera manager: lifetime, switching, field of view, view geometry and checkpoint state.
#include "game/collision/camera/CameraMgr.h"

#include <cmath>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/SaveStream.h"
#include "game/characters/CharacterProxy.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraKinds.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"

namespace {

// Keeps one manager that forwards camera changes to a per-level controller and answers view
// queries from the engine camera. StartLevel builds the controller and then the proxy that reads
// its eye; before that, switching calls still record the current and previous cameras, but no
// transition starts. RestoreCamera makes the manager's own saved copy the current camera, so
// EndLevel drops the camera pointers before it replaces that copy.
CameraMgr* s_cameraMgr = nullptr;

// A parented camera's own position is relative to its parent, so the world position is read
// instead; without a parent the two spaces are the same.
Vector3 EnginePosition(const Camera& camera) {
  return camera.GetParent() ? camera.GetWorldPosition() : camera.GetPosition();
}

// Width over height of the driver's viewport; the engine's first viewport without a driver.
float ViewportAspect() {
  int32_t width = 480, height = 320;
  if (RenderDriver* driver = GetRenderDriver()) {
    const ScreenRect v = driver->GetViewport();
    // An empty or inverted viewport keeps the 480 x 320 fallback, an aspect of 1.5, so the
    // division below never sees a zero height.
    if (v.bottom - v.top > 0 && v.right - v.left > 0) {
      width = v.right - v.left;
      height = v.bottom - v.top;
    }
  }
  return static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace

CameraMgr* CameraMgr::GetInstance() {
  if (!s_cameraMgr) s_cameraMgr = new CameraMgr();
  return s_cameraMgr;
}

// Unlike GetInstance this never creates the manager, so callers must expect null before first use
// and after DestroyInstance.
CameraMgr* CameraMgr::PeekInstance() { return s_cameraMgr; }

void CameraMgr::DestroyInstance() {
  delete s_cameraMgr;
  s_cameraMgr = nullptr;
}

CameraMgr::CameraMgr() : m_savedCamera(new CameraConfig()) {}

// The proxy reads the controller's eye: it goes first.
CameraMgr::~CameraMgr() {
  m_proxy.reset();
  m_controller.reset();
}

void CameraMgr::StartLevel(Camera* camera) {
  m_engineCamera = camera;
  // The old proxy reads the old controller's eye, so it goes before that controller is replaced.
  // The new proxy can only be made once the new controller exists.
  m_proxy.reset();
  m_controller.reset(new CameraController(camera));
  m_proxy.reset(new CharacterProxy(m_controller->GetEyeSource()));
}

void CameraMgr::EndLevel() {
  // After RestoreCamera the current or previous pointer can be the saved copy itself. These
  // pointers and the controller's must let go before the reset below deletes it.
  m_defaultCamera = m_currentCamera = m_previousCamera = nullptr;
  if (m_controller) m_controller->ForgetCameras();
  m_savedCamera.reset(new CameraConfig());
  DestroyCameraLevelTables();
}

void CameraMgr::Update(int32_t dtMs) {
  if (m_controller) m_controller->Update(dtMs, true);
}

void CameraMgr::UpdateUnsmoothed(int32_t dtMs) {
  if (m_controller) m_controller->Update(dtMs, false);
}

void CameraMgr::SetCamera(CameraConfig* config, int32_t blendMs, bool resetOverrides) {
  // The shift is unconditional: setting the same config twice leaves previous equal to current,
  // and a later SetPreviousCamera then changes nothing visible in the pair.
  m_previousCamera = m_currentCamera;
  m_currentCamera = config;
  if (m_controller) m_controller->StartTransition(config, blendMs, resetOverrides);
}

void CameraMgr::SetDefaultCamera(CameraConfig* config) {
  m_defaultCamera = config;
  // Null only clears the default; the camera in use and the controller stay as they are. A real
  // config also becomes current at once, with no blend and with overrides reset.
  if (!config) return;
  m_previousCamera = m_currentCamera;
  m_currentCamera = config;
  if (m_controller) m_controller->StartTransition(config, 0, true);
}

void CameraMgr::SaveCamera() {
  // Copies the values into the manager's own config, so later edits to the current camera don't
  // reach the saved one. Without a current camera the earlier copy stays.
  if (m_currentCamera) m_currentCamera->CopyTo(*m_savedCamera);
}

void CameraMgr::RestoreCamera(int32_t blendMs) {
  m_previousCamera = m_currentCamera;
  m_currentCamera = m_savedCamera.get();
  if (m_controller) m_controller->StartTransition(m_currentCamera, blendMs, true);
}

void CameraMgr::SetPreviousCamera(int32_t blendMs) {
  if (!m_previousCamera) return;
  CameraConfig* previous = m_previousCamera;
  m_previousCamera = m_currentCamera;
  m_currentCamera = previous;
  // Overrides are reset only when the change is blended; a cut with blendMs 0 passes false.
  if (m_controller) m_controller->StartTransition(previous, blendMs, blendMs > 0);
}

void CameraMgr::StartBlend(int32_t durationMs) {
  if (m_controller) m_controller->StartBlend(durationMs);
}

void CameraMgr::SetForceZoom(float distance, int32_t transitionMs) {
  if (m_controller) m_controller->SetForceZoom(distance, transitionMs);
}

void CameraMgr::SetTargetOverride(CameraTarget* target, int32_t blendMs) {
  if (m_controller) m_controller->SetTargetOverride(target, blendMs);
}

void CameraMgr::SetSourceOverride(CameraTarget* source, int32_t blendMs) {
  if (m_controller) m_controller->SetSourceOverride(source, blendMs);
}

void CameraMgr::StartShake(int32_t totalMs, int32_t positiveMs, float positiveOffset, float negativeOffset,
                           int32_t loops, float loopScale, int32_t mode) {
  if (m_controller) {
    m_controller->StartShake(totalMs, positiveMs, positiveOffset, negativeOffset, loops, loopScale, mode);
  }
}

bool CameraMgr::IsCameraTarget(const LevelObject* object) const {
  return m_controller && m_controller->IsCameraTarget(object);
}

float CameraMgr::GetCameraYaw() const { return m_controller ? m_controller->GetYaw() : 0.0f; }

int32_t CameraMgr::GetInputAxis() const { return m_controller ? m_controller->GetInputAxis() : 0; }

void CameraMgr::GetCameraPosition(float* out) const {
  if (!m_engineCamera || !out) return;
  const Vector3 p = EnginePosition(*m_engineCamera);
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

void CameraMgr::GetCameraRotation(float* out) const {
  if (!m_engineCamera || !out) return;
  const Quaternion& q = m_engineCamera->GetRotation();
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

void CameraMgr::SetFov(float radians) {
  // An exact match returns early, so setting the same angle every step doesn't mark the projection
  // dirty each time.
  if (!m_engineCamera || m_engineCamera->GetFieldOfView() == radians) return;
  m_engineCamera->SetFieldOfView(radians);
  m_engineCamera->MarkProjectionDirty();
}

void CameraMgr::SaveFov() {
  if (m_engineCamera) m_savedFov = m_engineCamera->GetFieldOfView();
}

void CameraMgr::RestoreFov() {
  // There is one slot, not a stack: a second SaveFov replaces the first. Without any SaveFov the
  // slot still holds kDefaultFov, so that is what comes back.
  if (!m_engineCamera || m_engineCamera->GetFieldOfView() == m_savedFov) return;
  m_engineCamera->SetFieldOfView(m_savedFov);
  m_engineCamera->MarkProjectionDirty();
}

void CameraMgr::GetViewSizeAtTarget(float& width, float& height) const {
  if (!m_engineCamera) return;
  const Vector3 toTarget = m_engineCamera->GetLookAtPoint() - EnginePosition(*m_engineCamera);
  // Half the height is distance times the tangent of half the vertical angle. At distance 10 and a
  // field of view of pi / 4 that gives 2 * 10 * 0.4142 = 8.28; an aspect of 1.5 then makes the
  // width 12.43.
  height = 2.0f * toTarget.Length() * std::tan(m_engineCamera->GetFieldOfView() * 0.5f);
  width = height * ViewportAspect();
}

void CameraMgr::GetViewAxes(Vector3& right, Vector3& up) const {
  if (!m_engineCamera) return;
  const Vector3 forward = NormalizedOrSelf(m_engineCamera->GetLookAtPoint() - EnginePosition(*m_engineCamera));
  // This is forward x (0, 0, 1) written out, which keeps right level with the ground. Looking
  // along +y gives right (1, 0, 0), and right x forward gives up (0, 0, 1).
  right = NormalizedOrSelf(Vector3(forward.y, -forward.x, 0.0f));
  up = NormalizedOrSelf(right.Cross(forward));
}

void CameraMgr::GetViewCornersAtTarget(Vector3& c0, Vector3& c1, Vector3& c2, Vector3& c3) const {
  if (!m_engineCamera) return;
  float width = 0.0f, height = 0.0f;
  Vector3 right, up;
  GetViewSizeAtTarget(width, height);
  GetViewAxes(right, up);
  const Vector3 t = m_engineCamera->GetLookAtPoint();
  c0 = t - right * (width * 0.5f) + up * (height * 0.5f);
  c1 = c0 + right * width;
  c2 = c0 - up * height;
  c3 = c2 + right * width;
}

bool CameraMgr::SaveState(Stream& out) const {
  if (m_controller) return m_controller->SaveState(out);
  bool ok = true;
  // The writes stand before ok in the expression, so a failed point doesn't stop the later points
  // from being tried, while the result stays false.
  for (const auto& v : m_spareEyes) ok = WriteF32(out, v[0]) && WriteF32(out, v[1]) && WriteF32(out, v[2]) && ok;
  return ok;
}

bool CameraMgr::LoadState(Stream& in) {
  if (m_controller) return m_controller->LoadState(in);
  // Values go into a local buffer first, so a short record leaves the spare points untouched.
  // Value 7 then lands in point 7 / 3 = 2, component 7 % 3 = 1.
  float values[kEyeCount * 3];
  for (float& value : values) {
    if (!ReadF32(in, value)) {
      Log("camera state: record cut short; not applied");
      return false;
    }
  }
  for (int32_t i = 0; i < kEyeCount * 3; ++i) m_spareEyes[i / 3][i % 3] = values[i];
  return true;
}

const float* CameraMgr::GetEye(Eye which) const {
  const int32_t i = which >= 0 && which < kEyeCount ? which : 0;
  if (!m_controller) return m_spareEyes[i];
  // The order must match the Eye enum, here and in SetEye. The returned pointer leads to x with y
  // and z read after it, and it points into the controller, so it must not be kept across
  // StartLevel.
  const Vector3* points[kEyeCount] = {&m_controller->m_desiredEye, &m_controller->m_eye, &m_controller->m_lookAtTarget,
                                      &m_controller->m_blendStartEye, &m_controller->m_zoomStartEye};
  return &points[i]->x;
}

void CameraMgr::SetEye(Eye which, float x, float y, float z) {
  // An index out of range is ignored here, whereas GetEye falls back to point 0.
  if (which < 0 || which >= kEyeCount) return;
  if (!m_controller) {
    m_spareEyes[which][0] = x;
    m_spareEyes[which][1] = y;
    m_spareEyes[which][2] = z;
    return;
  }
  Vector3* points[kEyeCount] = {&m_controller->m_desiredEye, &m_controller->m_eye, &m_controller->m_lookAtTarget,
                                &m_controller->m_blendStartEye, &m_controller->m_zoomStartEye};
  *points[which] = Vector3(x, y, z);
}
