// Reading a collectable definition's record.
#include "game/level/CollectableDef.h"

#include "game/level/LevelNode.h"

void CollectableDef::Load(const LevelNode* record) {
  if (!record) return;
  m_id = record->m_id;
  static const InternedString kType("CollectableType"), kStat("StatUpgrade"), kSignKey("Sign"), kGroup("SignGroup");
  record->GetPropertyInt(kType, m_collectableType);
  record->GetPropertyInt(kStat, m_statUpgrade);
  record->GetPropertyInt(kSignKey, m_sign);
  record->GetPropertyInt(kGroup, m_signGroup);
  static const InternedString kStatKey("Stat"), kValue("Value"), kValueUpgrade("ValueUpgrade");
  if (m_collectableType == kStatPickup) {
    record->GetPropertyInt(kStatKey, m_stat);
    record->GetPropertyInt(kValue, m_value);
  } else if (m_collectableType == kUpgrade) {
    record->GetPropertyInt(kValueUpgrade, m_valueUpgrade);
  }
}
