// Reading the parts of a character definition the level needs so far.
#include "game/characters/CharacterDef.h"

#include "core/InternedString.h"
#include "game/level/LevelNode.h"

void CharacterDef::Load(const LevelNode* record) {
  static const InternedString kStateMachine("StateMachine");
  m_stateMachineId = -1;
  if (record) record->GetPropertyInt(kStateMachine, m_stateMachineId);
}
