// The scripted bosses' world: the boss body (with its damage and final-position dummies), a tail
// model with its grip and ride dummies, eight animations of known lengths, the boss record's full
// key layout with paths, a hero with a machine of its own standing in for the level's hero, and
// the prompt's effect bank.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "anim/AnimFixtures.h"
#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/Path.h"
#include "prompts/PromptFixture.h"
#include "tests/bosses/BossFixture.h"

namespace bosses_test {

// Every key the Manticore and Selene records carry, and the path record.
inline const char* kScriptedBossClasses = R"(
struct 1000 PlacementData
  vec3 Position
  rot Rotation
end
struct 1002 ModelData
  int Model
  int Animation
  bool Loop
end
class 215 Boss
  block Position PlacementData
  block Model ModelData
  int BossType
  int StateMachine
  int Material
  ids NodeMaterials
  int ManticoreCamera1TransitionTime
  int ManticoreCamera2TransitionTime
  int ManticoreCamera3TransitionTime
  int ManticoreCameraLiftTailTransitionTime
  int ManticorePath1
  int ManticorePath2
  int ProjectileTimer
  int Weapon
  int SpawnArea1
  int SpawnArea2
  int SpawnArea3
  int ScriptLiftMc
  block TailModel ModelData
  int TailAttackAnim
  int TailLiftAnim
  int TailIdleAnim
  int TailIdleUpAnim
  int TailImpact
  int TailAttackTimmer
  int MCLiftToTailAnim
  int MinimumDistanceTailAttack
  int MaximumDistanceTailAttack
  int GroundFireballTimmer
  int FireballWeapon
  int IntroGradesScript
  int DestructTileScript
  int TileAComplete
  int TileACraked
  int TileABroken
  int TileBComplete
  int TileBCraked
  int TileBBroken
  int TileCComplete
  int TileCCraked
  int TileCBroken
  int TileBrokedEmmiter
  int WinBossScript
  int failTailMinigameScript
  int TailMovementAnim
  int TailHitLeftAnim
  int TailHitRightAnim
  int TailHitCenterAnim
  int TailPullLeftAnim
  int TailPullRightAnim
  int TailPullCenterAnim
  int TailRiseLeftAnim
  int TailRiseRightAnim
  int TailRiseCenterAnim
  int TailLaunchMCAnim
  int ManticoreHeadLeftAnim
  int ManticoreHeadRightAnim
  int ManticoreHeadCenterAnim
  int BelinPushLeftAnim
  int BelinPushRightAnim
  int BelinPullAnim
  int BelinFailAnim
  int BelinTailAttackAnim
  int BelinTailIdleAnim
  int SeleneFireballTimmer
  int SeleneFireballWeapon
  int SeleneCameraShakeEffect
  int AirAttackDamage
  int AirHurtState
  int AirAttackDummy0
  int AirAttackDummy1
  int AirAttackDummy2
  int AirAttackDummy3
end
class 105 Path
  table WaypointData
  block GlobalPosition PlacementData
  float PathSpeed
  bool Closed
end
)";

// A two-point path record.
inline std::string PathRecord(int32_t id, const std::string& from, const std::string& to) {
  return "object " + std::to_string(id) + " Path \"Path" + std::to_string(id) +
         "\"\n  WaypointData table 0 0 {\n    track \"Position\" vec3\n    key 0\n      value 0 0 " + from +
         "\n    key 1\n      value 0 0 " + to + "\n  }\n  GlobalPosition absent\n  PathSpeed 1\n  Closed false\nend\n";
}

// The hero's machine: idle, the lifted grab (StateType 11, no chord), the ride, the knock-down,
// and a lifted state whose chord (buttons 0 and 2, slot 6) shows from 100 to 400 ms.
inline const char* kHeroMachine = R"(
machine hero 42
state idle
  attr StateType 0
  attr StateLabel 0
  anim 2
state climb
  attr StateType 0
  attr StateLabel 2
  anim 2
state ride
  attr StateType 0
  attr StateLabel 4
  anim 2
state down
  attr StateType 0
  attr StateLabel 11
  anim 1
state lifted
  attr StateType 11
  attr StateLabel 30
  anim 1
state chord
  attr StateType 11
  attr StateLabel 31
  input 7 6 -> lifted value 5
  anim 2
    track TRIGGER_0
      event 100 300 0
)";

