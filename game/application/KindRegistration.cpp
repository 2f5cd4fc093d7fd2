// Registration of every built level object kind, including the script objects, collectables and
// achievements whose creators live here because their classes sit below the factory.
#include "game/application/KindRegistration.h"

#include <new>

#include "game/application/Achievements.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Boss.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/WeaponDef.h"
#include "game/level/BoxVolume.h"
#include "game/characters/InputSequence.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MCDef.h"
#include "game/characters/NPCDef.h"
#include "game/characters/Npc.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/SpecialAttack.h"
#include "game/collision/camera/CameraKinds.h"
#include "game/level/Checkpoint.h"
#include "game/level/CollectableDef.h"
#include "game/level/FogVolume.h"
#include "game/level/CollisionObject.h"
#include "game/level/Destructible.h"
#include "game/level/GameplayData.h"
#include "game/level/LaserTrigger.h"
#include "game/level/ClawPath.h"
#include "game/level/LaserTurret.h"
#include "game/level/Orb.h"
#include "game/level/StatueObject.h"
#include "game/level/WeaponDisplayObject.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"
#include "game/level/LevelProp.h"
#include "game/level/LevelSettings.h"
#include "game/level/MaterialDef.h"
#include "game/level/PTrigger.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/SpawnArea.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/Path.h"
#include "game/level/PropDef.h"
#include "game/level/SoundEmitter.h"
#include "game/level/SpatialCell.h"
#include "game/level/TrailPool.h"
#include "game/script/ScriptInstance.h"
#include "game/sound/SoundDef.h"

