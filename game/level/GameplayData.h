// GameplayData: the level's gameplay constants (record type 32), one singleton loaded in place
// from its record. This holds the blood material id that loading reads every material step; the
// other constants arrive with the issues that read them.
#pragma once
#include <cstdint>

class LevelNode;

class GameplayData {
 public:
  static constexpr int32_t kRecordType = 32;

  static GameplayData* Get();
  static GameplayData* Peek();
  static void Destroy();
  // The factory's creator for record type 32.
  static void RegisterLevelKind();

  void Load(const LevelNode& record);
  int32_t GetBloodMaterialId() const { return m_bloodMaterial; }
  int32_t GetRecordId() const { return m_recordId; }

 private:
  int32_t m_recordId = -1;
  int32_t m_bloodMaterial = -1;
  static inline GameplayData* s_instance = nullptr;
};
