// The base behaviour of level objects: binding to a record, starting blocks, checkpoint state.
#include "game/level/LevelObject.h"

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/LevelNode.h"

// Carries the shared steps of a level object's life: Load ties it to its record, Start runs its
// blocks and skips null entries, and SaveState and LoadState pass the enabled switch through a
// stream.
void LevelObject::Start() {
  for (DefinitionBlock* block : m_blocks) {
    if (block) block->Start();
  }
}

void LevelObject::Load(LevelNode* record) {
  if (!record) return;
  m_record = record;
  if (m_id == -1) m_id = record->m_id;
  m_classId = record->m_classId;
}

bool LevelObject::SaveState(Stream& out) {
  uint8_t enabled = m_enabled ? 1 : 0;
  return out.Write(&enabled, 1) == 1;
}

bool LevelObject::LoadState(Stream& in) {
  uint8_t enabled = 0;
  if (in.Read(&enabled, 1) != 1) {
    Log("level object %d: checkpoint state ends before its enabled switch", m_id);
    return false;
  }
  // Calls the virtual SetEnabled, so a derived class can refuse the stored value, as LevelProp
  // does when unsupported.
  SetEnabled(enabled != 0);
  return true;
}

InternedString LevelObject::GetName() const {
  if (!m_record || m_record->m_name.IsNull()) return InternedString("");
  return m_record->m_name;
}
