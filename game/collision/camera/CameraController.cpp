// The camera controller's step: source types, blends, zoom, shake and the look-at override.
#include "game/collision/camera/CameraController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/DebugMenu.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/application/SaveStream.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraOrientationArea.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/level/AreaShape.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "scene/Camera.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// A forced zoom at or below this counts as none, so the -1 that StartTransition stores switches it
// off.
constexpr float kMinForceZoom = 0.1f;
constexpr int32_t kRailSearchSteps = 10;
constexpr int32_t kResumeBlendMs = 2000;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// A scaled shake time as whole ms; times a loop scale blows past the int range stay at its ends.
int32_t ScaledMs(int32_t ms, float k) {
  const float scaled = static_cast<float>(ms) * k;
  // Casting a float outside the int range is undefined, so the limits are the largest float below
  // 2^31 and its negative. The negated test also catches NaN, which fails both inner comparisons
  // and gives 0.
  if (!(scaled > -2147483520.0f)) return scaled > 0.0f ? INT32_MAX : (scaled == scaled ? INT32_MIN : 0);
  if (scaled >= 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

Vector3 HeroPosition() {
  float p[3] = {0.0f, 0.0f, 0.0f};
  if (g_hero) g_hero->GetPosition(p);
  return Vector3(p[0], p[1], p[2]);
}

}  // namespace

CameraController::CameraController(Camera* engineCamera) : m_engineCamera(engineCamera) {}

// Timers, eye and look-at target stay as they are; Update then returns at once until
// StartTransition sets a camera.
void CameraController::ForgetCameras() {
  m_current = nullptr;
  m_previous = nullptr;
}

// The old eye, target and camera must be recorded before anything replaces them. With blendMs 0
// both duration and elapsed are 0, so IsBlending is false and the next Update puts the eye
// straight on the desired point. After a timed blend m_smoothing stays set, so the eye goes on
// following at the camera's own speed.
void CameraController::StartTransition(CameraConfig* camera, int32_t blendMs, bool resetOverrides) {
  if (m_current && m_current == camera) return;
  m_firstUpdate = true;
  m_previous = m_current;
  m_current = camera;
  m_forceZoom = -1.0f;
  m_blendStartEye = m_eye;
  // Update uses this as the look-ahead distance of an attached camera while the blend runs.
  m_switchDistance = (m_eye - m_lookAtTarget).Length();
  if (resetOverrides && camera) camera->ResetOverrides();
  m_smoothing = false;
  m_blendElapsed = 0.0f;
  if (blendMs > 0) {
    m_blendDuration = static_cast<float>(blendMs);
    m_smoothing = true;
  } else {
    m_blendDuration = 0.0f;
  }
  m_inputAxis = camera ? camera->m_inputAxis : 0;
}

// The override is stored in the camera description, not here, so it lasts until that camera's
// ResetOverrides.
void CameraController::SetTargetOverride(CameraTarget* target, int32_t blendMs) {
  if (m_current) m_current->m_targetOverride = target;
  if (blendMs > 0) {
    m_smoothing = true;
    m_blendDuration = static_cast<float>(blendMs);
    m_blendElapsed = 0.0f;
  }
}

void CameraController::SetSourceOverride(CameraTarget* source, int32_t blendMs) {
  if (m_current) {
    m_current->m_sourceOverride = source;
    // Type 0 makes Update take the eye from GetSourceObject, which is where the override is read;
    // under another type it would have no effect.
    if (m_current->GetEffectiveType() != CameraSource::kPositionDummy) m_current->m_typeOverride = 0;
  }
  if (blendMs > 0) {
    m_smoothing = true;
    m_blendDuration = static_cast<float>(blendMs);
    m_blendElapsed = 0.0f;
  }
}

void CameraController::SetForceZoom(float distance, int32_t transitionMs) {
  // Repeating the same distance leaves a running zoom alone instead of restarting its timer. The
  // starting eye needs no setting here, because Update keeps m_zoomStartEye at the last placed eye
  // while no zoom runs.
  if (distance == m_forceZoom) return;
  m_forceZoom = distance;
  m_zoomTime = transitionMs;
  m_zoomElapsed = 0;
}

// loops counts the repeats after the first cycle: 0 gives one cycle, 2 gives three. loopScale is a
// percentage applied to times and offsets at each repeat. A totalMs of 0 stops a running shake,
// since the offset is cleared and StepShake returns early.
void CameraController::StartShake(int32_t totalMs, int32_t positiveMs, float positiveOffset, float negativeOffset,
                                  int32_t loops, float loopScale, int32_t mode) {
  m_shakeTotal = totalMs;
  m_shakePositiveTime = positiveMs;
  m_shakePositiveOffset = positiveOffset;
  m_shakeNegativeOffset = negativeOffset;
  m_shakeLoops = loops;
  m_shakeLoopScale = loopScale;
  m_shakeMode = mode;
  m_shakeElapsed = 0;
  m_shakeOffset = 0.0f;
}

// With start 0 just the point moves, and an inactive override stays inactive. The blend has no
// clock of its own but runs on the zoom timer, so without a zoom in progress the view jumps to the
// point at the next step.
void CameraController::SetLookAtPoint(const Vector3& point, int32_t start) {
  m_lookAtPoint = point;
  if (start == 0) return;
  m_lookAtOverride = true;
  m_lookAtBlendStart = m_engineCamera ? m_engineCamera->GetLookAtPoint() : point;
  m_lookAtBlend = true;
}

void CameraController::ResumeFromCamera() {
  m_lookAtOverride = false;
  if (m_engineCamera) {
    // The engine camera can differ from m_eye and m_lookAtTarget through zoom, shake or the
    // override, so both are taken back from what it shows.
    m_desiredEye = m_eye = m_engineCamera->GetPosition();
    m_lookAtTarget = m_engineCamera->GetLookAtPoint();
  }
  m_blendDuration = static_cast<float>(kResumeBlendMs);
  m_blendElapsed = 0.0f;
  m_smoothing = true;
  m_lookAtBlend = false;
}

void CameraController::StartBlend(int32_t durationMs) {
  if (IsBlending()) return;
  m_blendDuration = static_cast<float>(durationMs);
  m_blendElapsed = 0.0f;
}

bool CameraController::IsAttachedPositionCamera() const {
  return m_current && m_current->GetEffectiveType() == CameraSource::kAttachedPosition;
}

bool CameraController::IsCameraTarget(const LevelObject* object) const {
  return m_current && m_current->IsTarget(object);
}

bool CameraController::SaveState(Stream& out) const {
  bool ok = true;
  for (const Vector3* v : {&m_desiredEye, &m_eye, &m_lookAtTarget, &m_blendStartEye, &m_zoomStartEye}) {
    // The writes stand before ok, so later points are still attempted after a failure while the
    // result stays false. LoadState relies on this order of points.
    ok = WriteF32(out, v->x) && WriteF32(out, v->y) && WriteF32(out, v->z) && ok;
  }
  return ok;
}

bool CameraController::LoadState(Stream& in) {
  // Reading into a local array first keeps a short record from leaving the points half replaced.
  float values[15];
  for (float& value : values) {
    if (!ReadF32(in, value)) {
      Log("camera state: record cut short; not applied");
      return false;
    }
  }
  Vector3* points[5] = {&m_desiredEye, &m_eye, &m_lookAtTarget, &m_blendStartEye, &m_zoomStartEye};
  for (int32_t i = 0; i < 5; ++i) *points[i] = Vector3(values[i * 3], values[i * 3 + 1], values[i * 3 + 2]);
  return true;
}

// A cycle is a half sine up over the positive time, then a half sine down over the rest. With
// total 300, positive time 100 and offsets 2 and 1, 50 ms gives 90 degrees and +2, and 200 ms
// gives 270 degrees and -1.
void CameraController::StepShake(int32_t dtMs) {
  if (m_shakeTotal <= 0) return;
  m_shakeElapsed = static_cast<int32_t>(std::min<int64_t>(int64_t{m_shakeElapsed} + dtMs, INT32_MAX));
  if (m_shakeElapsed > m_shakeTotal) {
    const float k = m_shakeLoopScale * 0.01f;
    // The overshoot carries into the next cycle at its new scale: at 210 of 200 ms with loop scale
    // 50, the next cycle starts at 5 of 100 ms.
    m_shakeElapsed = ScaledMs(m_shakeElapsed - m_shakeTotal, k);
    m_shakeTotal = ScaledMs(m_shakeTotal, k);
    m_shakePositiveTime = ScaledMs(m_shakePositiveTime, k);
    m_shakePositiveOffset *= k;
    m_shakeNegativeOffset *= k;
    --m_shakeLoops;
  }
  if (m_shakeLoops < 0) {
    // Clearing the total makes later steps return early, and the zero offset leaves the placed eye
    // unshaken.
    m_shakeTotal = m_shakePositiveTime = m_shakeLoops = m_shakeElapsed = m_shakeMode = 0;
    m_shakePositiveOffset = m_shakeNegativeOffset = m_shakeLoopScale = m_shakeOffset = 0.0f;
    return;
  }
  float angle = 0.0f;
  // In 64 bits: a record's negative positive time must not overflow the difference.
  const int64_t negativeTime = int64_t{m_shakeTotal} - m_shakePositiveTime;
  // When the positive part fills the whole cycle there is no negative part to divide by; the angle
  // then stays 0 at the end of the cycle.
  if (negativeTime > 0) {
    angle = static_cast<float>(int64_t{m_shakeElapsed} - m_shakePositiveTime) / static_cast<float>(negativeTime) * 180.0f +
            180.0f;
  }
  float amplitude = m_shakeNegativeOffset;
  if (m_shakeElapsed < m_shakePositiveTime && m_shakePositiveTime > 0) {
    angle = static_cast<float>(m_shakeElapsed) / static_cast<float>(m_shakePositiveTime) * 180.0f;
    amplitude = m_shakePositiveOffset;
  }
  m_shakeOffset = std::sin(angle * kDegreesToRadians) * amplitude;
}

// The eye moves along the rail just when its distance to the last look-at target leaves the
// allowed range. With limits 4 and 10, the first step after a switch asks for 7; later a distance
// of 12 asks for 10, and 6 leaves the eye where it is.
void CameraController::StepRail(CameraConfig& camera) {
  PathCurve* curve = camera.GetPathCurve();
  if (!curve || curve->GetSampleCount() == 0) return;
  const float minimum = camera.GetDistanceMinimum(), maximum = camera.GetDistanceMaximum();
  float distance;
  if (m_firstUpdate) {
    distance = (minimum + maximum) * 0.5f;
  } else {
    const float current = (m_desiredEye - m_lookAtTarget).Length();
    if (current < minimum) {
      distance = minimum;
    } else if (current > maximum) {
      distance = maximum;
    } else {
      return;
    }
  }
  const Vector3 p =
      curve->FindPointAtDistance(m_lookAtTarget, distance, m_desiredEye, camera.GetPointPriority(), kRailSearchSteps);
  m_desiredEye = p + camera.GetOffset();
}

// The order matters: timers advance first, then the source type gives the desired eye, the blend
// gives m_eye, and the look-at target follows. Zoom and shake act on a separate placed position,
// so they don't feed back into the next step's m_eye.
void CameraController::Update(int32_t dtMs, bool smooth) {
  CameraConfig* camera = m_current;
  if (!camera) return;
  StepShake(dtMs);
  m_blendElapsed += static_cast<float>(dtMs);
  if (m_blendElapsed >= m_blendDuration) {
    m_blendElapsed = m_blendDuration;
    // m_eye is still last step's here. Both the smoothing below and a blend started later without
    // its own start point set out from it.
    m_blendStartEye = m_eye;
  }
  m_zoomElapsed += dtMs;
  if (m_zoomElapsed > m_zoomTime) m_zoomElapsed = m_zoomTime;
  // GetOffset and GetFocusOffset rotate by this orientation, so it must be set before the source
  // type is handled. It comes from the previous step's eye and target.
  camera->UpdateRotation(m_eye, m_lookAtTarget);

  const int32_t type = camera->GetEffectiveType();
  PlacementBlock* attached = camera->GetAttachedPosition();
  // A source whose object is absent leaves m_desiredEye at its last value.
  switch (type) {
    case CameraSource::kPositionDummy:
      if (CameraTarget* source = camera->GetSourceObject()) m_desiredEye = source->GetCentroid() + camera->GetOffset();
      break;
    case CameraSource::kPathTarget:
      StepRail(*camera);
      break;
    case CameraSource::kAreaTarget:
      if (CameraAreaQuad* quad = camera->GetAreaQuad()) {
        const Vector3 l = camera->GetLookAtPoint(m_desiredEye);
        m_desiredEye = quad->ConstrainCamera(l, camera->GetFocusOffset(), camera->GetAreaDistance()) + camera->GetOffset();
      }
      break;
    case CameraSource::kMeshTarget:
      if (AreaShape* shape = camera->GetMeshShape()) {
        const Vector3 l = camera->GetLookAtPoint(m_desiredEye);
        m_desiredEye = shape->ConstrainCamera(l, camera->GetFocusOffset(), camera->GetMeshDistance()) + camera->GetOffset();
      }
      break;
    case CameraSource::kAttachedPosition:
      if (attached) {
        // A free placement with no running path is not stepped; its position is used as it stands.
        if (attached->m_attachType != PlacementBlock::kFree || attached->m_runPath) {
          attached->m_previousPosition = attached->m_position;
          attached->UpdatePosition(dtMs);
          const int32_t attach = attached->m_attachType;
          if (attach == PlacementBlock::kBoundToObject || attach == PlacementBlock::kBoundToNode ||
              (attach == PlacementBlock::kOnPath && attached->m_pathState == 0)) {
            attached->UpdateRotation();
          }
        }
        m_desiredEye = attached->m_position;
      }
      break;
    default:
      break;
  }

  const bool blending = IsBlending();
  if (blending) {
    // t is the share still to go: at 250 of 1000 ms it is 0.75, so the eye is a quarter of the way
    // from the start to the desired eye, which may itself be moving.
    const float t = 1.0f - m_blendElapsed / m_blendDuration;
    m_eye = m_desiredEye + (m_blendStartEye - m_desiredEye) * t;
  } else if (m_smoothing && smooth) {
    // The start eye equals last step's eye here, so a speed of 0.2 closes a fifth of the gap per
    // step, whatever dtMs is.
    const float s = 1.0f - camera->GetCameraSpeed();
    m_eye = m_desiredEye + (m_blendStartEye - m_desiredEye) * s;
  } else {
    m_eye = m_desiredEye;
  }

  Vector3 target;
  if (type == CameraSource::kAttachedPosition && attached) {
    // An attached camera looks along its own rotated negative y axis. One unit is enough for a
    // direction, but during a blend the point lies as far off as the old target was, so the two
    // mix evenly.
    const float d = blending ? -m_switchDistance : -1.0f;
    target = m_desiredEye + RotateByConjugate(attached->m_rotation, Vector3(0.0f, d, 0.0f));
  } else {
    target = camera->GetLookAtPoint(m_desiredEye);
  }
  if (m_rideMode) target = HeroPosition();
  if (blending) {
    // m_lookAtTarget is last step's result, not a fixed start, so the target closes in faster than
    // the eye's linear blend.
    target = target + (m_lookAtTarget - target) * (1.0f - m_blendElapsed / m_blendDuration);
  }
  m_lookAtTarget = target;

  const Vector3 view = target - m_eye;
  Quaternion rotation;
  DirectionToRotation(rotation, &m_yaw, &m_pitch, view, kUp);

  Vector3 placed = m_eye;
  const Vector3 unitView = NormalizedOrSelf(view);
  if (m_rideMode) {
    if (m_forceZoom > kMinForceZoom) placed = target - unitView * m_forceZoom;
  } else if (m_forceZoom > kMinForceZoom && m_forceZoom * m_forceZoom < view.LengthSquared()) {
    placed = target - unitView * m_forceZoom;
  }
  if (m_zoomElapsed < m_zoomTime) {
    placed = placed + (m_zoomStartEye - placed) *
                          (1.0f - static_cast<float>(m_zoomElapsed) / static_cast<float>(m_zoomTime));
  } else {
    // Stored before the shake is added, so a later zoom doesn't start from a shaken position.
    m_zoomStartEye = placed;
  }

  const float shake = m_shakeOffset;
  if (shake != 0.0f) {
    // A nonzero mode shakes along the view direction, mode 0 vertically. The look-at height below
    // shifts by the shake in both modes.
    if (m_shakeMode != 0) {
      placed = placed + unitView * shake;
    } else {
      placed.z += shake;
    }
  }
  if (m_engineCamera) {
    m_engineCamera->SetPosition(placed);
    m_engineCamera->SetLookAtPoint(Vector3(target.x, target.y, target.z + shake));
    m_engineCamera->SetRotation(rotation);
  }
  m_firstUpdate = false;
  // These overwrite the engine camera and so must come after the normal placement; the top camera
  // comes last and wins over the look-at override.
  if (m_lookAtOverride) ApplyLookAtOverride();
  if (g_debugTopCamera) ApplyTopCamera();
}

void CameraController::ApplyLookAtOverride() {
  if (!m_engineCamera) return;
  const Vector3 eye = m_engineCamera->GetPosition();
  Vector3 point = m_lookAtPoint;
  if (m_lookAtBlend) {
    const int32_t z = m_zoomElapsed;
    // At 100 of 400 ms the point is a quarter of the way from the start; once the timer is at 0 or
    // has run out, the blend ends and the fixed point is used directly.
    if (z < 1 || z >= m_zoomTime) {
      m_lookAtBlend = false;
    } else {
      point = m_lookAtBlendStart + (point - m_lookAtBlendStart) * (static_cast<float>(z) / static_cast<float>(m_zoomTime));
    }
  }
  m_engineCamera->SetLookAtPoint(point);
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, point - eye, kUp);
  m_engineCamera->SetRotation(rotation);
}

// Changes the engine camera but not m_eye or m_lookAtTarget, so the normal view returns at the
// first Update after the flag is cleared.
void CameraController::ApplyTopCamera() {
  if (!m_engineCamera || !g_hero) return;
  const Vector3 hero = HeroPosition();
  const Vector3 position = hero + Vector3(0.0f, 0.0f, 10.0f);
  m_engineCamera->SetPosition(position);
  m_engineCamera->SetLookAtPoint(hero);
  Quaternion rotation;
  DirectionToRotation(rotation, nullptr, nullptr, hero - position, kUp);
  m_engineCamera->SetRotation(rotation);
}
