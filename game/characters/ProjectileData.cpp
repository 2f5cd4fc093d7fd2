// Projectile data: the record's keys by projectile type, and the link of the objects it names.
#include "game/characters/ProjectileData.h"

#include "game/characters/ProjectileDef.h"

#include <new>

#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/level/CameraShakeDef.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelObject.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/sound/SoundDef.h"

namespace {

// Turns level records into projectile data in two passes. The registered creator loads the plain
// values of a record and puts the result in an object table under the record's id; the link pass
// then opens the same nested record again and turns the ids in it into pointers. The passes share
// m_record, which must stay valid from Load until Link drops it. An attack holds a projectile id
// and looks its data up in that table, so the table must be filled before attacks link.
const InternedString& NestedKey() {
  static const InternedString key("ProjectileData");
  return key;
}

// The object of the key's id when it is of that record type; none for a missing key.
LevelObject* LinkObject(const LevelNode& record, const char* key, int32_t recordType) {
  int32_t id = 0;
  // A missing key is a normal case and gives null without a log line; an id that fails the lookup
  // or the type check is logged.
  if (!record.GetPropertyInt(InternedString(key), id)) return nullptr;
  LevelObject* object = GetLevelObjectById(id);
  // Callers static_cast the result to the class whose kRecordType they pass, so an object of
  // another type has to become null here.
  if (!object || object->GetClassId() != recordType) {
    Log("projectile data: %s %d names no object of type %d", key, id, recordType);
    return nullptr;
  }
  return object;
}

// The table holds sounds alone, so no type check is needed. A missing key or a missing table gives
// null, without a log line.
SoundDef* LinkSound(const LevelNode& record, const char* key) {
  int32_t id = 0;
  if (!record.GetPropertyInt(InternedString(key), id)) return nullptr;
  ObjectTable<SoundDef>* table = ObjectTable<SoundDef>::Get();
  return table ? table->Find(id) : nullptr;
}

}  // namespace

void ProjectileData::RegisterLevelKind() {
  // The null result is no sign of failure: the data is not a LevelObject and lives in its own
  // table, so the factory has nothing to receive.
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    ProjectileData* data = new (std::nothrow) ProjectileData();
    if (!data) return nullptr;
    data->Load(record);
    ObjectTable<ProjectileData>* table = ObjectTable<ProjectileData>::GetOrCreate();
    // When there is no table or Add refuses the data, nothing else holds the pointer, so it is
    // deleted here.
    if (!table || !table->Add(data, record.m_id)) delete data;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kProjectileData, &ProjectileData::LinkAll);
}

void ProjectileData::LinkAll() {
  ObjectTable<ProjectileData>* table = ObjectTable<ProjectileData>::Get();
  if (!table) return;
  for (ProjectileData* data : table->Items()) {
    if (data) data->Link();
  }
}

ProjectileData* ProjectileData::Find(int32_t id) {
  ObjectTable<ProjectileData>* table = ObjectTable<ProjectileData>::Get();
  return table ? table->Find(id) : nullptr;
}

void ProjectileDef::Load(LevelNode& entry) {
  AttackDef::Load(entry);
  static const InternedString kProjectile("Projectile");
  // Just the id is read here, since the data it names may not be loaded yet; Link looks it up.
  entry.GetPropertyInt(kProjectile, m_projectileId);
}

void ProjectileDef::Link() {
  AttackDef::Link();
  // The pool's launch methods test m_data and drop an attack without it, so a wrong id shows as a
  // log line and a projectile that does not appear.
  m_data = ProjectileData::Find(m_projectileId);
  if (!m_data) Log("projectile attack %d: projectile %d names no projectile data", m_id, m_projectileId);
}

