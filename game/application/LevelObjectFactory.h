// The level object factory: walks the level file's records once and turns each into the object
// of its record type, placed in the level lists as its row says (see kLevelKindRows in the .cpp),
// or a definition its creator adds to its object table, or nothing. Each kind's creator is
// registered by the code that builds the kind (RegisterKind, from the kind's own file); a record
// of a listed type whose kind has no creator yet is skipped with one log line. Types not listed
// are ignored. LinkLevelDefinitions then resolves references between definitions by id.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

class GameState;
class LevelDataFile;
class LevelNode;
class LevelObject;
class ScriptHost;
class StateMachineLibrary;

// What a creator may need from the state that loads the level.
struct LevelFactoryContext {
  GameState* state = nullptr;
  ScriptHost* scriptHost = nullptr;
  StateMachineLibrary* library = nullptr;
};

// Constructs and loads the kind's object from its record and takes its extra steps. Placed kinds
// return the object, which the factory appends to the lists of the row (null places nothing);
// definition kinds add what they made to their table themselves and return null.
using LevelKindCreator = std::function<LevelObject*(LevelNode& record, LevelFactoryContext& context)>;

// Where the factory puts the object a row's creator returns.
enum LevelPlacement : uint32_t {
  kPlaceNone = 0,            // a definition, a singleton or nothing: the creator keeps it
  kPlaceLevel = 1u << 0,     // LevelObjectList
  kPlaceActor = 1u << 1,     // ActorList
  kPlaceCharacter = 1u << 2, // CharacterList
  kPlaceMaterialDef = 1u << 3,
  kPlaceWeaponDisplay = 1u << 4,
  kPlaceScriptOwner = 1u << 5,
};

// The definition link steps, run in this order by LinkLevelDefinitions.
enum class LevelLinkStep : int32_t {
  kWeaponDef, kProjectileData, kTrailDef, kImpactDef, kCharacterDef, kCameraOrientationArea,
  kModelCameraArea, kBoxVolume, kCollectableDef, kClawPath, kPropDef, kCount
};

class LevelObjectFactory {
 public:
  // Rows with more than one kind: record type 61 by "CanBeDestructed" (0 prop, 1 destructible),
  // record type 215 by "BossType" (0 to 3, -1 for every other value). Other rows use variant 0.
  static constexpr int32_t kDefaultVariant = 0;

  // Sets the creator of a listed row; false (logged) for a type/variant the factory does not list.
  // Call it from code that is sure to be linked: a static registrar object in a library file is
  // dropped by the linker unless something else in that file is used.
  static bool RegisterKind(int32_t recordType, int32_t variant, LevelKindCreator creator);
  static bool RegisterKind(int32_t recordType, LevelKindCreator creator) {
    return RegisterKind(recordType, kDefaultVariant, std::move(creator));
  }
  static void UnregisterKind(int32_t recordType, int32_t variant = kDefaultVariant);
  static bool IsRegistered(int32_t recordType, int32_t variant = kDefaultVariant);
  // Runs before the records, once per level: creating definition tables, emptying per-level lists.
  // A step already registered is not added twice.
  static void RegisterPrepareStep(void (*step)());
  static void ClearPrepareSteps();
  static void RegisterLinkStep(LevelLinkStep step, void (*link)());

  // True when the factory lists the record type.
  static bool IsListedType(int32_t recordType);
  // The kind a row creates ("LevelProp"); null for a row that is not listed.
  static const char* KindName(int32_t recordType, int32_t variant = kDefaultVariant);
  // The row's placement; kPlaceNone for a row that is not listed.
  static uint32_t Placement(int32_t recordType, int32_t variant = kDefaultVariant);
  // The row a record selects (reads "CanBeDestructed" or "BossType" where the row depends on them).
  static int32_t VariantOf(const LevelNode& record);

  // The factory run: fills the level lists from every record of the file in order (the lists are
  // emptied first). Returns the number of level objects created.
  static int32_t Run(LevelDataFile& file, LevelFactoryContext& context);
};

// Runs every registered link step in the fixed order.
void LinkLevelDefinitions();