namespace {

// Connects the type numbers of level records with the functions that build their objects, and
// installs the steps that prepare and link a level. RegisterLevelKinds sets everything up, and
// UnregisterLevelKinds takes it down again with the help of the kRegistered list. The creators
// here follow two patterns: script records give back an owner object for the level, while
// definitions go into a shared table or list and give back null. For definitions, null is
// therefore the normal result and not a sign of failure.
constexpr int32_t kRunOnceScript = 18;
constexpr int32_t kBoundScript = 60;
constexpr int32_t kCollectableDef = 192;
constexpr int32_t kAchievementDef = 239;

// Kept by hand beside RegisterLevelKinds: a kind registered there but missing here would stay
// registered after UnregisterLevelKinds. The boss kinds and one extra LevelProp entry are removed
// separately.
const std::vector<int32_t> kRegistered = {kRunOnceScript, 19, 20, 25, 32, 54, kBoundScript, 61, 92, 105, 141, 144, 155,
                                          157, kCollectableDef, kAchievementDef, 34, 206, 235, MaterialDef::kRecordType,
                                          CharacterDef::kMCDefType, CharacterDef::kNPCDefType, InputSequence::kRecordType,
                                          MainCharacter::kRecordType, 100, 104, 108, 111, 116,
                                          Orb::kRecordType, WeaponDisplayObject::kRecordType, StatueObject::kRecordType,
                                          LaserTurret::kRecordType, ClawPath::kRecordType, 67, 90, 97, 119, 185,
                                          WeaponDef::kRecordType, TrailDef::kRecordType,
                                          Npc::kRecordType, SpawnAreaDef::kRecordType,
                                          ProjectileData::kRecordType,
                                          SpecialAttack::kRecordType, Boss::kRecordType};

// The bare object that owns a script: carries the record's name and id for the bound functions.
LevelObject* MakeScriptOwner(LevelNode& record) {
  LevelObject* owner = new (std::nothrow) LevelObject();
  // Allocation does not throw, so a failed one leaves owner null, and both script creators pass
  // that on as null.
  if (owner) owner->Load(&record);
  return owner;
}

LevelObject* CreateRunOnceScript(LevelNode& record, LevelFactoryContext& context) {
  LevelObject* owner = MakeScriptOwner(record);
  if (!owner) return nullptr;
  // The owner is started before the script is made, so the handler called below acts on a started
  // object.
  owner->Start();
  ScriptInstance* script = new (std::nothrow) ScriptInstance(context.scriptHost, nullptr);
  if (script) {
    script->Load(record);
    script->BindToName(owner);
    // The event is looked up only after the script has been loaded and bound. Its handler runs
    // here, during creation, and nothing can call it later because the script is deleted straight
    // after.
    if (script->IsEventBound(ScriptInstance::kOnEnter)) script->CallEvent(ScriptInstance::kOnEnter);
    delete script;
  }
  // The owner outlives its script and is returned even if the script could not be allocated.
  return owner;
}

LevelObject* CreateBoundScript(LevelNode& record, LevelFactoryContext& context) {
  LevelObject* owner = MakeScriptOwner(record);
  if (!owner) return nullptr;
  ScriptInstance* script = new (std::nothrow) ScriptInstance(context.scriptHost, nullptr);
  if (script) {
    script->Load(record);
    script->BindToName(owner);
    // The script is kept under the record's id for later events. If the table refuses it, nobody
    // else holds it, so it has to be deleted here; the owner is returned either way.
    if (!ObjectTable<ScriptInstance>::GetOrCreate()->Add(script, record.m_id)) delete script;
  }
  return owner;
}

LevelObject* CreateCollectableDef(LevelNode& record, LevelFactoryContext&) {
  CollectableDef* def = new (std::nothrow) CollectableDef();
  if (!def) return nullptr;
  def->Load(&record);
  // The table keeps the definition once Add succeeds. After a refusal this function is still the
  // owner and must delete it.
  if (!ObjectTable<CollectableDef>::GetOrCreate()->Add(def, record.m_id)) delete def;
  return nullptr;
}

LevelObject* CreateAchievementDef(LevelNode& record, LevelFactoryContext&) {
  // The constructor hands the definition to the achievement list, which owns it.
  AchievementDef* def = new (std::nothrow) AchievementDef();
  // Unlike the other definitions this one is neither added to a table nor deleted here, since the
  // list already has it; deleting it would leave the list with a dead pointer.
  if (def) def->Load(&record);
  return nullptr;
}

// Character definitions keep their load order: state-machine markers name them by position.
LevelObject* CreateCharacterDef(LevelNode& record, LevelFactoryContext& context) {
  CharacterDef* def = nullptr;
  // One creator serves both character types and tells them apart by the record's class id. Any id
  // other than the NPC type gives an MCDef, so it must be registered for these two types only.
  if (record.m_classId == CharacterDef::kNPCDefType) def = new (std::nothrow) NPCDef(context.scriptHost);
  else def = new (std::nothrow) MCDef();
  if (!def) return nullptr;
  def->Load(&record);
  // The definition is loaded before it is added, so the table does not hold a half-filled one.
  if (!ObjectTable<CharacterDef>::GetOrCreate()->Add(def, record.m_id)) {
    delete def;
    return nullptr;
  }
  return nullptr;
}

// The spawn areas and their marks belong to one level.
void ClearNpcLevelData() {
  // Run as a prepare step, so that areas and marks from the previous level do not reach the next
  // one.
  SpawnAreaDef::ClearLibrary();
  NPCSpawnMgr::ClearSpawnerMarks();
}

LevelObject* CreateInputSequence(LevelNode& record, LevelFactoryContext&) {
  InputSequence* sequence = new (std::nothrow) InputSequence();
  if (!sequence) return nullptr;
  sequence->Load(&record);
  if (!ObjectTable<InputSequence>::GetOrCreate()->Add(sequence, record.m_id)) delete sequence;
  return nullptr;
}

void CreateTables() {
  // Called for the side effect only: each table exists from here on, even if the level has no
  // record of that kind.
  ObjectTable<ScriptInstance>::GetOrCreate();
  ObjectTable<CollectableDef>::GetOrCreate();
  ObjectTable<SoundDef>::GetOrCreate();
  ObjectTable<ImpactDef>::GetOrCreate();
  ObjectTable<PropDef>::GetOrCreate();
}

}  // namespace

