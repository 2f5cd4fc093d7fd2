// The camera debug overlay: rail distances, area outlines, eye and target markers and texts.
#include <cmath>
#include <cstdio>

#include "core/InternedString.h"
#include "game/application/DebugDraw.h"
#include "game/application/DebugMenu.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraDebugText.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/camera/CameraOrientationArea.h"
#include "game/level/AreaShape.h"
#include "game/level/CameraRig.h"
#include "game/level/PathCurve.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"

namespace {

// Draws the overlay from the controller's eye and look-at point, choosing extra shapes by the
// current camera's effective type. Path cameras get distance bands, area cameras the quad with
// corner labels, and mesh cameras their shape; the eye-to-target line and its two labels don't
// depend on the type. Flat shapes are lifted to the look-at height, which is also the zero for the
// printed heights.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kPiF = 3.1415927f;
constexpr float kMarkerSize = 0.25f;

// Compares each component with a small tolerance, so rounding residue in an offset doesn't produce
// a stray line.
bool IsZero(const Vector3& v) { return std::fabs(v.x) <= 5e-5f && std::fabs(v.y) <= 5e-5f && std::fabs(v.z) <= 5e-5f; }

void DrawRail(const CameraConfig& camera, const Vector3& eye, const Vector3& target) {
  const Vector3 toTarget = target - eye;
  const float length = toTarget.Length();
  const Vector3 u = NormalizedOrSelf(toTarget);
  // Both limits are clamped to the real distance, and maximum is never below minimum, so the three
  // bands join without overlap. With length 10, minimum 3 and maximum 25, red covers 0 to 3, green
  // 3 to 10 and black has no length. A minimum of 12 makes the whole line red.
  const float minimum = std::fmin(camera.GetDistanceMinimum(), length);
  const float maximum = std::fmin(std::fmax(camera.GetDistanceMaximum(), minimum), length);
  DrawWorldLine(eye, eye + u * minimum, kRed, true);
  DrawWorldLine(eye + u * minimum, eye + u * maximum, kGreen, false);
  DrawWorldLine(eye + u * maximum, target, kBlack, false);
  if (PathCurve* curve = camera.GetPathCurve()) curve->DebugDraw();
}

void DrawAreaQuad(const CameraConfig& camera, const Vector3& eye, const Vector3& target, float h) {
  CameraAreaQuad* quad = camera.GetAreaQuad();
  if (!quad) return;
  static const char* const kLabels[4] = {"m_v1", "m_v2", "m_v3", "m_v4"};
  for (int32_t i = 0; i < 4; ++i) {
    // GetCorner wraps its index with & 3, so for i = 3 the end is corner 4 & 3 = 0 and the outline
    // closes.
    const Vector3 a = quad->GetCorner(i), b = quad->GetCorner(i + 1);
    DrawWorldLine(Vector3(a.x, a.y, h), Vector3(b.x, b.y, h), kGreen, i == 0);
    DrawCameraDebugText(Vector3(a.x, a.y, h), kLabels[i]);
  }
  const float angle = quad->GetRig()->GetAngle();
  const float distance = camera.GetAreaDistance();
  // Subtracting pi turns the vector against the rig's angle. For angle 0 and distance 5, back is
  // (-5, 0, 0): the green line runs from the eye towards -x and the red one from the target
  // towards +x.
  const Vector3 back(std::cos(angle - kPiF) * distance, std::sin(angle - kPiF) * distance, 0.0f);
  DrawWorldLine(eye, eye + back, kGreen, false);
  DrawWorldLine(target, target - back, kRed, false);
}

}  // namespace

void CameraMgr::DrawDebug() {
  if (!s_debugDraw || !m_controller || !m_engineCamera) return;
  CameraConfig* camera = m_controller->GetCurrentCamera();
  if (!camera) return;
  const Vector3 eye = m_controller->m_eye;
  const Vector3 target = m_controller->m_lookAtTarget;
  const int32_t type = camera->GetEffectiveType();
  // One buffer serves each formatted label in turn, so a text must be drawn before the next one is
  // formatted.
  char text[96];

  if (type == CameraSource::kPathTarget) DrawRail(*camera, eye, target);
  const float h = target.z;
  if (type == CameraSource::kAreaTarget) DrawAreaQuad(*camera, eye, target, h);
  if (type == CameraSource::kMeshTarget) {
    if (AreaShape* shape = camera->GetMeshShape()) shape->DebugDraw(h, eye, target, target, camera->GetMeshDistance());
  }
  if (type == CameraSource::kAreaTarget || type == CameraSource::kMeshTarget) {
    // Both crosses use height h, so the eye's mark shows its place in plan, not its real height.
    DrawDebugCross(Vector3(eye.x, eye.y, h), kMarkerSize, kGreen);
    DrawDebugCross(Vector3(target.x, target.y, h), kMarkerSize, kRed);
  }

  DrawWorldLine(eye, target, kRed, true);
  // The source label shows the eye's height above the look-at point, while the target label shows
  // the full 3D distance between them.
  std::snprintf(text, sizeof text, "%s\n\n%0.2f", "source", static_cast<double>(eye.z - h));
  DrawCameraDebugText(eye, text);
  std::snprintf(text, sizeof text, "%s\n\n%0.2f", "target", static_cast<double>((target - eye).Length()));
  DrawCameraDebugText(target, text);

  const Vector3 offset = camera->GetOffset();
  // The line runs against the offset, from the eye back to the point the offset was added to; the
  // focus offset is shown the same way from the target.
  if (!IsZero(offset)) DrawWorldLine(eye, eye - offset, kGreen, false);
  const Vector3 focus = camera->GetFocusOffset();
  if (!IsZero(focus)) DrawWorldLine(target, target - focus, kGreen, false);

  if (type == CameraSource::kAreaTarget || type == CameraSource::kMeshTarget) {
    const float areaAngle = type == CameraSource::kAreaTarget ? camera->GetAreaAngle() : camera->GetMeshAngle();
    if (g_cameraAreaAngleOverride) {
      // Shows how far the override is turned from the area's own angle. An override of 1.0 against
      // an area angle of 0.5 gives 0.5 * 57.2958, printed as 29 degrees.
      std::snprintf(text, sizeof text, "angle = %3.f deg",
                    static_cast<double>((g_cameraAreaOverrideAngle - areaAngle) * kRadiansToDegrees));
      DrawCameraDebugScreenText(240, 7, text, 0);
    } else if (type == CameraSource::kAreaTarget && camera->m_source.m_areaTarget) {
      DrawCameraDebugScreenText(240, 7, camera->m_source.m_areaTarget->GetName().c_str(), 0);
    }
  }

  if (!g_debugTopCamera) {
    const Vector3 position = m_engineCamera->GetPosition();
    // This distance is measured in plan and from the engine camera, not from the controller's eye
    // as above. With dx 3 and dy 4 it prints 5.00 whatever the height.
    const float dx = target.x - position.x, dy = target.y - position.y;
    std::snprintf(text, sizeof text, "Distance: %0.2f\n\nHeight: %0.2f", static_cast<double>(std::sqrt(dx * dx + dy * dy)),
                  static_cast<double>(position.z - h));
    int32_t width = 480;
    if (RenderDriver* driver = GetRenderDriver()) {
      const ScreenRect v = driver->GetViewport();
      if (v.right - v.left > 0) width = v.right - v.left;
    }
    DrawCameraDebugScreenText(width / 2, 65, text, 1);
  }
}
