// CameraMgr: the camera manager singleton. This holds what the checkpoint needs: the camera
// controller's five eye vectors (desired eye, current eye, look target, blend-start eye, last
// placed eye) and the engine camera the level started with, whose position and rotation place
// the audio listener. The controller, camera data and areas arrive with the camera subsystem.
#pragma once
#include <cstdint>

class Camera;
class Stream;

class CameraMgr {
 public:
  enum Eye : int32_t { kDesiredEye = 0, kCurrentEye, kLookTarget, kBlendStartEye, kLastPlacedEye, kEyeCount };
  static constexpr int32_t kSavedSize = kEyeCount * 12;

  static CameraMgr* GetInstance();
  static CameraMgr* PeekInstance();
  static void DestroyInstance();

  // x, y, z of one eye vector.
  const float* GetEye(Eye which) const { return m_eyes[which]; }
  void SetEye(Eye which, float x, float y, float z) {
    m_eyes[which][0] = x;
    m_eyes[which][1] = y;
    m_eyes[which][2] = z;
  }

  // The level's scene camera (not owned); null clears it. The controller arrives with the
  // camera subsystem; until then the engine camera is all a level start records.
  void SetEngineCamera(Camera* camera) { m_engineCamera = camera; }
  Camera* GetEngineCamera() const { return m_engineCamera; }
  // The engine camera's world position; out is left untouched when there is no engine camera.
  void GetCameraPosition(float* out) const;
  // The engine camera's rotation (x, y, z, w); out is left untouched when there is no engine camera.
  void GetCameraRotation(float* out) const;

  // Level start: the engine camera the level is seen through, placed at the level's first camera
  // data when it has one.
  void StartLevel(Camera* camera);
  // One step of the camera: the engine camera follows the current eye and look target.
  void Update(int32_t dtMs);
  // Draws the camera's debug shapes while the debug menu's camera switch is set.
  void DrawDebug();
  static void SetDebugDraw(bool on) { s_debugDraw = on; }
  int32_t GetUpdateCount() const { return m_updates; }
  static bool IsDebugDraw() { return s_debugDraw; }

  // The five vectors as 15 floats.
  bool SaveState(Stream& out) const;
  // Reads 15 floats; nothing is applied unless all were read.
  bool LoadState(Stream& in);

 private:
  float m_eyes[kEyeCount][3] = {};
  Camera* m_engineCamera = nullptr;
  int32_t m_updates = 0;
  static inline bool s_debugDraw = false;
};
