// The boss base: the factory's "BossType" rows, the record's machine and material keys, the
// machine kept by the library's second pass, and a plain boss that never leaves label 0.
#include <gtest/gtest.h>

#include <vector>

#include "game/application/LevelLists.h"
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

}  // namespace
}  // namespace bosses_test
