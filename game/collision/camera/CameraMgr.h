// CameraMgr: the game-wide camera manager. It knows the level's default camera, the current and
// previous ones and a saved copy; switches between them through the per-level CameraController
// (which places the engine camera every step), keeps and restores the field of view, answers
// view questions (yaw, input axis, pose, view rectangle at the look-at point) and draws the
// camera debug overlay. The camera proxy is a character that stands where the eye is.
#pragma once
#include <cstdint>
#include <memory>

#include "core/Math3D.h"

class Camera;
class CameraConfig;
class CameraController;
class CameraTarget;
class CharacterProxy;
class LevelObject;
class Stream;

class CameraMgr {
 public:
  // The controller's five saved points in save order.
  enum Eye : int32_t { kDesiredEye = 0, kCurrentEye, kLookTarget, kBlendStartEye, kLastPlacedEye, kEyeCount };
  static constexpr int32_t kSavedSize = kEyeCount * 12;
  static constexpr float kDefaultFov = 0.7853982f;  // pi / 4

  static CameraMgr* GetInstance();
  static CameraMgr* PeekInstance();
  static void DestroyInstance();

  CameraMgr();
  ~CameraMgr();
  CameraMgr(const CameraMgr&) = delete;
  CameraMgr& operator=(const CameraMgr&) = delete;

  // Level start, once the scene camera exists: a new controller for it and a new proxy.
  void StartLevel(Camera* camera);
  // Level end: the default, current and previous cameras and the saved camera's references
  // point into the level's objects and are dropped, with the level's camera tables.
  void EndLevel();
  // One step of the controller (smoothed).
  void Update(int32_t dtMs);
  void UpdateUnsmoothed(int32_t dtMs);

  // ---- Switching ----
  void SetCamera(CameraConfig* config, int32_t blendMs, bool resetOverrides);
  void SetDefaultCamera(CameraConfig* config);
  CameraConfig* GetDefaultCamera() const { return m_defaultCamera; }
  CameraConfig* GetCurrentCamera() const { return m_currentCamera; }
  CameraConfig* GetPreviousCamera() const { return m_previousCamera; }
  void SaveCamera();
  CameraConfig* GetSavedCamera() const { return m_savedCamera.get(); }
  void RestoreCamera(int32_t blendMs);
  // Swaps current and previous (nothing without a previous camera).
  void SetPreviousCamera(int32_t blendMs);
  // Ignored while a blend runs.
  void StartBlend(int32_t durationMs);
  void SetForceZoom(float distance, int32_t transitionMs);
  void SetTargetOverride(CameraTarget* target, int32_t blendMs);
  void SetSourceOverride(CameraTarget* source, int32_t blendMs);

  // ---- Shake, targets, view ----
  void StartShake(int32_t totalMs, int32_t positiveMs, float positiveOffset, float negativeOffset, int32_t loops,
                  float loopScale, int32_t mode);
  bool IsCameraTarget(const LevelObject* object) const;
  // 0 before the first level start.
  float GetCameraYaw() const;
  int32_t GetInputAxis() const;
  // The engine camera's world position; out is left untouched when there is no engine camera.
  void GetCameraPosition(float* out) const;
  // The engine camera's rotation (x, y, z, w); out is left untouched when there is no engine camera.
  void GetCameraRotation(float* out) const;
  void SetFov(float radians);
  void SaveFov();
  void RestoreFov();
  float GetSavedFov() const { return m_savedFov; }
  // The view rectangle in the plane of the look-at point; nothing without an engine camera.
  void GetViewSizeAtTarget(float& width, float& height) const;
  void GetViewAxes(Vector3& right, Vector3& up) const;
  // Top left, top right, bottom left, bottom right.
  void GetViewCornersAtTarget(Vector3& c0, Vector3& c1, Vector3& c2, Vector3& c3) const;

  // The controller's five points as 15 floats (the spare record while no level runs).
  bool SaveState(Stream& out) const;
  // Reads 15 floats; nothing is applied unless all were read.
  bool LoadState(Stream& in);
  const float* GetEye(Eye which) const;
  void SetEye(Eye which, float x, float y, float z);

  // The level's scene camera without a controller (tools and tests of the listener).
  void SetEngineCamera(Camera* camera) { m_engineCamera = camera; }
  Camera* GetEngineCamera() const { return m_engineCamera; }
  CameraController* GetController() const { return m_controller.get(); }
  CharacterProxy* GetCameraProxy() const { return m_proxy.get(); }

  // The debug overlay, drawn by the gameplay render while "Debug Camera" is on.
  void DrawDebug();
  static void SetDebugDraw(bool on) { s_debugDraw = on; }
  static bool IsDebugDraw() { return s_debugDraw; }

 private:
  CameraConfig* m_defaultCamera = nullptr;   // not owned
  CameraConfig* m_currentCamera = nullptr;   // not owned
  CameraConfig* m_previousCamera = nullptr;  // not owned
  std::unique_ptr<CameraConfig> m_savedCamera;
  Camera* m_engineCamera = nullptr;  // not owned
  std::unique_ptr<CameraController> m_controller;
  std::unique_ptr<CharacterProxy> m_proxy;
  float m_savedFov = kDefaultFov;
  float m_spareEyes[kEyeCount][3] = {};
  static inline bool s_debugDraw = false;
};
