// FogMgr: blends the fog of the level's fog volumes by the camera's distance to them. This holds
// the manager's lifetime and the camera position it was last given; the fog volumes (record
// type 34) and the blend arrive with the fog issue.
#pragma once

class FogMgr {
 public:
  static FogMgr* Get();
  static FogMgr* Peek();
  static void Destroy();

  void Update(const float (&cameraPosition)[3]);
  const float* GetCameraPosition() const { return m_cameraPosition; }

 private:
  float m_cameraPosition[3] = {0.0f, 0.0f, 0.0f};
  static inline FogMgr* s_instance = nullptr;
};
