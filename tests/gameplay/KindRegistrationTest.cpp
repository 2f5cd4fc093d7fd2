// Every level object kind that has a class is registered by the product path: a level file that
// holds one record of each registered kind, loaded through the gameplay state, leaves each object
// in its list or table.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>

#include "game/application/LevelObjectFactory.h"
#include "game/characters/SpecialAttack.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/ProjectileData.h"
#include "game/level/BoxVolume.h"
#include "game/characters/InputSequence.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraOrientationArea.h"
#include "game/level/CameraShakeDef.h"
#include "game/level/ModelCameraArea.h"
#include "game/level/CollectableDef.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelObject.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/PropDef.h"
#include "game/level/ClawPath.h"
#include "game/level/WeaponDisplayObject.h"
#include "game/level/TrailPool.h"
#include "game/level/SpawnArea.h"
#include "game/script/ScriptInstance.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

// Builds the text of one level holding 47 object records of 46 kinds; LevelProp is the kind that
// comes twice, as records 8 and 45. Each `class N Name` line ties a record type to its kind
// number, and each `object id Name` line makes one record under its own id. The test below looks
// records up by these ids and compares field values, so an id or value changed here must change
// there too. A newly registered kind needs a record here and its number in the test's expected
// list.
std::string EveryKindLevel() {
  // Types such as RunOnceScript, SoundDef and LevelProp are used below with no class line of their
  // own, so their declarations have to come from this shared prefix, ahead of the records.
  std::string s = kLevelClasses;
  s += R"(
class 37 MaterialDef
  int MaterialType
end
object 20 MaterialDef "Glow"
  MaterialType 0
end
class 73 MCDef
  int HP
end
class 167 NPCDef
  int HP
end
class 183 InputSequence
  int Unused
end
object 21 MCDef "Hero"
  HP 100
end
object 22 NPCDef "Grunt"
  HP 20
end
object 23 InputSequence "Chords"
end
class 86 MainCharacter
  block Position PlacementData
end
object 1 RunOnceScript "Boot"
  OnEnter "function Boot_OnEnter()\n  ranOnce = 18\nend\n"
end
object 2 SoundDef "Hum"
  SoundFile 3
end
object 3 CameraData "Cam"
  Position { id 0
    Position 0 5 -10
  }
end
object 4 LevelSettings "Settings"
  MCnumWeaponSetsAvailable 1
end
object 5 GameplayData "Data"
  BloodMaterial 9
end
object 6 LevelLight "Lamp"
  Position { id 0
    Position 0 3 0
  }
end
object 7 BoundScript "Door"
  OnInteract "function Door_OnInteract()\nend\n"
end
object 8 LevelProp "Crate"
  Position { id 0
    Position 1 0 0
  }
end
object 9 ParticleEmitterObject "Smoke"
  IsTemplate true
end
object 10 LaserTrigger "Eye"
end
object 11 Checkpoint "Gate"
end
object 12 ImpactDef "Hit"
  ImpactMaterial -1
end
class 162 WeaponDef
  int Material
end
class 154 TrailDef
  int Material
end
object 150 WeaponDef "Sword"
  Material -1
end
object 151 TrailDef "Streak"
  Material -1
end
object 13 CollectableDef "Gem"
  CollectableType 0
end
object 14 AchievementDef "Medal"
  type 1
end
object 15 Path "Patrol"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 4 0 0
  }
  PathSpeed 1
end
class 34 FogVolume
  block Position PlacementData
end
class 206 SlideDef
  bool Damage
end
class 235 BoxVolume
  block Position PlacementData
end
object 16 FogVolume "Mist"
end
object 17 SlideDef "Ice"
  Damage false
end
object 18 BoxVolume "Sky"
end
object 19 PropDef "Torch"
  PropMaterial -1
  PropEmmiter 9
end
object 24 MainCharacter "Hero"
  Position { id 0
    Position 2 0 0
  }
end
class 88 Npc
  block Position PlacementData
  int NPCDef
