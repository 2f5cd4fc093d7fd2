// CharacterDef: a character definition of the level (the hero's "MCDef", record type 73, or an
// "NPCDef", 167), kept in the level's table of character definitions in load order. This holds
// its record type, so that state-machine markers can tell NPC definitions apart, and the id of
// its state machine, which the level marks used before the library's second pass; the other
// keys of each kind arrive with the characters.
#pragma once
#include <cstdint>

class LevelNode;

class CharacterDef {
 public:
  static constexpr int32_t kMCDefType = 73;
  static constexpr int32_t kNPCDefType = 167;

  explicit CharacterDef(int32_t recordType) : m_recordType(recordType) {}
  virtual ~CharacterDef() = default;

  // Reads "StateMachine" (-1 when missing).
  void Load(const LevelNode* record);

  int32_t GetRecordType() const { return m_recordType; }
  bool IsNpcDef() const { return m_recordType == kNPCDefType; }
  int32_t GetStateMachineId() const { return m_stateMachineId; }

 private:
  int32_t m_recordType = 0;
  int32_t m_stateMachineId = -1;
};
