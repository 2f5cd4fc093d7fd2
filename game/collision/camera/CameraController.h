// CameraController: places the level's engine camera once per step from the current camera
// description. It computes the desired eye by the camera's source type, blends (after a switch)
// or smooths the eye toward it, finds the look-at target, applies the ForceZoom distance, the
// shake and the look-at override, and writes position, look-at point and rotation to the
// engine camera. Times are ms; "blend" = the timed move from the eye at a switch to the new one.
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class Camera;
class CameraConfig;
class CameraTarget;
class LevelObject;
class Stream;

class CameraController {
 public:
  explicit CameraController(Camera* engineCamera);
  virtual ~CameraController() = default;
  CameraController(const CameraController&) = delete;
  CameraController& operator=(const CameraController&) = delete;

  // One step; nothing without a current camera. dt 0 re-places without advancing timers.
  virtual void Update(int32_t dtMs, bool smooth);
  // Switches to the camera (nothing when it is already current): a blend when blendMs > 0,
  // else a cut; reset drops the camera's overrides first.
  void StartTransition(CameraConfig* camera, int32_t blendMs, bool resetOverrides);
  void SetTargetOverride(CameraTarget* target, int32_t blendMs);
  void SetSourceOverride(CameraTarget* source, int32_t blendMs);
  void SetForceZoom(float distance, int32_t transitionMs);
  void StartShake(int32_t totalMs, int32_t positiveMs, float positiveOffset, float negativeOffset, int32_t loops,
                  float loopScale, int32_t mode);
  // Points the camera at a fixed point; start begins a blend from the present look-at point.
  void SetLookAtPoint(const Vector3& point, int32_t start);
  // Ends the look-at override and continues from where the engine camera is over 2000 ms.
  void ResumeFromCamera();
  bool IsAttachedPositionCamera() const;
  bool IsCameraTarget(const LevelObject* object) const;
  // The five points as 15 floats.
  bool SaveState(Stream& out) const;
  // Nothing is applied unless all 15 floats were read.
  bool LoadState(Stream& in);

  // The forced blend of the camera manager: only while no blend runs.
  void StartBlend(int32_t durationMs);
  bool IsBlending() const { return m_blendElapsed < m_blendDuration; }

  float GetYaw() const { return m_yaw; }
  float GetPitch() const { return m_pitch; }
  int32_t GetInputAxis() const { return m_inputAxis; }
  CameraConfig* GetCurrentCamera() const { return m_current; }
  CameraConfig* GetPreviousCamera() const { return m_previous; }
  Camera* GetEngineCamera() const { return m_engineCamera; }
  // The eye the camera proxy follows (three floats that live as long as the controller).
  const float* GetEyeSource() const { return &m_eye.x; }
  float GetForceZoom() const { return m_forceZoom; }
  float GetShakeOffset() const { return m_shakeOffset; }
  bool IsSmoothing() const { return m_smoothing; }
  float GetBlendDuration() const { return m_blendDuration; }
  float GetBlendElapsed() const { return m_blendElapsed; }
  void SetRideMode(bool on) { m_rideMode = on; }
  bool IsRideMode() const { return m_rideMode; }
  // Forgets the current and previous cameras (their level is going away).
  void ForgetCameras();

  // The five saved points, in save order.
  Vector3 m_desiredEye;
  Vector3 m_eye;
  Vector3 m_lookAtTarget;
  Vector3 m_blendStartEye;
  Vector3 m_zoomStartEye;

 private:
  void StepShake(int32_t dtMs);
  // The rail step of a path-target camera.
  void StepRail(CameraConfig& camera);
  void ApplyLookAtOverride();
  void ApplyTopCamera();

  float m_yaw = 0.0f;
  float m_pitch = 0.0f;
  CameraConfig* m_current = nullptr;
  CameraConfig* m_previous = nullptr;
  bool m_smoothing = false;
  float m_blendDuration = 0.0f;
  float m_blendElapsed = 0.0f;
  Camera* m_engineCamera = nullptr;
  float m_switchDistance = 1.0f;
  bool m_firstUpdate = true;
  float m_forceZoom = -1.0f;
  int32_t m_zoomTime = 0;
  int32_t m_zoomElapsed = 0;
  int32_t m_inputAxis = 0;
  int32_t m_shakeMode = 0;
  int32_t m_shakeTotal = 0;
  int32_t m_shakePositiveTime = 0;
  float m_shakePositiveOffset = 0.0f;
  float m_shakeNegativeOffset = 0.0f;
  int32_t m_shakeLoops = 0;
  float m_shakeLoopScale = 0.0f;
  int32_t m_shakeElapsed = 0;
  float m_shakeOffset = 0.0f;
  bool m_lookAtOverride = false;
  bool m_lookAtBlend = false;
  Vector3 m_lookAtPoint;
  Vector3 m_lookAtBlendStart;
  bool m_rideMode = false;
};
