// FogVolume (record type 34): a fog description placed in the level. Its FogParams join the fog
// manager's blend at Load; Start enables them at the placement's position, taken once (a moving
// placement is not followed). The volume needs no per-step work; enabling or disabling it (script,
// checkpoint) switches its fog in and out of the blend.
#pragma once
#include <cstdint>

#include "game/level/LevelObject.h"

class FogParams;
class PlacementBlock;

class FogVolume final : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 34;

  FogVolume() = default;
  ~FogVolume() override;

  static void RegisterLevelKind();

  // The placement "Position" and the fog "FogParams", both attached; the fog joins the manager.
  void Load(LevelNode* record) override;
  void Start() override;
  void SetEnabled(bool enabled) override;

  FogParams* GetParams() const { return m_params; }
  PlacementBlock* GetPlacement() const { return m_placement; }

 private:
  PlacementBlock* m_placement = nullptr;  // owned
  FogParams* m_params = nullptr;          // owned
};
