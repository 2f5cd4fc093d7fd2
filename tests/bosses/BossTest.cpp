// The boss base: the factory's "BossType" rows, the record's machine and material keys, the
// machine kept by the library's second pass, and a plain boss that never leaves label 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Platform.h"

#include "game/application/LevelLists.h"
#include "game/characters/AIBlackboard.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/ColossusBoss.h"
#include "game/characters/InvulnerableBoss.h"
#include "tests/bosses/BossFixture.h"

namespace bosses_test {
namespace {

const char* const kMachines = R"(
machine boss 40
state idle
  attr StateType 0
  attr StateLabel 0
  auto -> roar
  anim 1
state roar
  attr StateType 0
  attr StateLabel 5
  anim 1
machine spare 41
state idle
  attr StateType 0
  attr StateLabel 0
  anim 1
)";

TEST_F(BossTest, EveryBossTypeBuildsABossThatJoinsTheCharacterList) {
  ReadMachines(kMachines);
  RunFactory(BossRecord(300, -2, 40) + BossRecord(301, 7, 40) + BossRecord(302, 0, 40) + BossRecord(303, 1, 40));
  ASSERT_EQ(LevelObjectList.size(), 4u);
  ASSERT_EQ(CharacterList.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(CharacterList[i], LevelObjectList[i]);
    Character* boss = static_cast<Character*>(LevelObjectList[i]);
    EXPECT_EQ(boss->GetKind(), Character::kKindBoss);
    EXPECT_EQ(boss->GetClassId(), Boss::kRecordType);
    EXPECT_EQ(boss->GetLibrary(), &m_library);
  }
  // No "BossType" and an unknown one both build the plain boss.
  EXPECT_EQ(LevelObjectFactory::KindName(215, LevelObjectFactory::VariantOf(*m_level->Record(300))), std::string("Boss"));
  EXPECT_EQ(LevelObjectFactory::KindName(215, LevelObjectFactory::VariantOf(*m_level->Record(301))), std::string("Boss"));
  // The machine the boss names survives the library's second pass; the unused one goes.
  EXPECT_NE(m_library.Find(40), nullptr);
  EXPECT_EQ(m_library.Find(41), nullptr);
}

TEST_F(BossTest, MaterialDecidesWhetherNodeMaterialsAreRead) {
  const struct {
    const char* keys;
    int32_t material;
    std::vector<int32_t> nodes;
  } cases[] = {
      {"  Material 3\n  NodeMaterials 0 5 6\n", 3, {}},
      {"  Material -1\n  NodeMaterials 0 5 6\n", -1, {5, 6}},
      {"  NodeMaterials 0 5 6\n", -1, {5, 6}},  // no "Material": the nodes carry their own
  };
  ReadMachines(kMachines);
  std::string records;
  for (int32_t i = 0; i < 3; ++i) records += BossRecord(310 + i, -2, 40, cases[i].keys);
  RunFactory(records);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].keys);
    Boss* boss = static_cast<Boss*>(GetLevelObjectById(310 + i));
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->GetStateMachineId(), 40);
    EXPECT_EQ(boss->GetModelInstance().GetMaterialId(), cases[i].material);
    EXPECT_EQ(boss->GetModelInstance().GetNodeMaterialIds(), cases[i].nodes);
  }
}

TEST_F(BossTest, APlainBossStartsInLabelZeroAndStaysThere) {
  ReadMachines(kMachines);
  RunFactory(BossRecord(320, -2, 40, "", "3 4 0"));
  Boss* boss = Started<Boss>(320);
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->GetStateMachine(), &boss->GetOwnStateMachine());
  EXPECT_EQ(Label(boss), 0);
  const Vector3 size = boss->GetMovementController().GetBodySize();
  EXPECT_FLOAT_EQ(size.x, 5.0f);
  EXPECT_FLOAT_EQ(size.y, 5.0f);
  EXPECT_FLOAT_EQ(size.z, 4.0f);  // less the probe height
  // Its animation ends long before this, and the idle state's automatic follow-up is never taken.
  for (int32_t i = 0; i < 50; ++i) boss->Update(40);
  EXPECT_TRUE(boss->GetModelInstance().IsAnimationFinished());
  EXPECT_EQ(Label(boss), 0);
  Vector3 at;
  boss->GetCharacterPosition(at);
  EXPECT_FLOAT_EQ(at.x, 3.0f);
  EXPECT_FLOAT_EQ(at.y, 4.0f);
}

TEST_F(BossTest, AMachineTheLibraryLacksLeavesTheBossWithoutStates) {
  ReadMachines(kMachines);
  RunFactory(BossRecord(330, -2, 99));
  Boss* boss = Started<Boss>(330);
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->GetCurrentStateInfo(), nullptr);
  boss->Update(40);
  boss->PrepareRender();
}