end
object 200 Npc "Guard"
  Position { id 0
    Position 6 0 0
  }
  NPCDef 22
end
class 174 SpawnAreaDef
  bool Enabled
end
object 201 SpawnAreaDef "Gate"
  Enabled false
end
)";
  // Goes on with the same level text. As in the first part, a class declared here stands before
  // its first record, and the ProjectileParams struct stands before the class whose block uses it.
  s += R"(
class 100 CameraTarget
  int Num
  block Position1 PlacementData
end
class 104 CameraShakeDef
  int totalTime
end
class 108 CameraOrientationArea
  block Position PlacementData
  float Distance
end
class 111 ModelCameraArea
  block Position PlacementData
  float Distance
  int Model
end
class 116 CameraConfigData
  float Unused
end
struct 1231 ProjectileParams
  int ProjectileType
  float TravelDistance
end
class 151 ProjectileData
  block ProjectileData ProjectileParams
end
object 160 ProjectileData "Bolt"
  ProjectileData { id 0
    ProjectileType 1
    TravelDistance 8
  }
end
object 30 CameraTarget "Spot"
  Num 0
end
object 31 CameraShakeDef "Quake"
  totalTime 100
end
object 32 CameraOrientationArea "Zone"
  Distance 4
end
object 33 ModelCameraArea "Hull"
  Distance 4
  Model 0
end
object 34 CameraConfigData "Offsets"
end
class 67 CollisionObject
  block Position PlacementData
end
class 90 SoundEmitter
  int SoundDef
end
class 97 SpatialCell
  block Position PlacementData
end
class 119 PTrigger
  int PTriggerType
end
class 185 ForcedPTrigger
  int InteractionIcon
end
object 40 CollisionObject "Wall"
end
object 41 SoundEmitter "Drone"
  SoundDef 2
end
object 42 SpatialCell "Room"
end
object 43 PTrigger "Door"
  PTriggerType 1
end
object 44 ForcedPTrigger "Lever"
end
object 45 LevelProp "Barrel"
  CanBeDestructed true
end
class 194 Orb
  block Position PlacementData
  int OrbType
end
class 209 LaserTurret
  block Position PlacementData
end
class 240 WeaponDisplayObject
  block Position PlacementData
  int WeaponSetId
end
class 243 StatueObject
  block Position PlacementData
end
object 180 Orb "Pickup"
  OrbType 13
end
object 181 LaserTurret "Sphinx"
end
object 182 WeaponDisplayObject "Sword"
  WeaponSetId 4
end
object 183 StatueObject "Shrine"
end
class 238 ClawPath
  int ClawTime
end
object 184 ClawPath "Swing"
  ClawTime 500
end
class 197 SpecialAttack
  int specialAttackType
end
object 320 SpecialAttack "Zap"
  specialAttackType 10
end
class 215 Boss
  block Position PlacementData
  int StateMachine
end
object 420 Boss "Warden"
  StateMachine -1
end
)";
  return s;
}

