// CharacterDef: a character definition of the level (the hero's "MCDef", record type 73, or an
// "NPCDef", 167), kept in the level's table of character definitions in load order. This holds
// its record type, so that state-machine markers can tell NPC definitions apart; the keys of
// each kind arrive with the characters.
#pragma once
#include <cstdint>

class CharacterDef {
 public:
  static constexpr int32_t kMCDefType = 73;
  static constexpr int32_t kNPCDefType = 167;

  explicit CharacterDef(int32_t recordType) : m_recordType(recordType) {}
  virtual ~CharacterDef() = default;

  int32_t GetRecordType() const { return m_recordType; }
  bool IsNpcDef() const { return m_recordType == kNPCDefType; }

 private:
  int32_t m_recordType = 0;
};
