// SwitchableObject: the level-object base of triggers, checkpoints and laser targets. It owns the
// trigger volume its derived kind hands it (none for laser targets), keeps its record for them to
// read again, and applies "Enabled" (missing: enabled) through the SetEnabled slot.
#pragma once
#include <cstdint>
#include <memory>

#include "game/level/LevelObject.h"
#include "game/level/TriggerVolume.h"

class SwitchableObject : public LevelObject {
 public:
  // Takes the volume (null for none).
  explicit SwitchableObject(TriggerVolume* volume) : m_volume(volume) {}
  ~SwitchableObject() override = default;

  void Update(int32_t dtMs) override = 0;
  // Keeps the record, base Load, then "Enabled".
  void Load(LevelNode* record) override;

  TriggerVolume* GetTriggerVolume() const { return m_volume.get(); }
  LevelNode* GetKeptNode() const { return m_node; }

 protected:
  std::unique_ptr<TriggerVolume> m_volume;
  LevelNode* m_node = nullptr;  // belongs to the level file
};