// Checks in three steps: at stage 5 the records exist in their lists and tables, at stage 14 the
// links and started objects are in place, and after DestroyAll the level's containers are gone.
// What depends on linking or starting, such as a prop's emitter or a path's curve, is therefore
// checked only after the second StepToStage.
TEST_F(GameplayTest, EveryRegisteredKindIsFoundAfterLoadingThroughTheGameplayState) {
  WriteLevels({{1, EveryKindLevel()}});
  GameplayState* state = Start(1);
  // Stops early on purpose: object start comes in a later stage, so the checks that follow see
  // what loading the records alone has left behind.
  ASSERT_TRUE(StepToStage(state, 5));

  // The registered kinds are exactly the kinds the level holds.
  std::vector<int32_t> kinds = GetRegisteredLevelKinds();
  // The comparison of two vectors depends on order, so the kinds are sorted first; the order of
  // registration does not matter to this test.
  std::sort(kinds.begin(), kinds.end());
  // 46 numbers for 47 records, since both props are kind 61. The list has to match exactly: a kind
  // registered without being listed here fails the test just as a missing one does.
  const std::vector<int32_t> expected = {18, 19, 20, 25, 32, 34, 37, 54, 60, 61, 67, 73, 86, 88,
                                         90, 92, 97, 100, 104, 105, 108, 111, 116, 119, 141, 144, 151, 154, 155,
                                         157, 162, 167, 174, 183, 185, 192, 194, 197, 206, 209, 215, 235, 238, 239,
                                         240, 243};
  EXPECT_EQ(kinds, expected);
  for (int32_t kind : kinds) EXPECT_TRUE(LevelObjectFactory::IsRegistered(kind)) << kind;

  // Placed kinds: in the level object list under their record id.
  const std::pair<int32_t, int32_t> placed[] = {{3, 20},   {4, 25},   {6, 54},   {8, 61},   {9, 92},   {10, 141},
                                                 {11, 144}, {15, 105}, {16, 34},  {20, 37},  {24, 86},  {30, 100},
                                                 {34, 116}, {40, 67},  {41, 90},  {42, 97},  {43, 119}, {44, 185},
                                                 {45, 61},  {180, 194}, {181, 209}, {183, 243},
                                                 {200, 88}, {420, 215}};
  // Record ids and kind numbers are separate ranges: record 20 is kind 37 and record 420 is kind
  // 215, so a lookup that mixed the two up would fail here.
  for (const auto& [id, type] : placed) {
    LevelObject* object = GetLevelObjectById(id);
    // ASSERT leaves the test at once, which keeps the next line from reading through a null
    // object.
    ASSERT_NE(object, nullptr) << "record " << id;
    EXPECT_EQ(object->GetClassId(), type);
  }
  // Equals the number of rows in the table above, so no further record may enter this list.
  // Definitions such as the PropDef (19) or the ImpactDef (12) are found through their own tables
  // further down.
  EXPECT_EQ(LevelObjectList.size(), 24u);
  ASSERT_NE(ObjectTable<ClawPath>::Get(), nullptr);
  // The count is settled before At(0) is read, so the index is known to be in range.
  ASSERT_EQ(ObjectTable<ClawPath>::Get()->Count(), 1);
  // The value comes from record 184's ClawTime, which shows that the fields were read and not just
  // that an object was made.
  EXPECT_EQ(ObjectTable<ClawPath>::Get()->At(0)->GetClawTime(), 500);
  // Special attacks go to their table under their type, not their record id.
  ASSERT_NE(SpecialAttack::Find(10), nullptr);
  EXPECT_EQ(SpecialAttack::Find(320), nullptr);
  // The key here is the WeaponSetId field, 4, not the record id; the next check confirms that the
  // object found is record 182.
  ASSERT_NE(FindWeaponDisplayObject(4), nullptr);
  EXPECT_EQ(FindWeaponDisplayObject(4)->GetId(), 182);
  // Materials also go to the material manager, which finds them by id.
  ASSERT_NE(MaterialMgr::Peek(), nullptr);
  ASSERT_EQ(MaterialMgr::Peek()->GetCount(), 1);
  // The cast relies on record 20 being a MaterialDef in the level text. The manager has to answer
  // with that object's own layer state.
  EXPECT_EQ(MaterialMgr::Peek()->GetMaterial(20), static_cast<MaterialDef*>(GetLevelObjectById(20))->GetLayerState());
  // By record: light 6, props 8 and 45, particle emitter 9, sound emitter 41, orb 180, turret 181,
  // statue 183, hero 24, guard 200 and boss 420. Other placed records, such as the fog, the path
  // and the triggers, are level objects but not actors.
  EXPECT_EQ(ActorList.size(), 11u) << "the light, the two props, the two emitters, the orb, the turret, the statue, the hero, the guard and the boss";
  // Hero 24, guard 200 and boss 420. The hero's record stands first of the three in the level
  // text, and the next check expects it at index 0.
  ASSERT_EQ(CharacterList.size(), 3u);
  EXPECT_EQ(CharacterList[0], GetLevelObjectById(24));
  // The one spawn area has Enabled false, so a disabled area still enters the library.
  EXPECT_EQ(SpawnAreaDef::Library().size(), 1u);
  EXPECT_EQ(static_cast<LevelObject*>(g_hero), GetLevelObjectById(24));
  EXPECT_EQ(g_npcCount, 1) << "the placed guard; a boss counts only as the invulnerable kind";

  // Definitions and singletons.
  ASSERT_NE(ObjectTable<SoundDef>::Get(), nullptr);
  EXPECT_NE(ObjectTable<SoundDef>::Get()->Find(2), nullptr);
  ASSERT_NE(GameplayData::Peek(), nullptr);
  EXPECT_EQ(GameplayData::Peek()->GetRecordId(), 5);
  EXPECT_EQ(GameplayData::Peek()->GetBloodMaterialId(), 9);
  ASSERT_NE(ObjectTable<ImpactDef>::Get(), nullptr);
  EXPECT_NE(ObjectTable<ImpactDef>::Get()->Find(12), nullptr);
  EXPECT_NE(WeaponDef::Find(150), nullptr);
  // The level's only TrailDef is record 151, yet it answers to 1: this lookup goes by a number of
  // its own and not by the record id.
  EXPECT_NE(TrailDef::FindByNumber(1), nullptr);
  ASSERT_NE(ObjectTable<PropDef>::Get(), nullptr);
  ASSERT_NE(ObjectTable<PropDef>::Get()->Find(19), nullptr);
  ASSERT_NE(ObjectTable<CollectableDef>::Get(), nullptr);
  EXPECT_NE(ObjectTable<CollectableDef>::Get()->Find(13), nullptr);
  ASSERT_NE(ObjectTable<SlideDef>::Get(), nullptr);
  EXPECT_NE(ObjectTable<SlideDef>::Get()->Find(17), nullptr);
  ASSERT_NE(ObjectTable<BoxVolume>::Get(), nullptr);
  EXPECT_NE(ObjectTable<BoxVolume>::Get()->Find(18), nullptr);
  ASSERT_NE(ObjectTable<CharacterDef>::Get(), nullptr);
  // MCDef and NPCDef records share this one table. They lie in the order of the level text, so
  // index 0 is the hero's definition (21) and index 1 the guard's (22).
  ASSERT_EQ(ObjectTable<CharacterDef>::Get()->Count(), 2);
  EXPECT_FALSE(ObjectTable<CharacterDef>::Get()->At(0)->IsNpcDef());
  EXPECT_TRUE(ObjectTable<CharacterDef>::Get()->At(1)->IsNpcDef());
  ASSERT_NE(ObjectTable<InputSequence>::Get(), nullptr);
  ASSERT_NE(ObjectTable<InputSequence>::Get()->Find(23), nullptr);
  // The record has no fields set, and a sequence without steps must still load and be found.
  EXPECT_EQ(ObjectTable<InputSequence>::Get()->Find(23)->GetStepCount(), 0);
  ASSERT_NE(ProjectileData::Find(160), nullptr);
  // TravelDistance sits inside the nested ProjectileData block, so this also covers reading a
  // block through its struct.
  EXPECT_FLOAT_EQ(ProjectileData::Find(160)->m_travelDistance, 8.0f);
  ASSERT_NE(ObjectTable<CameraShakeDef>::Get(), nullptr);
  EXPECT_EQ(ObjectTable<CameraShakeDef>::Get()->Find(31)->m_totalTime, 100);
  ASSERT_NE(CameraOrientationArea::Find(32), nullptr);
  EXPECT_FLOAT_EQ(CameraOrientationArea::Find(32)->m_distance, 4.0f);
  ASSERT_NE(ObjectTable<ModelCameraArea>::Get(), nullptr);
  ASSERT_NE(ObjectTable<ModelCameraArea>::Get()->Find(33), nullptr);
  EXPECT_EQ(ObjectTable<ModelCameraArea>::Get()->Find(33)->GetShape(), nullptr) << "no model: no shape";
  const auto& achievements = GetAchievementList();
  ASSERT_EQ(achievements.size(), 1u);
  EXPECT_EQ(achievements[0]->id, 14);

  // Script objects: both owners kept; the run-once script ran, the bound one stays in its table.
  ASSERT_EQ(ScriptOwnerList.size(), 2u);
  EXPECT_EQ(ScriptOwnerList[0]->GetId(), 1);
  EXPECT_EQ(ScriptOwnerList[1]->GetId(), 7);
  ASSERT_NE(ObjectTable<ScriptInstance>::Get(), nullptr);
  ScriptInstance* door = ObjectTable<ScriptInstance>::Get()->Find(7);
  ASSERT_NE(door, nullptr);
  // The record's OnInteract text defines Door_OnInteract, and loading it has to bind that event.
  EXPECT_TRUE(door->IsEventBound(ScriptInstance::kOnInteract));
  EXPECT_EQ(door->GetOwner(), nullptr) << "a script object's events run with a \"this\" that names nothing";
  EXPECT_EQ(ObjectTable<ScriptInstance>::Get()->Find(1), nullptr) << "a run-once instance is deleted";
  // The state's own script host is read, because that is where the level's scripts ran.
  lua_State* L = state->GetScriptHost()->GetState();
  ASSERT_NE(L, nullptr);
  lua_getglobal(L, "ranOnce");
  // Boot_OnEnter sets this global to 18. Lua globals belong to the host's state, so the value
  // outlives the deleted instance and proves that the script ran before stage 5.
  EXPECT_EQ(lua_tointeger(L, -1), 18);
  // Takes the value pushed by lua_getglobal off again, leaving the level's Lua stack as it was
  // found.
  lua_pop(L, 1);

  // The rest of the road runs over every kind, and the teardown frees them.
  ASSERT_TRUE(StepToStage(state, 14));
  // Record 19 names its emitter as PropEmmiter 9. After the link pass that number has become a
  // pointer to level object 9.
  EXPECT_EQ(ObjectTable<PropDef>::Get()->Find(19)->m_emitter,
            static_cast<ParticleEmitterObject*>(GetLevelObjectById(9)))
      << "linked in the link pass";
  // Paths built their curves when the objects started.
  LevelObject* patrol = GetLevelObjectById(15);
  ASSERT_NE(patrol, nullptr);
  // The kind is settled before the static_casts to Path below, which check nothing themselves.
  ASSERT_EQ(patrol->GetClassId(), Path::kRecordType);
  ASSERT_NE(static_cast<Path*>(patrol)->GetCurve(), nullptr);
  // One point for each of the two keys in the path's WaypointData.
  EXPECT_EQ(static_cast<Path*>(patrol)->GetCurve()->GetPointCount(), 2);
  // From here on the test asks only the global lists and tables. The object, script and state
  // pointers fetched above must not be used past this call.
  StateManager::DestroyAll();
  EXPECT_TRUE(LevelObjectList.empty());
  EXPECT_TRUE(ScriptOwnerList.empty());
  // The tables themselves are gone, not merely empty, so Get() answers null and a lookup after
  // teardown has to test it first.
  EXPECT_EQ(ObjectTable<ScriptInstance>::Get(), nullptr);
  EXPECT_EQ(ObjectTable<CollectableDef>::Get(), nullptr);
  EXPECT_EQ(GameplayData::Peek(), nullptr);
  EXPECT_EQ(ObjectTable<SlideDef>::Get(), nullptr);
  EXPECT_EQ(ObjectTable<BoxVolume>::Get(), nullptr);
  EXPECT_TRUE(GetAchievementList().empty());
  EXPECT_NE(ObjectTable<SoundDef>::Get(), nullptr) << "sound definitions outlive the level";
}

}  // namespace
}  // namespace gameplay_test
