// Reading a collectable definition's record.
#include "game/level/CollectableDef.h"

#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelNode.h"
#include "game/sound/SoundDef.h"

// Fills a pickup definition in two steps. Load copies plain values from the record and keeps a
// pointer to it; Link later uses that pointer to turn ids into objects, then drops it. The record
// must therefore stay alive between the two, and the objects and sounds referred to must exist by
// the time LinkAll runs.
void CollectableDef::Load(const LevelNode* record) {
  if (!record) return;
  m_id = record->m_id;
  m_node = record;
  static const InternedString kModel("Model"), kMaterial("Material"), kEmitter("Emitter"), kType("CollectableType");
  record->LoadBlock(kModel, static_cast<ModelBlock&>(*this));
  record->GetPropertyInt(kMaterial, m_material);
  record->GetPropertyInt(kEmitter, m_emitter);
  record->GetPropertyInt(kType, m_collectableType);
  static const InternedString kImpact("ImpactRef"), kStat("Stat"), kValue("Value"), kSound("CollectSound");
  static const InternedString kStatUpgrade("StatUpgrade"), kValueUpgrade("ValueUpgrade"), kGems("GemsUpgrade");
  static const InternedString kOrbBoost("OrbBoost"), kValueBoost("ValueBoost"), kSignKey("Sign"), kGroup("SignGroup");
  // The type has to be read before this point, since it picks the group of keys to read. With any
  // type other than the three, only the common keys are read.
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

void CollectableDef::Link() {
  if (!m_node) return;
  static const InternedString kLight("Light"), kTrail("TrailData"), kWidth("TrailWidth");
  int32_t lightId = -1;
  m_node->GetPropertyInt(kLight, lightId);
  m_light = nullptr;
  if (lightId >= 0) {
    LevelObject* object = GetLevelObjectById(lightId);
    // The class id guards the static_cast. An id that finds nothing or finds another kind of
    // object is logged, and the light stays null.
    if (object && object->GetClassId() == LevelLight::kRecordType) m_light = static_cast<LevelLight*>(object);
    else Log("collectable %d: \"Light\" %d names no light object", m_id, lightId);
  }
  m_trailData = -1;
  m_node->GetPropertyInt(kTrail, m_trailData);
  float width = 0.0f;
  // The full width is halved on storing, so a "TrailWidth" of 3.0 gives 1.5; without the key the
  // old half width stays.
  if (m_node->GetPropertyFloat(kWidth, width)) m_trailHalfWidth = width * 0.5f;
  m_collectSoundDef = nullptr;
  if (m_collectSound >= 0) {
    ObjectTable<SoundDef>* sounds = ObjectTable<SoundDef>::Get();
    m_collectSoundDef = sounds ? sounds->Find(m_collectSound) : nullptr;
  }
  // Makes a further call return at the guard at the top, before it could reset the light, trail
  // and sound resolved here.
  m_node = nullptr;
}

void CollectableDef::LinkAll() {
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::Get();
  if (!table) return;
  for (int32_t i = 0; i < table->Count(); ++i) {
    // Table slots can be null, so each one is checked.
    if (CollectableDef* def = table->At(i)) def->Link();
  }
}