class ScriptedBossTest : public BossTest {
 protected:
  // Animation pack indices: 1 lasts 200 ms, 2 lasts 1000 ms, 3 to 8 last 200 ms each.
  static constexpr int32_t kShort = 1, kLong = 2;

  void SetUp() override {
    characters_test::PackedModelsTest::SetUp();
    bake::ModelRecord body;
    // The animations move "Bone" only: the root above it keeps the placement, as in a baked
    // character, so a model whose pose is applied at once (the hero's) stays where it was put.
    body.nodes = {Node("Root", -1, 0), Node("Bone", 0, 0), Node("Dummy_ProjectileTarget", 1, 2),
                  Node("Dummy_Damage01", 1, 3), Node("FinalPosition_Dummy", 1, 1)};
    bake::ModelRecord tail;
    tail.nodes = {Node("Bone", -1, 0), Node("Position_Dummy", 0, 1), Node("Dummy_Ride", 0, 3)};
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(body));
    models.Add("Tail", bake::BuildModel(tail));
    bake::PackWriter anims;
    anims.Add("Short", anim_test::MovingJoint({0, 200}, {0, 0, 0, 0, 0, 0}));
    anims.Add("Long", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    for (int i = 3; i <= 8; ++i) anims.Add("A" + std::to_string(i), anim_test::MovingJoint({0, 200}, {0, 0, 0, 0, 0, 0}));
    InstallPacks(models, anims);
    // Bank 50 with its miss animation, so a missed chord plays for a known time.
    m_effectBank = prompts_test::LoadBank(prompts_test::EffectBank());
    ASSERT_NE(m_effectBank, nullptr);
    MiniGame::Get()->Init(nullptr, m_effectBank.get(), nullptr);
  }
  void TearDown() override {
    g_hero = nullptr;
    m_hero.reset();
    LevelObjectFactory::UnregisterKind(Path::kRecordType);
    // The effect models go back to the model cache before the packs close.
    DinamicModelMgr::Destroy();
    MiniGame::Destroy();
    m_effectBank.reset();
    CameraMgr::DestroyInstance();
    GamePlayUI::DestroyInstance();
    BossTest::TearDown();
  }
  static bake::NodeRecord Node(const char* name, int parent, float z) {
    bake::NodeRecord node;
    node.name = name;
    node.dummy = std::string(name).find("Dummy") != std::string::npos;
    node.parentIndex = parent;
    node.position[2] = z;
    return node;
  }
  // The machines (the hero's kept), the records through the factory, and every path started.
  void RunLevel(const std::string& machines, const std::string& records) {
    ReadMachines(std::string(kHeroMachine) + machines);
    m_level = std::make_unique<environment_test::SourceLevel>(std::string(kScriptedBossClasses) + records);
    RegisterBossKinds();
    Path::RegisterLevelKind();
    LevelFactoryContext context;
    context.library = &m_library;
    LevelObjectFactory::Run(m_level->File(), context);
    m_library.MarkUsed(42);
    ASSERT_TRUE(m_library.Reload("states_game"));
    for (LevelObject* object : LevelObjectList)
      if (object->GetClassId() == Path::kRecordType) object->Start();
  }
  // A hero on the body model at the point, in its own machine's idle state.
  MainCharacter* MakeHero(const Vector3& at) {
    m_hero = std::make_unique<MainCharacter>();
    MainCharacter* hero = m_hero.get();
    hero->GetModelInstance().LoadModel(1);
    hero->GetModelInstance().SetVisible(true);
    hero->GetModelInstance().SetPosition(at);
    hero->GetOwnStateMachine().Init(hero, &m_library, 42);
    hero->SetStateMachine(nullptr, false);
    hero->SetStateByLabel(0, Character::kStateLabelTable);
    hero->GetMovementController().Init(hero, Vector3(1.0f, 1.0f, 2.0f), &hero->GetMotionState());
    hero->m_health = 1000.0f;
    g_hero = hero;
    return hero;
  }
  // One 40 ms step of what the level steps: the boss, the effect models, the hero's model and
  // machine, and a shown prompt.
  void Step(Character* boss, int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) {
      boss->Update(40);
      DinamicModelMgr::Get()->Update(40);
      if (m_hero) {
        m_hero->GetModelInstance().Update(40);
        m_hero->UpdateStateMachine(40);
      }
      if (MiniGame::IsPromptShown()) MiniGame::Get()->Update(40);
    }
  }

  std::unique_ptr<MainCharacter> m_hero;
  std::unique_ptr<Sprite> m_effectBank;
};

}  // namespace bosses_test
