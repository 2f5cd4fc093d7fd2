// A live prop: spawning its parts, showing, moving, stepping and releasing them.
#include "game/level/PropInstance.h"

#include "game/level/DinamicModelMgr.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LightMgr.h"
#include "game/level/ModelInstance.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/PropDef.h"

// Each part is optional: one the definition lacks, or whose spawn yields no object, stays empty
// and the other methods skip it. Call Release before creating again, since the old pointers and
// indices are simply overwritten.
void PropInstance::Create(const PropDef& def, const Vector3& position, const Quaternion& rotation) {
  if (def.m_emitter) m_emitter = EmitterHandle::FromIndex(def.m_emitter->SpawnOriented(position, rotation, 0));
  if (DinamicModelMgr* models = DinamicModelMgr::Get()) {
    m_modelSlot = models->Spawn(def.m_model, position, rotation, def.m_material, false);
    m_model = models->GetModel(m_modelSlot);
    // Keeps slot and pointer in step: without a model the slot is -1, just as after Release.
    if (!m_model) m_modelSlot = -1;
  }
  if (def.m_light) {
    m_lightIndex = def.m_light->SpawnCopyRotated(position, rotation, 0);
    LightMgr* lights = LightMgr::Peek();
    m_light = lights ? lights->GetLight(m_lightIndex) : nullptr;
    if (!m_light) m_lightIndex = -1;
  }
  m_shown = true;
}

void PropInstance::Show() {
  // The emitter is looked up through its handle on every use because its manager may delete it
  // once finished; model and light are held as plain pointers.
  if (ParticleEmitter* emitter = m_emitter.Get()) emitter->SetEmitting(true);
  if (m_model) m_model->SetVisible(true);
  if (m_light) m_light->Switch(true);
  m_shown = true;
}

void PropInstance::Hide() {
  if (ParticleEmitter* emitter = m_emitter.Get()) emitter->SetEmitting(false);
  if (m_model) m_model->SetVisible(false);
  if (m_light) m_light->Switch(false);
  m_shown = false;
}

void PropInstance::SetPosition(const Vector3& position) {
  if (ParticleEmitter* emitter = m_emitter.Get()) emitter->SetPosition(position);
  if (m_model) m_model->SetPosition(position);
  if (m_light) m_light->SetPosition(position);
}

void PropInstance::SetRotation(const Quaternion& rotation) {
  if (ParticleEmitter* emitter = m_emitter.Get()) emitter->SetRotation(rotation);
  if (m_model) m_model->SetRotation(rotation);
  if (m_light) m_light->SetRotation(rotation);
}

void PropInstance::Update(int32_t dtMs) {
  // Only the model's step depends on being drawable; emitter and light are stepped even while
  // m_shown is false.
  if (m_model && m_model->IsDrawable()) m_model->Update(dtMs);
  if (ParticleEmitter* emitter = m_emitter.Get()) emitter->Update(dtMs);
  if (m_light) m_light->Step(dtMs);
}

void PropInstance::Release() {
  // Each part is given back only while its manager still lists it under the prop's index: at
  // level end the managers may already be gone, taking the parts with them, and a finished
  // emitter is the emitter manager's to delete.
  if (ParticleEmitter* emitter = m_emitter.Get()) EmmiterMgr::Peek()->Remove(emitter);
  DinamicModelMgr* models = DinamicModelMgr::Peek();
  // Comparing the pointer as well as the slot matters: if the slot now holds a different model,
  // stopping it would take away another owner's model.
  if (m_model && models && models->GetModel(m_modelSlot) == m_model) models->Stop(m_modelSlot);
  LightMgr* lights = LightMgr::Peek();
  if (m_light && lights && lights->GetLight(m_lightIndex) == m_light) lights->Remove(m_light);
  // Clearing everything makes a repeated Release harmless and lets Create fill the instance anew.
  m_emitter.Reset();
  m_model = nullptr;
  m_modelSlot = -1;
  m_light = nullptr;
  m_lightIndex = -1;
}
