// Reading the switchable objects' common key.
#include "game/level/SwitchableObject.h"

#include "core/InternedString.h"
#include "game/level/LevelNode.h"

// Lets the base class load first, then sends the record's switch, or the default, through
// SetEnabled even without a record.
void SwitchableObject::Load(LevelNode* record) {
  m_node = record;
  LevelObject::Load(record);
  bool enabled = true;
  if (record) {
    static const InternedString kEnabled("Enabled");
    record->GetPropertyBool(kEnabled, enabled);
  }
  SetEnabled(enabled);
}
