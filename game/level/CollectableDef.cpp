// Reading a collectable definition's record.
#include "game/level/CollectableDef.h"

#include "game/level/LevelNode.h"

void CollectableDef::Load(const LevelNode* record) {
  if (!record) return;
  m_id = record->m_id;
  static const InternedString kModel("Model"), kMaterial("Material"), kEmitter("Emitter"), kType("CollectableType");
  record->LoadBlock(kModel, static_cast<ModelBlock&>(*this));
  record->GetPropertyInt(kMaterial, m_material);
  record->GetPropertyInt(kEmitter, m_emitter);
  record->GetPropertyInt(kType, m_collectableType);
  static const InternedString kImpact("ImpactRef"), kStat("Stat"), kValue("Value"), kSound("CollectSound");
  static const InternedString kStatUpgrade("StatUpgrade"), kValueUpgrade("ValueUpgrade"), kGems("GemsUpgrade");
  static const InternedString kOrbBoost("OrbBoost"), kValueBoost("ValueBoost"), kSignKey("Sign"), kGroup("SignGroup");
  if (m_collectableType == kStatPickup) {
    record->GetPropertyInt(kImpact, m_impactRef);
    record->GetPropertyInt(kStat, m_stat);
    record->GetPropertyInt(kValue, m_value);
    record->GetPropertyInt(kSound, m_collectSound);
  } else if (m_collectableType == kUpgrade) {
    record->GetPropertyInt(kStatUpgrade, m_statUpgrade);
    record->GetPropertyInt(kValueUpgrade, m_valueUpgrade);
    record->GetPropertyInt(kGems, m_gemsUpgrade);
  } else if (m_collectableType == kSign) {
    record->GetPropertyInt(kOrbBoost, m_orbBoost);
    record->GetPropertyInt(kValueBoost, m_valueBoost);
    record->GetPropertyInt(kSignKey, m_sign);
    record->GetPropertyInt(kGroup, m_signGroup);
  }
}
