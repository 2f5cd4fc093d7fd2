// Prop definitions: reading, and linking their emitter and light objects by id.
#include "game/level/PropDef.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelNode.h"
#include "game/level/ParticleEmitterObject.h"

namespace {

// The object of that id when it is of the expected record type; null (logged) otherwise, and
// null without a log when the key is missing.
LevelObject* ResolvePart(const LevelNode& record, const InternedString& key, int32_t recordType) {
  int32_t id = 0;
  if (!record.GetPropertyInt(key, id)) return nullptr;
  LevelObject* object = GetLevelObjectById(id);
  if (!object) {
    Log("prop %d: %s %d names no level object", record.m_id, key.c_str(), id);
    return nullptr;
  }
  // The type check is what makes the static_casts in Link valid: an id naming an object of another
  // record type yields null instead of a pointer to the wrong class.
  if (object->GetClassId() != recordType) {
    Log("prop %d: %s %d is a record of type %d, not %d", record.m_id, key.c_str(), id, object->GetClassId(),
        recordType);
    return nullptr;
  }
  return object;
}

}  // namespace

void PropDef::RegisterLevelKind() {
  // Returns null on success too: the definition goes into its own table under the record id, not
  // back to the factory as a level object.
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    PropDef* def = new (std::nothrow) PropDef();
    if (!def) return nullptr;
    def->Load(record);
    ObjectTable<PropDef>* table = ObjectTable<PropDef>::GetOrCreate();
    // A definition the table did not take has no other owner, so it is deleted here.
    if (!table || !table->Add(def, record.m_id)) delete def;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kPropDef, &PropDef::LinkAll);
}

void PropDef::LinkAll() {
  ObjectTable<PropDef>* table = ObjectTable<PropDef>::Get();
  if (!table) return;
  for (PropDef* def : table->Items()) {
    if (def) def->Link();
  }
}

void PropDef::Load(LevelNode& record) {
  // Only the pointer is kept, so the record must stay alive until Link has run.
  m_node = &record;
  static const InternedString kModel("PropModel");
  record.LoadBlock(kModel, m_model);
}

void PropDef::Link() {
  // Link clears m_node at its end, so a second call, or one without a prior Load, does nothing.
  if (!m_node) return;
  static const InternedString kMaterial("PropMaterial"), kEmitter("PropEmmiter"), kLight("PropLight");
  m_node->GetPropertyInt(kMaterial, m_material);
  // Emitter and light are resolved here rather than in Load because they are looked up by id among
  // the level objects, which must exist by then.
  m_emitter = static_cast<ParticleEmitterObject*>(ResolvePart(*m_node, kEmitter, ParticleEmitterObject::kRecordType));
  m_light = static_cast<LevelLight*>(ResolvePart(*m_node, kLight, LevelLight::kRecordType));
  if (DinamicModelMgr* models = DinamicModelMgr::Get()) models->Preload(m_model);
  m_node = nullptr;
}
