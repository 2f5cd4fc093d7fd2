// Spawning impact effects at a point or a model's dummy, and the last-spawn record.
#include "game/application/ImpactEffects.h"

#include "core/Platform.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LightMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"

namespace {

// Creates the emitter, light and model of an impact definition and keeps one shared record of what
// the latest spawn made. SpawnAtDummy turns a dummy's node matrix into a position and rotation and
// passes them to Spawn, which clears the record and fills it part by part. The next spawn
// overwrites the record, so a caller must copy it before then.
ImpactSpawnResult s_lastSpawn;
uint8_t s_impactSpawns = 1;

}  // namespace

void ImpactSpawnResult::Reset() {
  model = nullptr;
  modelSlot = -1;
  emitter.Reset();
  emitterIndex = -1;
  light = nullptr;
  lightIndex = -1;
}

void GetLastImpactSpawn(ImpactSpawnResult& out) { out = s_lastSpawn; }

void ToggleImpactSpawns() { s_impactSpawns = s_impactSpawns ? 0 : 1; }

bool AreImpactSpawnsOn() { return s_impactSpawns != 0; }

// Returns the model's slot only. A result of -1 can still mean that an emitter and a light were
// created, which the record shows.
int32_t ImpactDef::Spawn(ImpactDef* impact, const Vector3& position, const Quaternion& rotation, bool withModel) {
  if (!s_impactSpawns) return -1;
  // Comes after the switch test, so with spawns off the record keeps the earlier spawn.
  s_lastSpawn.Reset();
  if (!impact) return -1;
  if (impact->m_emitter) {
    const int32_t index = impact->m_emitter->SpawnOriented(position, rotation, -1);
    EmmiterMgr* emitters = EmmiterMgr::Peek();
    if (ParticleEmitter* emitter = emitters ? emitters->GetEmitter(index) : nullptr) {
      emitter->m_sizeScale = 1.0f;
      s_lastSpawn.emitter = EmitterHandle::FromIndex(index);
      s_lastSpawn.emitterIndex = index;
    }
  }
  if (impact->m_light) {
    const LightDef* def = impact->m_light->GetDefinition();
    // A positive m_fadeInTime is used as the copy's lifetime: 300 gives 300, while 0 or no
    // definition gives -1.
    const int32_t lifetime = def && def->m_fadeInTime > 0 ? def->m_fadeInTime : -1;
    s_lastSpawn.lightIndex = impact->m_light->SpawnCopyRotated(position, rotation, lifetime);
    LightMgr* lights = LightMgr::Peek();
    s_lastSpawn.light = lights ? lights->GetLight(s_lastSpawn.lightIndex) : nullptr;
  }
  if (!withModel) return -1;
  DinamicModelMgr* models = DinamicModelMgr::Get();
  if (!models) return -1;
  const int32_t slot = models->Spawn(impact->m_model, position, rotation, impact->m_material, true);
  if (slot >= 0) {
    s_lastSpawn.model = models->GetModel(slot);
    s_lastSpawn.modelSlot = slot;
  }
  return slot;
}

int32_t ImpactDef::SpawnAtDummy(ImpactDef* impact, DummyRecord* dummy) {
  if (!dummy) return -1;
  if (!dummy->node) {
    Log("impact: dummy record without a node");
    return -1;
  }
  const Matrix4& world = dummy->node->GetWorldMatrix();
  const Vector3 position = MatrixTranslation(world.m);
  Quaternion rotation;
  Quaternion::FromMatrix(rotation, world.m);
  dummy->worldRotation[0] = rotation.x;
  dummy->worldRotation[1] = rotation.y;
  dummy->worldRotation[2] = rotation.z;
  dummy->worldRotation[3] = rotation.w;
  // Clears bit 0 only and keeps the others: 0x03 becomes 0x02.
  dummy->cacheFlags = static_cast<uint8_t>(dummy->cacheFlags & ~1u);
  return Spawn(impact, position, rotation, true);
}
