// Gameplay data: its keys, the difficulty rows taken by position, the coral impacts looked up on
// first use; slide definitions with and without damage.
#include <gtest/gtest.h>

#include "game/application/ObjectTable.h"
#include "game/characters/ImpactDef.h"
#include "game/level/GameplayData.h"
#include "tests/environment/EnvironmentFixture.h"

namespace environment_test {
namespace {

// Checks how gameplay data and slide definitions take their values from records, all written in
// the one source below. GameplayData can be read before it is loaded and then gives its
// constructed defaults; Load fills it from a record. Difficulty rows are picked by their place in
// the record, so the rows here carry Difficulty values that disagree with their places. Coral
// impacts are kept as ids and looked up in the shared ImpactDef table when asked for.
const char* kDataSource = R"(
struct 1002 ModelData
  int Model
  bool Loop
end
struct 1005 DifficultyRow
  int Difficulty
  float LockMod
  float DamageMod
  float NPCHPMod
end
class 32 GameplayData
  int IconModel
  int BloodMaterial
  block ChainModel ModelData
  int spearDummy0
  int spearDummy1
  int CoralThrowProp
  nodes DifficultyModifiers DifficultyRow
end
class 206 SlideDef
  bool CanEdgeFall
  float FwMaxSpeed
  bool Damage
  int DamageTimer
  int DamageValue
  bool InvulnerableHit
end
object 1 GameplayData "Data"
  IconModel 12
  BloodMaterial 40
  ChainModel { id 0
    Model 9
    Loop true
  }
  spearDummy0 3
  spearDummy1 4
  CoralThrowProp 77
  DifficultyModifiers [
    { id 0
      Difficulty 2
      LockMod 1.5
      DamageMod 0.5
    }
    { id 1
      Difficulty 0
      LockMod 1
      DamageMod 1
      NPCHPMod 1
    }
    { id 2
      Difficulty 1
      LockMod 0.5
      DamageMod 2
      NPCHPMod 3
    }
  ]
end
object 2 GameplayData "TwoRows"
  DifficultyModifiers [
    { id 0
      DamageMod 0.5
    }
    { id 1
      DamageMod 0.75
    }
  ]
end
object 3 SlideDef "Ice"
  CanEdgeFall true
  FwMaxSpeed 8
  Damage false
  DamageTimer 500
  DamageValue 7
  InvulnerableHit true
end
object 4 SlideDef "Lava"
  Damage true
  DamageTimer 500
  DamageValue 7
end
)";

class GameplayDataTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Both singletons outlive a test. Left in place, loaded rows would break the check for a row
    // count of 0, and the impact under 77 would be found before its test adds it.
    GameplayData::Destroy();
    ObjectTable<ImpactDef>::DestroyInstance();
  }
  SourceLevel m_level{kDataSource};
};

TEST_F(GameplayDataTest, ConstructedDefaultsServeReadersBeforeTheRecord) {
  GameplayData* data = GameplayData::Get();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->m_iconModel, -1);
  EXPECT_EQ(data->m_iconOnAnim, -1);
  EXPECT_EQ(data->GetBloodMaterialId(), -1);
  EXPECT_EQ(data->GetDifficultyRowCount(), 0);
  EXPECT_FLOAT_EQ(data->GetDifficultyModifier(1).damageMod, 1.0f) << "no rows: neutral multipliers";
}

