// CameraShakeDef (record type 104): the seven values of one camera shake, kept in the level's
// shake table under the record id and handed to the camera manager when started.
#pragma once
#include <cstdint>

class LevelNode;

class CameraShakeDef {
 public:
  static constexpr int32_t kRecordType = 104;

  static void RegisterLevelKind();
  // The shake of that record id in the level's table; null when none.
  static CameraShakeDef* Find(int32_t id);

  // The seven keys; nothing for a null record, a missing key keeps its value.
  void Load(const LevelNode* record);
  // Starts the shake on the camera manager.
  void Start() const;

  int32_t m_totalTime = 0;
  int32_t m_posTime = 0;
  float m_posOffset = 0.0f;
  float m_negOffset = 0.0f;
  int32_t m_numLoops = 0;
  float m_loopScale = 0.0f;
  int32_t m_shakeMode = 0;
};