void RegisterLevelKinds() {
  // Emptied first, so that a second registration does not make the steps run twice.
  LevelObjectFactory::ClearPrepareSteps();
  // Registered ahead of the other prepare steps, which clear data left by an earlier level.
  LevelObjectFactory::RegisterPrepareStep(&CreateTables);
  LevelObjectFactory::RegisterPrepareStep(&Checkpoint::ClearList);
  LevelObjectFactory::RegisterPrepareStep(&LaserTrigger::ClearList);
  LevelObjectFactory::RegisterPrepareStep(&Character::ClearHitBitPool);
  LevelObjectFactory::RegisterPrepareStep(&ClearNpcLevelData);
  LevelObjectFactory::RegisterKind(kRunOnceScript, &CreateRunOnceScript);
  SoundDef::RegisterLevelKind();
  RegisterCameraKinds();
  LevelSettings::RegisterLevelKind();
  GameplayData::RegisterLevelKind();
  LevelLight::RegisterLevelKind();
  LevelObjectFactory::RegisterKind(kBoundScript, &CreateBoundScript);
  LevelProp::RegisterLevelKind();
  MaterialDef::RegisterLevelKind();
  Path::RegisterLevelKind();
  ParticleEmitterObject::RegisterLevelKind();
  LaserTrigger::RegisterLevelKind();
  Checkpoint::RegisterLevelKind();
  ImpactDef::RegisterLevelKind();
  WeaponDef::RegisterLevelKind();
  TrailDef::RegisterLevelKind();
  PropDef::RegisterLevelKind();
  LevelObjectFactory::RegisterKind(kCollectableDef, &CreateCollectableDef);
  // The creator only loads and stores a definition. Linking is left to this separate step, as it
  // is for the character definitions further down.
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kCollectableDef, &CollectableDef::LinkAll);
  Orb::RegisterLevelKind();
  WeaponDisplayObject::RegisterLevelKind();
  StatueObject::RegisterLevelKind();
  LaserTurret::RegisterLevelKind();
  ClawPath::RegisterLevelKind();
  LevelObjectFactory::RegisterKind(kAchievementDef, &CreateAchievementDef);
  FogVolume::RegisterLevelKind();
  BoxVolume::RegisterLevelKind();
  LevelObjectFactory::RegisterKind(CharacterDef::kMCDefType, &CreateCharacterDef);
  LevelObjectFactory::RegisterKind(CharacterDef::kNPCDefType, &CreateCharacterDef);
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kCharacterDef, &CharacterDef::LinkAll);
  LevelObjectFactory::RegisterKind(InputSequence::kRecordType, &CreateInputSequence);
  MainCharacter::RegisterLevelKind();
  Destructible::RegisterLevelKind();
  CollisionObject::RegisterLevelKind();
  SoundEmitter::RegisterLevelKind();
  SpatialCell::RegisterLevelKind();
  PTrigger::RegisterLevelKind();
  Npc::RegisterLevelKind();
  SpawnAreaDef::RegisterLevelKind();
  ProjectileData::RegisterLevelKind();
  SpecialAttack::RegisterLevelKind();
  RegisterBossKinds();
}

// Refers to the constant list itself, so callers can hold on to the reference but not change it.
const std::vector<int32_t>& GetRegisteredLevelKinds() { return kRegistered; }

void UnregisterLevelKinds() {
  for (int32_t type : kRegistered) LevelObjectFactory::UnregisterKind(type);
  // The loop above passes the type alone; this entry needs the second argument as well, so it has
  // its own call.
  LevelObjectFactory::UnregisterKind(LevelProp::kRecordType, 1);
  UnregisterBossKinds();
  LevelObjectFactory::ClearPrepareSteps();
  // Setting a step to null removes its function, so no link function stays behind after
  // unregistering. The loop relies on the enum running from 0 without gaps and on kCount staying
  // last.
  for (int32_t step = 0; step < static_cast<int32_t>(LevelLinkStep::kCount); ++step) {
    LevelObjectFactory::RegisterLinkStep(static_cast<LevelLinkStep>(step), nullptr);
  }
}
