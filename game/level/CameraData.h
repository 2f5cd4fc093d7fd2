// CameraData (record type 20): a level object that holds one whole camera description, which
// triggers, the level settings and scripts switch to. CameraConfigData (record type 116): a
// level object that holds one offsets block that several cameras share by id. Neither is
// updated per step; the camera is linked in Start, once every level object exists.
#pragma once
#include <cstdint>

#include "game/collision/camera/CameraConfig.h"
#include "game/level/LevelObject.h"

class CameraData final : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 20;

  CameraData() = default;
  ~CameraData() override = default;

  static void RegisterLevelKind();
  // The camera data object of the level with that id, or null (also for another kind).
  static CameraData* Find(int32_t id);
  // The level's first camera data, or null.
  static CameraData* First();

  // The base fields, then the nested "CameraData" record into the camera.
  void Load(LevelNode* record) override;
  // Links the camera (the base start does not run); no per-step update.
  void Start() override;

  CameraConfig& GetConfig() { return m_config; }
  const CameraConfig& GetConfig() const { return m_config; }

 private:
  CameraConfig m_config;
};

class CameraConfigData final : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 116;

  CameraConfigData() = default;
  ~CameraConfigData() override = default;

  static void RegisterLevelKind();

  // The base fields, then the nested "CameraConfigData" record into the offsets.
  void Load(LevelNode* record) override;
  void Start() override;

  CameraOffsets& GetOffsets() { return m_offsets; }

 private:
  CameraOffsets m_offsets;
};
