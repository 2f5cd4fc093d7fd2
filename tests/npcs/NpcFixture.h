// The NPC tests' world: the movement rig's box body (model 1) for every character, a hero at a
// chosen point, NPC definitions and gameplay data read from level source through the game's
// level reader, and NPCs that log the state labels forced on them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "environment/EnvironmentFixture.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/characters/AISwitch.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/characters/NPCDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/WeaponDef.h"
#include "game/level/GameplayData.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/SpawnArea.h"
#include "game/script/ScriptHost.h"
#include "movement/MovementRig.h"
#include "states/StatesFixture.h"

namespace npcs_test {

// A dummy node under the model's root (node 0) at (x, y, z).
inline bake::NodeRecord DummyNode(const char* name, float x, float y, float z) {
  bake::NodeRecord n;
  n.name = name;
  n.dummy = true;
  n.parentIndex = 0;
  n.position[0] = x;
  n.position[1] = y;
  n.position[2] = z;
  return n;
}

// Record layouts of the NPC definitions and the gameplay data's difficulty rows.
inline const char* kDefinitionClasses = R"(
struct 1005 DifficultyRow
  int Difficulty
  float LockMod
  float CooldownMod
  float NPCHPMod
end
class 32 GameplayData
  nodes DifficultyModifiers DifficultyRow
end
struct 1002 ModelData
  int Model
end
struct 1200 CharacterBox
  vec3 Size
end
struct 1204 OrbRow
  int Type
  int Quantity
end
struct 1203 WeaponSetEntry
  int Set
  int Weapon
  int Dummy
end
struct 1221 AttackEntry
  int AttackLabel
  int Weight
  float AttackRange
  float AttackRangeMin
  float AttackAngle
  int LockTimer
  int Cooldown
  int Damage
end
class 162 WeaponDef
  nodes AttackPool AttackEntry
end
class 167 NPCDef
  int StateMachine
  int AIType
  int HP
  block Model ModelData
  block Collision CharacterBox
  nodes Weapons WeaponSetEntry
  float TurnSpeed
  bool EnableReactionAttack
  int ReactionAttackNumHits
  int ReactionAttackTime
  bool EnableWarts
  int WartNpc
  block WartModel ModelData
  bool enableBlock
  float blockRange
  int blockTime
  int blockKeepTime
  nodes Orbs OrbRow
  int ShadowModel
  vec3 ShadowScale
  int FShadowModel
  vec3 FShadowScale
  bool Flying
  float FlyingDistance
  bool EnableOnInitScript
  bool EnableOnHurtScript
  bool EnableWhileIsScript
  text OnInit
  text OnHurt
  text WhileIs
  int RightClaw
  int LeftClaw
end
object 1 GameplayData "Data"
  DifficultyModifiers [
    { id 0
      Difficulty 0
      LockMod 0.5
      CooldownMod 2
      NPCHPMod 0.5
    }
    { id 1
      Difficulty 1
      LockMod 1
      CooldownMod 1
      NPCHPMod 1
    }
  ]
end
)";

// An NPC that logs every state label forced on it.
class ProbeNpc : public Npc {
 public:
  void SetStateByLabel(int32_t label, int32_t table) override {
    m_labels.push_back(label);
    Npc::SetStateByLabel(label, table);
  }
  bool Took(int32_t label) const {
    for (int32_t l : m_labels)
      if (l == label) return true;
    return false;
  }
  std::vector<int32_t> m_labels;
};

class NpcTest : public movement_test::MovementRig {
 protected:
  void SetUp() override {
    MovementRig::SetUp();
    SetPrintSink([](const char*, bool) {});  // the models' materials find no driver here
    // Model 2: the body with two wart points and two parasite points.
    bake::PackWriter models;
    models.Add("Body", BodyModel());
    models.Add("Host", HostModel());
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    ModelCache::SetPack(nullptr);
    m_models.Close();
    ASSERT_TRUE(m_models.Open(InternedString("models")));
    ModelCache::Reset();
    ModelCache::SetPack(&m_models);
    SetAIEnabled(true);
    g_difficulty = 1;
  }
  void TearDown() override {
    m_npcs.clear();
    NPCSpawnMgr::Destroy();
    NPCSpawnMgr::SetMeasuringPool(0);
    BlobSystem::Destroy();
    SpawnAreaDef::ClearLibrary();
    NPCSpawnMgr::ClearSpawnerMarks();
    ObjectTable<CharacterDef>::DestroyInstance();
    ObjectTable<WeaponDef>::DestroyInstance();
    GameplayData::Destroy();
    m_hero.reset();
    g_hero = nullptr;
    m_level.reset();
    SetAIEnabled(true);
    SetPrintSink(nullptr);
    MovementRig::TearDown();
  }

