// Reading a slide definition's record and its place in the slide definition table.
#include "game/level/SlideDef.h"

#include <new>

#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelNode.h"

// Fills a slide definition from its level record and files it in the definition table under the
// record's id, where it is looked up later. The damage fields are read only when the record turns
// damage on; otherwise they keep their earlier values.
void SlideDef::Load(const LevelNode* record) {
  if (!record) return;
  static const InternedString kCanEdgeFall("CanEdgeFall"), kFwMin("FwMinSpeed"), kFwMax("FwMaxSpeed"),
      kFriction("Friction"), kLrAccel("LRAccel"), kLrMax("LRMaxSpeed"), kDamage("Damage"), kTimer("DamageTimer"),
      kValue("DamageValue"), kInvulnerable("InvulnerableHit");
  record->GetPropertyBool(kCanEdgeFall, m_canEdgeFall);
  record->GetPropertyFloat(kFwMin, m_fwMinSpeed);
  record->GetPropertyFloat(kFwMax, m_fwMaxSpeed);
  record->GetPropertyFloat(kFriction, m_friction);
  record->GetPropertyFloat(kLrAccel, m_lrAccel);
  record->GetPropertyFloat(kLrMax, m_lrMaxSpeed);
  record->GetPropertyBool(kDamage, m_damage);
  if (!m_damage) return;
  record->GetPropertyInt(kTimer, m_damageTimer);
  int32_t value = 0;
  // The record holds a whole number while the field is a float; without the property the field is
  // left alone.
  if (record->GetPropertyInt(kValue, value)) m_damageValue = static_cast<float>(value);
  m_invulnerableHit = false;
  record->GetPropertyBool(kInvulnerable, m_invulnerableHit);
}

void SlideDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    SlideDef* def = new (std::nothrow) SlideDef();
    if (!def) return nullptr;
    def->Load(&record);
    ObjectTable<SlideDef>* table = ObjectTable<SlideDef>::GetOrCreate();
    // Once added, the definition is left to the table; if there is no table or it refuses the
    // entry, it is deleted here.
    if (!table || !table->Add(def, record.m_id)) delete def;
    // Null even on success, because a definition is not a level object.
    return nullptr;
  });
}
