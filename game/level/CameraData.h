// CameraData: a fixed camera placement of the level (record type 20): where the camera stands
// and where it looks. The camera controller's modes, blends and areas that read it arrive with
// the camera subsystem; this places the engine camera at it.
#pragma once
#include <cstdint>

#include "core/Math3D.h"
#include "game/level/LevelObject.h"

class Camera;
class PlacementBlock;

class CameraData : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 20;

  CameraData() = default;
  ~CameraData() override;

  static void RegisterLevelKind();
  // The camera data object of the level with that id, or null.
  static CameraData* Find(int32_t id);
  // The level's first camera data, or null.
  static CameraData* First();

  void Load(LevelNode* record) override;
  void GetPosition(float (&out)[3]) const override;
  bool HasPlacement() const override { return true; }
  // Moves and turns the camera to this placement (nothing for a null camera).
  void PlaceCamera(Camera* camera) const;

  PlacementBlock* GetPlacement() const { return m_placement; }
  float GetFieldOfView() const { return m_fieldOfView; }

 private:
  PlacementBlock* m_placement = nullptr;  // owned
  float m_fieldOfView = 0.0f;             // degrees; 0 keeps the camera's
};