TEST_F(GameplayDataTest, RowsAreTakenByPositionNotByTheirDifficultyValue) {
  GameplayData* data = GameplayData::Get();
  data->Load(*m_level.Record(1));
  EXPECT_EQ(data->m_iconModel, 12);
  EXPECT_EQ(data->GetBloodMaterialId(), 40);
  EXPECT_EQ(data->m_chainModel.m_modelId, 9);
  EXPECT_TRUE(data->m_chainModel.m_loop);
  // Two separate keys, spearDummy0 and spearDummy1, fill one array.
  EXPECT_EQ(data->m_spearDummy[0], 3);
  EXPECT_EQ(data->m_spearDummy[1], 4);
  ASSERT_EQ(data->GetDifficultyRowCount(), 3);

  // Pairs the index asked for with what that place holds. Index 0 must give the first row, with
  // LockMod 1.5; a search for Difficulty 0 would find the second, with LockMod 1.
  const struct {
    int32_t difficulty;
    int32_t storedDifficulty;
    float lock, damage, npcHp;
  } kRows[] = {{0, 2, 1.5f, 0.5f, 0.0f}, {1, 0, 1.0f, 1.0f, 1.0f}, {2, 1, 0.5f, 2.0f, 3.0f}};
  for (const auto& row : kRows) {
    const DifficultyModifier m = data->GetDifficultyModifier(row.difficulty);
    EXPECT_EQ(m.difficulty, row.storedDifficulty) << row.difficulty;
    EXPECT_FLOAT_EQ(m.lockMod, row.lock) << row.difficulty;
    EXPECT_FLOAT_EQ(m.damageMod, row.damage) << row.difficulty;
    EXPECT_FLOAT_EQ(m.npcHpMod, row.npcHp) << row.difficulty << ": a missing column multiplies by 0";
    // The record has no such column, so it reads 0. The neutral 1 stands in for a missing row, not
    // for a missing column of a row that exists.
    EXPECT_FLOAT_EQ(m.manaFillrateMod, 0.0f);
  }
}

TEST_F(GameplayDataTest, FewerRowsThanTheDifficultyGiveNeutralMultipliers) {
  GameplayData* data = GameplayData::Get();
  data->Load(*m_level.Record(2));
  // Record 2 has two rows, so 1 is its last valid index.
  EXPECT_FLOAT_EQ(data->GetDifficultyModifier(1).damageMod, 0.75f);
  // The first index past the two rows, one below the range and one far above it; each must give
  // the neutral row.
  for (int32_t difficulty : {2, -1, 99}) {
    const DifficultyModifier m = data->GetDifficultyModifier(difficulty);
    EXPECT_FLOAT_EQ(m.damageMod, 1.0f) << difficulty;
    EXPECT_FLOAT_EQ(m.npcHpMod, 1.0f) << difficulty;
  }
}

TEST_F(GameplayDataTest, CoralImpactIsLookedUpOnFirstUseAndRetriedWhileMissing) {
  GameplayData* data = GameplayData::Get();
  data->Load(*m_level.Record(1));
  // Record 1 names id 77, which the table does not hold yet. This null must not be remembered, or
  // the lookup after Add would still fail.
  EXPECT_EQ(data->GetCoralThrowImpact(), nullptr);
  ImpactDef* impact = new ImpactDef();
  ObjectTable<ImpactDef>::GetOrCreate()->Add(impact, 77);
  EXPECT_EQ(data->GetCoralThrowImpact(), impact);
  EXPECT_EQ(data->GetCoralHitImpact(), nullptr) << "id 0 names no impact";
}

TEST_F(GameplayDataTest, SlideDamageKeysAreReadOnlyWithDamage) {
  SlideDef ice, lava;
  ice.Load(*m_level.Record(3));
  lava.Load(*m_level.Record(4));
  EXPECT_TRUE(ice.m_canEdgeFall);
  EXPECT_FLOAT_EQ(ice.m_fwMaxSpeed, 8.0f);
  // The record does store 500, 7 and true, but under Damage false they are skipped and the
  // defaults stay.
  EXPECT_EQ(ice.m_damageTimer, 0);
  EXPECT_FLOAT_EQ(ice.m_damageValue, 0.0f);
  EXPECT_FALSE(ice.m_invulnerableHit);
  EXPECT_TRUE(lava.m_damage);
  EXPECT_EQ(lava.m_damageTimer, 500);
  EXPECT_FLOAT_EQ(lava.m_damageValue, 7.0f);
  // Lava leaves this key out, so it stays false even with damage on.
  EXPECT_FALSE(lava.m_invulnerableHit);
}

}  // namespace
}  // namespace environment_test