  static std::string HostModel() {
    bake::ModelRecord record;
    bake::NodeRecord root;
    root.name = "Root";
    record.nodes.push_back(root);
    record.nodes.push_back(DummyNode("DummyWart_1", 0.5f, 0.0f, 1.5f));
    record.nodes.push_back(DummyNode("DummyWart_2", -0.5f, 0.0f, 1.5f));
    record.nodes.push_back(DummyNode("Dummy_Parasite1", 2.0f, 0.0f, 1.0f));
    record.nodes.push_back(DummyNode("Dummy_Parasite2", -2.0f, 0.0f, 1.0f));
    return bake::BuildModel(record);
  }

  // The machines of the source compiled into the bundle's "states_game" and read; NPCs made
  // afterwards build their definitions' graphs from them.
  void LoadMachines(const std::string& source) {
    const std::string bytes = states_test::Compile(source);
    FILE* f = std::fopen((m_bundle + "/states_game").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    m_library = std::make_unique<StateMachineLibrary>();
    ASSERT_TRUE(m_library->Read("states_game", 1));
    ASSERT_TRUE(m_library->Reload("states_game"));
  }

  // Reads the definition classes and the given records; NPC and weapon definitions go into their
  // tables and are linked, the gameplay data into its singleton.
  void LoadDefinitions(const std::string& records) {
    m_level = std::make_unique<environment_test::SourceLevel>(std::string(kDefinitionClasses) + records);
    LevelDataFile& file = m_level->File();
    for (int32_t i = 0; i < file.GetObjectCount(); ++i) {
      LevelNode* node = file.GetObjectNode(i);
      if (node->m_classId == GameplayData::kRecordType) {
        GameplayData::Get()->Load(*node);
      } else if (node->m_classId == CharacterDef::kNPCDefType) {
        NPCDef* def = new NPCDef(&m_scripts);
        def->Load(node);
        ObjectTable<CharacterDef>::GetOrCreate()->Add(def, node->m_id);
      } else if (node->m_classId == WeaponDef::kRecordType) {
        WeaponDef* def = new WeaponDef();
        def->Load(*node);
        ObjectTable<WeaponDef>::GetOrCreate()->Add(def, node->m_id);
      }
    }
    WeaponDef::LinkAll();
    CharacterDef::LinkAll();
  }
  LevelNode* Record(int32_t id) { return m_level->Record(id); }
  static CharacterDef* Def(int32_t id) {
    ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::Get();
    return table ? table->Find(id) : nullptr;
  }

  MainCharacter* MakeHero(const Vector3& at) {
    m_hero = std::make_unique<MainCharacter>();
    EXPECT_TRUE(m_hero->GetModelInstance().LoadModel(1));
    m_hero->GetModelInstance().SetPosition(at);
    g_hero = m_hero.get();
    return g_hero;
  }

  // An NPC with the definition standing at the point, facing -y.
  ProbeNpc* MakeNpc(int32_t defId, const Vector3& at) {
    auto npc = std::make_unique<ProbeNpc>();
    npc->LoadWithLibrary(nullptr, m_library.get());
    npc->ApplyDefinition(Def(defId));
    npc->GetModelInstance().SetPosition(at);
    m_npcs.push_back(std::move(npc));
    return m_npcs.back().get();
  }

  std::unique_ptr<environment_test::SourceLevel> m_level;
  std::unique_ptr<StateMachineLibrary> m_library;
  ScriptHost m_scripts;
  std::unique_ptr<MainCharacter> m_hero;
  std::vector<std::unique_ptr<ProbeNpc>> m_npcs;
};

// One definition record: an NPC of the AI type with 100 health, the box body in a 0.8 x 0.8 x 2
// box and a turn speed of 3 radians per second.
inline std::string NpcRecord(int32_t id, int32_t aiType, const std::string& extra = "") {
  return "object " + std::to_string(id) + " NPCDef \"N" + std::to_string(id) + "\"\n  AIType " +
         std::to_string(aiType) +
         "\n  HP 100\n  Model { id 0\n    Model 1\n  }\n  Collision { id 0\n    Size 0.8 0.8 2\n  }\n"
         "  TurnSpeed 171.88734\n" +
         extra + "end\n";
}

}  // namespace npcs_test
