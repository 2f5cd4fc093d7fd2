// The factory's table of record types and its run over a level file.
#include "game/application/LevelObjectFactory.h"

#include <vector>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "game/level/LevelObject.h"

namespace {

// Turns the records of a level file into objects. A fixed table gives the name and target lists
// for each pair of type and variant, and a parallel array holds the creators under the same row
// numbers. Creators and steps are registered first; Run then clears the lists, calls the prepare
// steps and builds the objects in file order, and LinkLevelDefinitions follows once they exist. A
// record without a row or a creator is passed over, so a forgotten registration leaves objects out
// instead of stopping the load.
struct LevelKindRow {
  int32_t type;
  int32_t variant;
  const char* kind;
  uint32_t placement;
};

constexpr uint32_t kLevel = kPlaceLevel;
constexpr uint32_t kLevelActor = kPlaceLevel | kPlaceActor;
constexpr uint32_t kLevelActorCharacter = kPlaceLevel | kPlaceActor | kPlaceCharacter;

// Every record type the factory knows; all others are ignored.
const LevelKindRow kLevelKindRows[] = {
    {18, 0, "ScriptInstance (run once)", kPlaceScriptOwner},
    {19, 0, "SoundDef", kPlaceNone},
    {20, 0, "CameraData", kLevel},
    {25, 0, "LevelSettings", kLevel},
    {32, 0, "GameplayData", kPlaceNone},
    {34, 0, "FogVolume", kLevel},
    {37, 0, "MaterialDef", kLevel | kPlaceMaterialDef},
    {54, 0, "LevelLight", kLevelActor},
    {60, 0, "ScriptInstance", kPlaceScriptOwner},
    {61, 0, "LevelProp", kLevelActor},
    {61, 1, "Destructible", kLevelActor},
    {67, 0, "CollisionObject", kLevel},
    {73, 0, "MCDef", kPlaceNone},
    {86, 0, "MainCharacter", kLevelActorCharacter},
    {88, 0, "Npc", kLevelActorCharacter},
    {90, 0, "SoundEmitter", kLevelActor},
    {92, 0, "ParticleEmitterObject", kLevelActor},
    {97, 0, "SpatialCell", kLevel},
    {100, 0, "CameraTarget", kLevel},
    {104, 0, "CameraShakeDef", kPlaceNone},
    {105, 0, "Path", kLevel},
    {108, 0, "CameraOrientationArea", kPlaceNone},
    {111, 0, "ModelCameraArea", kPlaceNone},
    {116, 0, "CameraConfigData", kLevel},
    {119, 0, "PTrigger", kLevel},
    {141, 0, "LaserTrigger", kLevel},
    {144, 0, "Checkpoint", kLevel},
    {151, 0, "ProjectileData", kPlaceNone},
    {154, 0, "TrailDef", kPlaceNone},
    {155, 0, "ImpactDef", kPlaceNone},
    {157, 0, "PropDef", kPlaceNone},
    {162, 0, "WeaponDef", kPlaceNone},
    {167, 0, "NPCDef", kPlaceNone},
    {174, 0, "SpawnAreaDef", kPlaceNone},
    {183, 0, "InputSequence", kPlaceNone},
    {185, 0, "PTrigger (forced type)", kLevel},
    {192, 0, "CollectableDef", kPlaceNone},
    {194, 0, "Orb", kLevelActor},
    {197, 0, "SpecialAttack", kPlaceNone},
    {206, 0, "SlideDef", kPlaceNone},
    {209, 0, "LaserTurret", kLevelActor},
    {215, 0, "ManticoreBoss", kLevelActorCharacter},
    {215, 1, "SeleneBoss", kLevelActorCharacter},
    {215, 2, "ColossusBoss", kLevelActorCharacter},
    {215, 3, "InvulnerableBoss", kLevelActorCharacter},
    {215, -1, "Boss", kLevelActorCharacter},
    {235, 0, "BoxVolume", kPlaceNone},
    {238, 0, "ClawPath", kPlaceNone},
    {239, 0, "AchievementDef", kPlaceNone},
    {240, 0, "WeaponDisplayObject", kPlaceWeaponDisplay},
    {243, 0, "StatueObject", kLevelActor},
};
// Creators() takes its size from this, so a new table row gets an empty creator slot by itself.
constexpr size_t kRowCount = sizeof kLevelKindRows / sizeof kLevelKindRows[0];

// Registrations live in function statics so that registrars in other files may run first.
std::vector<LevelKindCreator>& Creators() {
  static std::vector<LevelKindCreator> creators(kRowCount);
  return creators;
}
std::vector<void (*)()>& PrepareSteps() {
  static std::vector<void (*)()> steps;
  return steps;
}
std::vector<void (*)()>& LinkSteps() {
  // One slot for each link step, in the order of the enum; null means that nothing is registered.
  static std::vector<void (*)()> steps(static_cast<size_t>(LevelLinkStep::kCount), nullptr);
  return steps;
}

// Both numbers have to match: (61, 1) finds the Destructible row, while (61, 2) gives -1. A
// variant of -1 is an ordinary value here, used by the plain Boss row.
int FindRow(int32_t type, int32_t variant) {
  for (size_t i = 0; i < kRowCount; ++i) {
    if (kLevelKindRows[i].type == type && kLevelKindRows[i].variant == variant) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

bool LevelObjectFactory::RegisterKind(int32_t recordType, int32_t variant, LevelKindCreator creator) {
  int row = FindRow(recordType, variant);
  if (row < 0) {
    Log("level factory: record type %d (variant %d) is not a level kind; not registered", recordType, variant);
    return false;
  }
  // Replaces an earlier creator of the same row, so registering again is harmless.
  Creators()[static_cast<size_t>(row)] = std::move(creator);
  return true;
}

void LevelObjectFactory::UnregisterKind(int32_t recordType, int32_t variant) {
  int row = FindRow(recordType, variant);
  if (row >= 0) Creators()[static_cast<size_t>(row)] = nullptr;
}

bool LevelObjectFactory::IsRegistered(int32_t recordType, int32_t variant) {
  int row = FindRow(recordType, variant);
  return row >= 0 && Creators()[static_cast<size_t>(row)] != nullptr;
}

void LevelObjectFactory::RegisterPrepareStep(void (*step)()) {
  if (!step) return;
  // A known step is not added twice; otherwise repeated registration would make Run call it
  // several times.
  for (void (*known)() : PrepareSteps()) {
    if (known == step) return;
  }
  PrepareSteps().push_back(step);
}

void LevelObjectFactory::ClearPrepareSteps() { PrepareSteps().clear(); }

void LevelObjectFactory::RegisterLinkStep(LevelLinkStep step, void (*link)()) {
  int32_t index = static_cast<int32_t>(step);
  // Refuses kCount itself and anything outside the enum. A null link is accepted and empties the
  // slot.
  if (index < 0 || index >= static_cast<int32_t>(LevelLinkStep::kCount)) return;
  LinkSteps()[static_cast<size_t>(index)] = link;
}

bool LevelObjectFactory::IsListedType(int32_t recordType) {
  for (const LevelKindRow& row : kLevelKindRows) {
    if (row.type == recordType) return true;
  }
  return false;
}

const char* LevelObjectFactory::KindName(int32_t recordType, int32_t variant) {
  int row = FindRow(recordType, variant);
  return row < 0 ? nullptr : kLevelKindRows[row].kind;
}

uint32_t LevelObjectFactory::Placement(int32_t recordType, int32_t variant) {
  int row = FindRow(recordType, variant);
  // An unknown kind gives the same answer as a known one that goes into no list; KindName tells
  // them apart by returning null.
  return row < 0 ? kPlaceNone : kLevelKindRows[row].placement;
}

int32_t LevelObjectFactory::VariantOf(const LevelNode& record) {
  if (record.m_classId == 61) {
    bool destructible = false;
    record.GetPropertyBool(InternedString("CanBeDestructed"), destructible);
    return destructible ? 1 : 0;
  }
  if (record.m_classId == 215) {
    int32_t bossType = -1;
    record.GetPropertyInt(InternedString("BossType"), bossType);
    // Every value outside 0 to 3 falls back to -1, which has a row of its own: a BossType of 2
    // builds the ColossusBoss kind, 7 the plain Boss.
    return bossType >= 0 && bossType <= 3 ? bossType : -1;
  }
  return kDefaultVariant;
}

int32_t LevelObjectFactory::Run(LevelDataFile& file, LevelFactoryContext& context) {
  const int32_t count = file.GetObjectCount();
  // Empties the lists without deleting, so the objects of an earlier level must already be gone
  // through DeleteLevelObjects and DeleteScriptOwners.
  ClearLevelLists();
  // Sized for the case that every record yields a level object, so filling it never has to grow
  // it. The unused slots stay null until the end.
  LevelObjectList.assign(static_cast<size_t>(count), nullptr);
  for (void (*step)() : PrepareSteps()) step();

  size_t fill = 0;
  for (int32_t i = 0; i < count; ++i) {
    LevelNode* record = file.GetObjectNode(i);
    // Unlisted types are dropped before VariantOf, which saves reading their properties.
    if (!record || !IsListedType(record->m_classId)) continue;
    int32_t variant = VariantOf(*record);
    int row = FindRow(record->m_classId, variant);
    if (row < 0) continue;
    const LevelKindRow& kind = kLevelKindRows[row];
    LevelKindCreator& creator = Creators()[static_cast<size_t>(row)];
    if (!creator) {
      Log("level factory: record %d of type %d skipped: %s is not built yet", record->m_id, kind.type, kind.kind);
      continue;
    }
    // While the creator runs, the new object's slot reads null and the lists hold only objects
    // from earlier records.
    LevelObjectList[fill] = nullptr;
    LevelObject* object = creator(*record, context);
    if (!object) continue;
    // Only kinds with kPlaceLevel use up a position. Records of types 20, 32 and 25 give positions
    // 0 and 1, as type 32 goes into no list. An object may enter several lists.
    if (kind.placement & kPlaceLevel) LevelObjectList[fill++] = object;
    if (kind.placement & kPlaceActor) ActorList.push_back(object);
    if (kind.placement & kPlaceCharacter) CharacterList.push_back(object);
    if (kind.placement & kPlaceMaterialDef) MaterialDefList.push_back(object);
    if (kind.placement & kPlaceWeaponDisplay) WeaponDisplayList.push_back(object);
    if (kind.placement & kPlaceScriptOwner) ScriptOwnerList.push_back(object);
  }
  // Cuts off the null tail. The count returned leaves out objects that went only to other lists or
  // to none.
  LevelObjectList.resize(fill);
  return static_cast<int32_t>(fill);
}

// Runs the links in enum order, whatever order they were registered in, and skips empty slots.
// Call it after Run, when the definitions exist.
void LinkLevelDefinitions() {
  for (void (*link)() : LinkSteps()) {
    if (link) link();
  }
}
