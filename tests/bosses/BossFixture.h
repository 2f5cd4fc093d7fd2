// The boss tests' world: a body model with a projectile aim point, two animations (a short
// 200 ms one and a 1000 ms one), the bosses' machines read into a real library, and boss records
// written in level source and read through the game's level reader.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anim/AnimFixtures.h"
#include "characters/CharacterFixture.h"
#include "environment/EnvironmentFixture.h"
#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/Boss.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/ImpactDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ProjectileData.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/WeaponDef.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/DinamicModelMgr.h"
#include "game/script/ScriptHost.h"
#include "game/script/ScriptInstance.h"
#include "tools/bake/writers/ModelWriter.h"

namespace bosses_test {

// Record layouts of the boss record (the keys of every boss class) and its blocks.
inline const char* kBossClasses = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
struct 1002 ModelData
  int Model
  int Animation
  bool Loop
end
struct 1220 WeaponRecord
  int Set
  int Weapon
  int Dummy
end
class 215 Boss
  block Position PlacementData
  block Model ModelData
  int BossType
  int StateMachine
  int Material
  ids NodeMaterials
  nodes CollossusWeapons WeaponRecord
  int CollossusPPath
  float CollossusPPathPos
  bool CollossusPPathBw
  int NPCDef
  float attackMinDistance
  int hurtRefuseState
  int hurtRefuseStateMiddle
  int hurtRefuseStateLow
  int hurtRefuseStateDamage
  int hurtRefuseStateMiddleDamage
  int hurtRefuseStateLowDamage
  int invulnerablePD
  int waveProp
  int onStartVulnerable
end
)";

// A boss record of the type (-2 leaves "BossType" out) on model 1 at the point.
inline std::string BossRecord(int32_t id, int32_t bossType, int32_t machine, const std::string& extra = "",
                              const std::string& at = "0 0 0") {
  std::string s = "object " + std::to_string(id) + " Boss \"Boss" + std::to_string(id) + "\"\n  Position { id 0\n    Position " +
                  at + "\n  }\n  Model { id 0\n    Model 1\n  }\n  StateMachine " + std::to_string(machine) + "\n";
  if (bossType != -2) s += "  BossType " + std::to_string(bossType) + "\n";
  return s + extra + "end\n";
}

class BossTest : public characters_test::PackedModelsTest {
 protected:
  void SetUp() override {
    PackedModelsTest::SetUp();
    bake::ModelRecord model;
    bake::NodeRecord root;
    root.name = "Bone";
    bake::NodeRecord aim;
    aim.name = "Dummy_ProjectileTarget";
    aim.dummy = true;
    aim.parentIndex = 0;
    aim.position[2] = 2.0f;
    model.nodes = {root, aim};
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(model));
    bake::PackWriter anims;
    anims.Add("Short", anim_test::MovingJoint({0, 200}, {0, 0, 0, 0, 0, 0}));
    anims.Add("Long", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    InstallPacks(models, anims);
  }
  void TearDown() override {
    BlobSystem::Destroy();
    DeleteLevelObjects();
    UnregisterLevelKinds();
    UnregisterBossKinds();
    ObjectTable<ScriptInstance>::DestroyInstance();
    DeleteScriptOwners();
    ObjectTable<CharacterDef>::DestroyInstance();
    ObjectTable<WeaponDef>::DestroyInstance();
    ObjectTable<ProjectileData>::DestroyInstance();
    ObjectTable<ImpactDef>::DestroyInstance();
    ProjectilePool::Destroy();
    DinamicModelMgr::Destroy();
    CollisionWorld::DestroyInstance();
    g_hero = nullptr;
    m_hero.reset();
    m_level.reset();
    PackedModelsTest::TearDown();
  }
  // Compiles the machines into "states_game" and reads them (all kept).
  void ReadMachines(const std::string& source) {
    ASSERT_TRUE(Write(m_dir + "/states_game", states_test::Compile(source.c_str())));
    ASSERT_TRUE(m_library.Read("states_game", 0));
  }
  // Reads the level source (the boss classes first), runs the factory over it and reads the
  // library's second pass, as the level loading does.
  void RunFactory(const std::string& records) {
    m_level = std::make_unique<environment_test::SourceLevel>(std::string(kBossClasses) + records);
    RegisterBossKinds();
    LevelFactoryContext context;
    context.library = &m_library;
    LevelObjectFactory::Run(m_level->File(), context);
    ASSERT_TRUE(m_library.Reload("states_game"));
  }
  // The whole level path for the records: every kind registered, the factory, the definitions
  // linked, the library's second pass, then every object started (a hero made first).
  void RunLevel(const std::string& records, std::unique_ptr<MainCharacter> hero = nullptr) {
    m_hero = hero ? std::move(hero) : std::make_unique<MainCharacter>();
    m_hero->ModelObject::Load(nullptr);
    EXPECT_TRUE(m_hero->GetModelInstance().LoadModel(1));
    g_hero = m_hero.get();
    m_level = std::make_unique<environment_test::SourceLevel>(std::string(kBossClasses) + records);
    RegisterLevelKinds();
    if (DinamicModelMgr* models = DinamicModelMgr::Get()) models->Init();
    LevelFactoryContext context;
    context.library = &m_library;
    context.scriptHost = &m_scripts;
    LevelObjectFactory::Run(m_level->File(), context);
    LinkLevelDefinitions();
    ASSERT_TRUE(m_library.Reload("states_game"));
    for (LevelObject* object : LevelObjectList) object->Start();
  }
  // The first created object of the record id, started.
  template <typename T>
  T* Started(int32_t id) {
    T* object = static_cast<T*>(GetLevelObjectById(id));
    if (object) object->Start();
    return object;
  }
  static int32_t Label(Character* c) {
    const CharacterStateInfo* state = c->GetCurrentStateInfo();
    return state ? state->stateLabel : -1;
  }

  StateMachineLibrary m_library;
  ScriptHost m_scripts;
  std::unique_ptr<environment_test::SourceLevel> m_level;
  std::unique_ptr<MainCharacter> m_hero;
};

}  // namespace bosses_test