// Every boss is in the character list; the blob system takes in only the NPCs with a brain, so
// a plain boss never joins and the invulnerable boss joins by its definition's AI.
TEST_F(BossTest, TheBlobSystemTakesInOnlyBossesWithABrain) {
  ReadMachines(kMachines);
  const char* const records = R"(
struct 1251 NpcAttackRow
  int Weight
  float AttackRange
  int AttackLabel
end
class 167 NPCDef
  block Model ModelData
  int StateMachine
  int AIType
  nodes Attacks NpcAttackRow
end
object 80 NPCDef "Thinking"
  Model { id 0
    Model 1
  }
  StateMachine 41
  AIType 1
  Attacks [
    { id 0
      Weight 1
      AttackRange 4
      AttackLabel 5
    }
  ]
end
object 81 NPCDef "Idle"
  Model { id 0
    Model 1
  }
  StateMachine 41
  AIType 9
end
)";
  RunLevel(std::string(records) + BossRecord(340, -2, 40, "", "2 0 0") + BossRecord(341, 3, 40, "  NPCDef 80\n", "0 2 0") +
           BossRecord(342, 3, 40, "  NPCDef 81\n", "-2 0 0"));
  ASSERT_EQ(CharacterList.size(), 3u);
  BlobSystem* blob = BlobSystem::Get();
  blob->Init(g_hero, CharacterList);
  for (int32_t i = 0; i < 3; ++i) blob->Update(40);
  EXPECT_EQ(blob->GetMemberCount(), 1);
  InvulnerableBoss* thinking = InvulnerableBoss::FromObject(CharacterList[1]);
  InvulnerableBoss* idle = InvulnerableBoss::FromObject(CharacterList[2]);
  ASSERT_NE(thinking, nullptr);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(InvulnerableBoss::FromObject(CharacterList[0]), nullptr);
  ASSERT_NE(thinking->GetBlackboard(), nullptr);
  EXPECT_TRUE(thinking->GetBlackboard()->inBlob);
  EXPECT_EQ(idle->GetBlackboard(), nullptr);
  // The bosses keep stepping with the blob around them.
  for (int32_t i = 0; i < 10; ++i) {
    for (LevelObject* object : CharacterList) object->Update(40);
    blob->Update(40);
  }
}

std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}

// References that name nothing are logged at start; the bosses carry on without them: a volley
// with no weapons and no path goes nowhere, the move with no point ends at once and turning
// vulnerable runs no script.
TEST_F(BossTest, BossesWithMissingReferencesLogThemAndCarryOn) {
  ReadMachines(kMachines);
  const char* const records = R"(
class 167 NPCDef
  block Model ModelData
  int StateMachine
  int AIType
end
object 81 NPCDef "Idle"
  Model { id 0
    Model 1
  }
  StateMachine 41
  AIType 9
end
)";
  Logged().clear();
  SetPrintSink([](const char* text, bool) { Logged().push_back(text); });
  RunLevel(std::string(records) + BossRecord(350, 2, 40, "  CollossusPPath 9999\n") +
           BossRecord(351, 3, 40,
                      "  NPCDef 81\n  attackMinDistance 6\n  invulnerablePD 9998\n"
                      "  waveProp 9997\n  onStartVulnerable 9996\n",
                      "0 3 0"));
  SetPrintSink(nullptr);
  const char* expected[] = {"\"CollossusPPath\" 9999", "\"invulnerablePD\" 9998", "\"waveProp\" 9997",
                            "\"onStartVulnerable\" 9996"};
  for (const char* key : expected) {
    bool found = false;
    for (const std::string& line : Logged()) found |= line.find(key) != std::string::npos;
    EXPECT_TRUE(found) << key;
  }

  ColossusBoss* colossus = ColossusBoss::FromObject(GetLevelObjectById(350));
  ASSERT_NE(colossus, nullptr);
  EXPECT_EQ(colossus->GetPath(), nullptr);
  const int32_t volley[9] = {5, 0, 0, 0, 0, 0, 0, 0, 0};
  colossus->StartFire(volley, true);
  std::vector<int32_t> labels = {colossus->GetStateLabel()};
  for (int32_t i = 0; i < 40 && labels.back() != ColossusBoss::kIdle; ++i) {
    colossus->Update(40);
    if (colossus->GetStateLabel() != labels.back()) labels.push_back(colossus->GetStateLabel());
  }
  EXPECT_EQ(labels, (std::vector<int32_t>{63, 65, 66, 62}));
  EXPECT_EQ(colossus->GetCellsLeft(), 1) << "no weapon fired";

  InvulnerableBoss* boss = InvulnerableBoss::FromObject(GetLevelObjectById(351));
  ASSERT_NE(boss, nullptr);
  boss->SetState(InvulnerableBoss::kAttack);
  boss->OnAttackBlocked();
  EXPECT_EQ(boss->GetState(), InvulnerableBoss::kVulnerable);
  boss->SetState(InvulnerableBoss::kMove);
  boss->Update(40);
  EXPECT_EQ(boss->GetState(), InvulnerableBoss::kApproach);
}

}  // namespace
}  // namespace bosses_test
