// Impact definitions: reading, linking by object id, and the hit-impact switch.
#include "game/characters/ImpactDef.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/GameApp.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/ParticleEmitter.h"
#include "scene/AnimatedModel.h"
#include "scene/Camera.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"
#include "game/level/ParticleEmitterObject.h"

namespace {

// Turns level records into impact definitions and plays a definition's particles, light and model
// where a character is hit. Each definition is loaded into the object table first and linked in a
// later step, when the ids in its record are resolved to emitter and light objects.
// SpawnHitImpactEffects relies on that link, because before it the emitter and light are null. The
// switch below governs that function alone in this code.
uint8_t s_hitImpactEffects = 1;

// The object of that id when it is of the expected record type; null (logged) otherwise.
LevelObject* ResolveObject(const LevelNode& record, const InternedString& key, int32_t recordType, int32_t impactId) {
  int32_t id = 0;
  // A record without the property simply has no such part, so this returns null without logging.
  if (!record.GetPropertyInt(key, id)) return nullptr;
  LevelObject* object = GetLevelObjectById(id);
  if (!object) {
    Log("impact %d: %s %d names no level object", impactId, key.c_str(), id);
    return nullptr;
  }
  // Link casts the result with static_cast and no further check, so this comparison is what keeps
  // an id of the wrong kind from being used as an emitter or light.
  if (object->GetClassId() != recordType) {
    Log("impact %d: %s %d is a record of type %d, not %d", impactId, key.c_str(), id, object->GetClassId(),
        recordType);
    return nullptr;
  }
  return object;
}

}  // namespace

uint8_t* ToggleImpactEffects() {
  s_hitImpactEffects = s_hitImpactEffects ? 0 : 1;
  return &s_hitImpactEffects;
}

bool AreHitImpactEffectsOn() { return s_hitImpactEffects != 0; }

void ImpactDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    ImpactDef* def = new (std::nothrow) ImpactDef();
    if (!def) return nullptr;
    def->Load(record);
    ObjectTable<ImpactDef>* table = ObjectTable<ImpactDef>::GetOrCreate();
    // The table keeps the definition once Add succeeds; if there is no table or Add fails, it is
    // deleted here.
    if (!table || !table->Add(def, record.m_id)) delete def;
    // Null on success too: the definition lives in its table and is not handed to the factory as a
    // level object.
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kImpactDef, &ImpactDef::LinkAll);
}

void ImpactDef::LinkAll() {
  ObjectTable<ImpactDef>* table = ObjectTable<ImpactDef>::Get();
  if (!table) return;
  for (ImpactDef* def : table->Items()) {
    if (def) def->Link();
  }
}

void ImpactDef::Load(LevelNode& record) {
  // Only the pointer is kept, so the record must stay alive until Link has run.
  m_node = &record;
  static const InternedString kModel("ImpactModel");
  record.LoadBlock(kModel, m_model);
}

void ImpactDef::Link() {
  // Makes Link harmless before Load and on a second call, since the record is dropped at the end
  // of the first.
  if (!m_node) return;
  static const InternedString kMaterial("ImpactMaterial"), kEmitter("ImpactEmmiter"), kLight("ImpactLight");
  m_node->GetPropertyInt(kMaterial, m_material);
  m_emitter = static_cast<ParticleEmitterObject*>(
      ResolveObject(*m_node, kEmitter, ParticleEmitterObject::kRecordType, m_node->m_id));
  m_light = static_cast<LevelLight*>(ResolveObject(*m_node, kLight, LevelLight::kRecordType, m_node->m_id));
  if (DinamicModelMgr* models = DinamicModelMgr::Get()) models->Preload(m_model);
  m_node = nullptr;
}

// Places the parts itself instead of calling ImpactDef::Spawn, because the particles must be
// attached to the victim's body.
void SpawnHitImpactEffects(Character* victim, ImpactDef* impact, const Vector3& hitPoint, const Quaternion& rotation) {
  if (!s_hitImpactEffects || !impact || !victim) return;
  // A hit at (0, 0, 2) on a victim whose target point is (2, 0, 1) puts the parts at (1, 0, 1.5).
  const Vector3 middle = (hitPoint + victim->GetTargetPoint()) * 0.5f;
  AnimatedModel* body = victim->GetModelInstance().GetModel();
  SceneNode* nearest = body ? body->FindNearestNode(hitPoint) : nullptr;
  // Capacity is checked before spawning, so no emitter is created that the victim has no slot to
  // hold. The light and model below do not depend on it.
  if (impact->m_emitter && victim->GetEffectCount() < ModelObject::kEffectCapacity) {
    const int32_t index = impact->m_emitter->SpawnOriented(middle, rotation, -1);
    EmmiterMgr* emitters = EmmiterMgr::Peek();
    // The spawn returns an index, not an emitter, so the lookup result is tested before it is
    // used.
    if (ParticleEmitter* emitter = emitters ? emitters->GetEmitter(index) : nullptr) {
      emitter->m_forceScale = 1.0f;
      victim->AttachEffect(index, nearest);
      GameApp* app = GameApp::GetInstance();
      if (Camera* camera = app ? app->GetCamera() : nullptr) emitter->UpdateLod(camera->GetWorldPosition());
    }
  }
  if (impact->m_light) {
    const LightDef* def = impact->m_light->GetDefinition();
    // A fade-in time below 1, or a light without a definition, passes -1; a time of 250 is passed
    // as it stands.
    impact->m_light->SpawnCopyRotated(middle, rotation, def && def->m_fadeInTime >= 1 ? def->m_fadeInTime : -1);
  }
  if (DinamicModelMgr* models = DinamicModelMgr::Get())
    models->Spawn(impact->m_model, middle, rotation, impact->m_material, true);
}