void ProjectileData::Load(const LevelNode& outer) {
  m_record = &outer;
  std::unique_ptr<LevelNode> node = outer.NewSubNode(NestedKey());
  if (!node) {
    Log("projectile data %d: no nested \"ProjectileData\" record", outer.m_id);
    return;
  }
  const LevelNode& r = *node;
  r.LoadBlock(InternedString("Model"), m_model);
  // Read into a local to choose the source of materials: a negative id means the list of the outer
  // record is taken, not of the nested one. m_materialId itself is filled in Link.
  int32_t material = -1;
  r.GetPropertyInt(InternedString("Material"), material);
  if (material < 0) outer.GetIdList(InternedString("NodeMaterialsWork"), m_nodeMaterials);
  r.GetPropertyInt(InternedString("ProjectileType"), m_projectileType);
  r.GetPropertyFloat(InternedString("Accuracy"), m_accuracy);
  r.GetPropertyFloat(InternedString("CollisionRadius"), m_collisionRadius);
  r.GetPropertyBool(InternedString("keepOnGround"), m_keepOnGround);
  m_getGroundNormal = false;
  if (m_keepOnGround) r.GetPropertyBool(InternedString("GetGroundNormal"), m_getGroundNormal);
  // Speed, homing and block bounce are read for types 1 and 2. A beam (0) or a boomerang (3) keeps
  // the header's defaults, such as speed 0, even when its record carries these keys.
  const bool flying = m_projectileType == kAccelerating || m_projectileType == kBallistic;
  if (flying) r.GetPropertyFloat(InternedString("InitialSpeed"), m_initialSpeed);
  if (m_projectileType == kAccelerating) {
    r.GetPropertyFloat(InternedString("Acceleration"), m_acceleration);
    r.GetPropertyFloat(InternedString("MaxSpeed"), m_maxSpeed);
  }
  if (m_projectileType == kBallistic) r.GetPropertyFloat(InternedString("Gravity"), m_gravity);
  m_blockBounce = false;
  if (flying) {
    r.GetPropertyBool(InternedString("Homing"), m_homing);
    if (m_homing) r.GetPropertyFloat(InternedString("TurningSpeed"), m_turningSpeed);
    r.GetPropertyBool(InternedString("BlockBounce"), m_blockBounce);
  }
  if (m_projectileType == kBoomerang) {
    r.GetPropertyInt(InternedString("BoomerangTime"), m_boomerangTime);
    r.GetPropertyBool(InternedString("BoomerangFollowTarget"), m_boomerangFollowTarget);
    r.GetPropertyFloat(InternedString("BoomerangRadious"), m_boomerangRadious);
  }
  r.GetPropertyFloat(InternedString("TravelDistance"), m_travelDistance);
  r.GetPropertyBool(InternedString("HitOtherTargets"), m_hitOtherTargets);
  // These three flags depend on HitOtherTargets; without it they stay false whatever the record
  // says.
  if (m_hitOtherTargets) {
    r.GetPropertyBool(InternedString("HitMC"), m_hitMC);
    r.GetPropertyBool(InternedString("HitNPC"), m_hitNPC);
    r.GetPropertyBool(InternedString("PenetrateTargets"), m_penetrateTargets);
  }
  r.GetPropertyInt(InternedString("ImpactTimer"), m_impactTimer);
  r.GetPropertyBool(InternedString("DetonateAtEnd"), m_detonateAtEnd);
  r.GetPropertyBool(InternedString("DetonateAtHit"), m_detonateAtHit);
  r.GetPropertyBool(InternedString("DamageAtHit"), m_damageAtHit);
  r.GetPropertyInt(InternedString("DamageAtHitTimer"), m_damageAtHitTimer);
  r.GetPropertyBool(InternedString("ImpactSoundonHit"), m_impactSoundOnHit);
}

void ProjectileData::Link() {
  // Null when Load has not run or Link already has, so a second call changes nothing.
  if (!m_record) return;
  std::unique_ptr<LevelNode> node = m_record->NewSubNode(NestedKey());
  // Cleared before the nested record is checked, so the pointer is dropped even when that record
  // is absent.
  m_record = nullptr;
  if (!node) return;
  const LevelNode& r = *node;
  m_materialId = -1;
  r.GetPropertyInt(InternedString("Material"), m_materialId);
  m_spawnEffect = static_cast<ParticleEmitterObject*>(LinkObject(r, "SpawnEmmiter", ParticleEmitterObject::kRecordType));
  m_travelEffect =
      static_cast<ParticleEmitterObject*>(LinkObject(r, "TravelEmmiter", ParticleEmitterObject::kRecordType));
  m_spawnLight = static_cast<LevelLight*>(LinkObject(r, "SpawnLight", LevelLight::kRecordType));
  m_travelLight = static_cast<LevelLight*>(LinkObject(r, "TravelLight", LevelLight::kRecordType));
  int32_t shake = 0;
  // The id is looked up only when the key was read, so the initial 0 is not taken for a real id.
  m_cameraShake = r.GetPropertyInt(InternedString("CameraShakeEffect"), shake) ? CameraShakeDef::Find(shake) : nullptr;
  m_spawnSound = LinkSound(r, "SpawnSound");
  m_impactSound = LinkSound(r, "ImpactSound");
  m_trailData = -1;
  r.GetPropertyInt(InternedString("TrailData"), m_trailData);
  float width = 0.0f;
  r.GetPropertyFloat(InternedString("TrailWidth"), width);
  // The record gives the full width and half of it is stored: 3.0 becomes 1.5.
  m_trailHalfWidth = width * 0.5f;
}
