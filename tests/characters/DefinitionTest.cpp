// Character definitions read from level records: every key of the common part, the hero's and
// the NPC's, the defaults of absent keys, the hit-count tiers, and the state graphs a definition
// builds once it is in use.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/application/ObjectTable.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/MCDef.h"
#include "game/characters/NPCDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelNode.h"
#include "states/StatesFixture.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

constexpr float kPi = 3.14159265f;

// Every source in this file is compiled with these declarations in front, so a key must be
// declared here before a record can use it. The spelling of a key is part of the format:
// WartAttackLavel is the one the definition reads into m_wartAttackLabel.
const char* const kClasses = R"(
struct 1 Box
  vec3 Size
  int "Collision Type"
end
struct 2 ModelData
  int Model
  int Animation
  bool Loop
end
struct 3 Pool
  int maxManaValue
  int manaRestoreTime
end
struct 4 Tier
  int Hits
  int ExtraRed
  int ExtraGreen
  int ExtraBlue
  float BonusDamage
  int String
end
struct 5 Entry
  int Set
  int StateMachine
end
struct 6 HurtEntry
  int Hurt
end
class 73 MCDef
  block Model ModelData
  int Material
  ids NodeMaterials
  int StateMachine
  int DefaultState
  int HP
  int Mana
  float Weight
  int Impacted
  block Collision Box
  block DamageBox Box
  float RollingBoxHeight
  nodes Weapons Entry
  nodes Hurt HurtEntry
  int ShadowModel
  int ShadowMaterial
  vec3 ShadowScale
  float LiftHeight
  float LiftCenitHeightPgt
  int LiftCenitTime
  int LiftPushUpTime
  bool IsAffectedByFrost
  bool IsAffectedByFire
  float "Walk Speed"
  float "Run Speed"
  block Level1 Pool
  block Level5 Pool
  int ConstantFallSpeedTime
  float BalanceDist
  int AttackFallTime
  int NumMeteors
  int MeteorManaCost
  int MeteorTimeCost0
  int MeteorTimeCost4
  int MeteorCrownWeapon
  block MeteorModel ModelData
  float MeteorAngleRange
  int MeteorAngleTime
  int HitTimer
  nodes HitCount Tier
  block PathCollision Box
  int FrostHurtTime
  float FrostHurtTimePgt
  int FireHurtTime
  int FireHurtDamage
  float AirHurtLiftMult
  int FrostProp
end
class 167 NPCDef
  int StateMachine
  int HP
  nodes Weapons Entry
  int DeadMaterial
  int RightClaw
  int AIType
  float TurnSpeed
  bool autoTarget
  bool Flying
  float distanceToRun
  float distanceToWalk
  bool enableBlock
  float blockRange
  int blockTime
  int blockHP1
  int blockHP2
  int weaponSwitch1
  vec3 orbSpawnOffset
  bool EnableFatality
  float MinDistance
  int MountHurtDamage
  bool DieAfterMount
  float RunRotateSpeed
  bool EnableWarts
  int WartNpc
  int WartAttackLavel
  block WartModel ModelData
  bool EnableReactionAttack
  int ReactionAttackNumHits
  vec3 FShadowScale
end
)";

// The records of a level source, read back by the game's reader.
class Records {
 public:
  // Compiles the declarations plus the given objects and reads the bytes back. A constructor
  // cannot use ASSERT, which returns from the function, so failure is left in ok and each test has
  // to assert it before asking for a node.
  explicit Records(const std::string& objects) {
    std::string bytes, error;
    ok = bake::BuildLevelFromSource(std::string(kClasses) + objects, bytes, error);
    EXPECT_TRUE(ok) << error;
    if (ok) ok = file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Finds a record by its id, whatever its place in the file, and skips empty slots. A missing id
  // marks the test as failed and gives null. The node belongs to file, so it must not be used
  // after the Records object is gone.
  const LevelNode* Node(int32_t id) const {
    for (int i = 0; i < file.GetObjectCount(); ++i) {
      if (file.GetObjectNode(i) && file.GetObjectNode(i)->m_id == id) return file.GetObjectNode(i);
    }
    ADD_FAILURE() << "no record " << id;
    return nullptr;
  }
  LevelDataFile file;
  bool ok = false;
};

// The values differ from the defaults that the next test checks, so a key that is no longer read
// shows up as a mismatch instead of passing by chance.
TEST(MCDefTest, EveryKeyIsRead) {
  Records records(R"(
object 1 MCDef "Hero"
  Model { id 0
    Model 4
    Animation 2
    Loop true
  }
  Material -1
  NodeMaterials 3 7 8 9
  StateMachine 12
  DefaultState 3
  HP 250
  Mana 80
  Weight 2.5
  Impacted 44
  Collision { id 0
    Size 1 2 3
    "Collision Type" 0
  }
  DamageBox { id 0
    Size 0.5 0.5 1
  }
  RollingBoxHeight 0.7
  Weapons [
    { id 0
      Set 1
      StateMachine 6
    }
  ]
  Hurt [
    { id 0
      Hurt 4
    }
    { id 1
      Hurt 9
    }
  ]
  ShadowModel 5
  ShadowMaterial 6
  ShadowScale 1 1 0.5
  LiftHeight 3
  LiftCenitHeightPgt 25
  LiftCenitTime 400
  LiftPushUpTime 150
  IsAffectedByFrost true
  IsAffectedByFire true
  "Walk Speed" 3.5
  "Run Speed" 7
  Level1 { id 0
    maxManaValue 100
    manaRestoreTime 8000
  }
  Level5 { id 0
    maxManaValue 300
    manaRestoreTime 2000
  }
  ConstantFallSpeedTime 600
  BalanceDist 3
  AttackFallTime 900
  NumMeteors 4
  MeteorManaCost 35
  MeteorTimeCost0 100
  MeteorTimeCost4 500
  MeteorCrownWeapon 2
  MeteorModel { id 0
    Model 8
  }
  MeteorAngleRange 45
  MeteorAngleTime 1000
  HitTimer 1500
  PathCollision { id 0
    Size 2 2 2
  }
  FrostHurtTime 2000
  FrostHurtTimePgt 0.5
  FireHurtTime 3000
  FireHurtDamage 7
  AirHurtLiftMult 1.5
  FrostProp 77
end
)");
  ASSERT_TRUE(records.ok);
  MCDef def;
  def.Load(records.Node(1));
  EXPECT_EQ(def.m_model.m_modelId, 4);
  EXPECT_EQ(def.m_model.m_animationId, 2);
  EXPECT_TRUE(def.m_model.m_loop);
  EXPECT_EQ(def.m_material, -1);
  // The first number in the source, 3, is the count and not an id. The list is kept here because
  // Material is -1; with a material of its own the definition drops it.
  EXPECT_EQ(def.m_nodeMaterials.ids, (std::vector<int32_t>{7, 8, 9}));
  EXPECT_EQ(def.GetStateMachineId(), 12);
  EXPECT_EQ(def.m_defaultState, 3);
  EXPECT_FLOAT_EQ(def.m_health, 250.0f);
  EXPECT_EQ(def.m_mana, 80);
  EXPECT_FLOAT_EQ(def.m_weight, 2.5f);
  EXPECT_EQ(def.m_impactedId, 44);
  EXPECT_EQ(def.m_collision.m_size, Vector3(1, 2, 3));
  EXPECT_EQ(def.m_damageBox.m_size, Vector3(0.5f, 0.5f, 1));
  EXPECT_FLOAT_EQ(def.m_rollingBoxHeight, 0.7f);
  ASSERT_EQ(def.GetWeapons().size(), 1u);
  EXPECT_EQ(def.GetWeapons()[0].set, 1);
  EXPECT_EQ(def.GetWeapons()[0].stateMachine, 6);
  EXPECT_EQ(def.GetHurtLabels(), (std::vector<int32_t>{4, 9}));
  EXPECT_EQ(def.m_shadowModel, 5);
  EXPECT_EQ(def.m_shadowMaterial, 6);
  EXPECT_EQ(def.m_shadowScale, Vector3(1, 1, 0.5f));
  EXPECT_FLOAT_EQ(def.m_liftHeight, 3.0f);
  // The key is a percentage and the field a fraction: 25 becomes 0.25.
  EXPECT_FLOAT_EQ(def.m_liftCenitHeight, 0.25f);
  EXPECT_FLOAT_EQ(def.m_liftCenitTime, 400.0f);
  EXPECT_FLOAT_EQ(def.m_liftPushUpTime, 150.0f);
  EXPECT_TRUE(def.m_affectedByFrost);
  EXPECT_TRUE(def.m_affectedByFire);

  EXPECT_FLOAT_EQ(def.m_walkSpeed, 3.5f);
  EXPECT_FLOAT_EQ(def.m_runSpeed, 7.0f);
  // "Level1" is the pool of magic level 0, "Level5" of level 4.
  EXPECT_EQ(def.m_manaPools[0].m_maxManaValue, 100);
  EXPECT_EQ(def.m_manaPools[0].m_manaRestoreTime, 8000);
  // The source has no Level2 block, so the pool between the two given ones stays at zero.
  EXPECT_EQ(def.m_manaPools[1].m_maxManaValue, 0);
  EXPECT_EQ(def.m_manaPools[4].m_maxManaValue, 300);
  EXPECT_EQ(def.m_constantFallSpeedTime, 600);
  // Kept squared, to be compared with squared distances: 3 becomes 9.
  EXPECT_FLOAT_EQ(def.GetBalanceDistSq(), 9.0f);
  EXPECT_EQ(def.GetAttackFallTime(), 900);
  EXPECT_EQ(def.m_numMeteors, 4);
  EXPECT_EQ(def.m_meteorManaCost, 35);
  // Time costs are numbered from 0.
  EXPECT_EQ(def.m_meteorTimeCost[0], 100);
  EXPECT_EQ(def.m_meteorTimeCost[4], 500);
  EXPECT_EQ(def.m_meteorCrownWeapon, 2);
  EXPECT_EQ(def.m_meteorModel.m_modelId, 8);
  // Degrees in the source, radians in the field: 45 becomes a quarter of pi.
  EXPECT_NEAR(def.m_meteorAngleRange, kPi / 4, 1e-6f);
  // The key gives the time of one full turn and the field the angle per unit of time, so 1000
  // becomes two pi over 1000. The tolerance is tighter because the value is only about 0.006.
  EXPECT_NEAR(def.m_meteorAngleSpeed, 2 * kPi / 1000, 1e-9f);
  EXPECT_EQ(def.m_hitTimer, 1500);
  EXPECT_EQ(def.m_pathCollision.m_size, Vector3(2, 2, 2));
  EXPECT_EQ(def.m_frostHurtTime, 2000);
  EXPECT_FLOAT_EQ(def.m_frostHurtTimePgt, 0.5f);
  EXPECT_EQ(def.m_fireHurtTime, 3000);
  EXPECT_EQ(def.m_fireHurtDamage, 7);
  EXPECT_FLOAT_EQ(def.m_airHurtLiftMult, 1.5f);
  EXPECT_EQ(def.m_propIds[MCDef::kFrostProp], 77);
  EXPECT_EQ(def.GetDefinitionKind(), 2);
  // No prop table entry: the link leaves the prop empty.
  def.Link();
  EXPECT_EQ(def.GetProp(MCDef::kFrostProp), nullptr);
}

TEST(MCDefTest, AbsentKeysKeepTheirDefaults) {
  Records records(R"(
object 1 MCDef "Bare"
end
object 2 MCDef "Zero"
  Material 5
  NodeMaterials 2 1 2
  MeteorAngleTime 0
end
object 3 MCDef "Negative"
  MeteorAngleTime -500
end
)");
  ASSERT_TRUE(records.ok);
  MCDef bare;
  bare.Load(records.Node(1));
  EXPECT_EQ(bare.m_model.m_modelId, -1);
  EXPECT_EQ(bare.m_model.m_animationId, -1);
  EXPECT_EQ(bare.m_material, 0);
  EXPECT_EQ(bare.GetStateMachineId(), 0);
  EXPECT_FLOAT_EQ(bare.m_health, 0.0f);
  EXPECT_EQ(bare.m_mana, 1000);
  EXPECT_FLOAT_EQ(bare.m_rollingBoxHeight, 1.0f);
  EXPECT_FLOAT_EQ(bare.GetBalanceDistSq(), 1.0f);
  EXPECT_EQ(bare.GetAttackFallTime(), 9999999);
  EXPECT_EQ(bare.m_meteorManaCost, 20);
  EXPECT_NEAR(bare.m_meteorAngleRange, kPi / 2, 1e-6f);
  // The default speed matches a full turn in 2000, and the cases below must come back to this same
  // value.
  EXPECT_NEAR(bare.m_meteorAngleSpeed, 2 * kPi / 2000, 1e-9f);
  EXPECT_TRUE(bare.GetWeapons().empty());
  EXPECT_EQ(bare.GetHitCountTier(100), nullptr);
  EXPECT_FALSE(bare.m_inUse);

  // A material of 5 ignores the node materials; a sweep time of 0 or below keeps the default
  // speed instead of dividing by it.
  for (int32_t id : {2, 3}) {
    MCDef def;
    def.Load(records.Node(id));
    EXPECT_TRUE(std::isfinite(def.m_meteorAngleSpeed)) << id;
    EXPECT_NEAR(def.m_meteorAngleSpeed, 2 * kPi / 2000, 1e-9f) << id;
    // Only record 2 lists node materials. Its list is well formed, a count of 2 and the ids 1 and
    // 2, so it is empty here because of Material 5 and not because of a bad list.
    if (id == 2) EXPECT_TRUE(def.m_nodeMaterials.ids.empty());
  }
}

// The tiers are listed as 10, 5, 20, 10, so the search cannot lean on their order. With 19 hits
// the first 10 is reached, 5 is smaller, 20 is out of reach and the second 10 does not replace its
// equal. Below the smallest tier, and for negative counts, there is none.
TEST(MCDefTest, HitCountTiersPickTheLargestReachedFirstOfEqualOnes) {
  Records records(R"(
object 1 MCDef "Hero"
  HitCount [
    { id 0
      Hits 10
      ExtraRed 1
      BonusDamage 0.25
      String 200
    }
    { id 1
      Hits 5
      ExtraGreen 2
    }
    { id 2
      Hits 20
      ExtraBlue 3
    }
    { id 3
      Hits 10
      ExtraRed 9
    }
  ]
end
)");
  ASSERT_TRUE(records.ok);
  MCDef def;
  def.Load(records.Node(1));
  ASSERT_EQ(def.m_hitCountTiers.size(), 4u);
  const struct {
    int32_t hits;
    int32_t tierHits;  // 0: none
  } cases[] = {{0, 0}, {4, 0}, {5, 5}, {9, 5}, {10, 10}, {19, 10}, {20, 20}, {25, 20}, {-3, 0}};
  // The counts sit on both sides of each threshold: 9 still gives tier 5 and 10 already gives tier
  // 10, so a tier is reached at exactly its own count.
  for (const auto& c : cases) {
    const MCDef::HitCountTier* tier = def.GetHitCountTier(c.hits);
    if (c.tierHits == 0) {
      EXPECT_EQ(tier, nullptr) << c.hits;
      continue;
    }
    ASSERT_NE(tier, nullptr) << c.hits;
    EXPECT_EQ(tier->hits, c.tierHits) << c.hits;
  }
  const MCDef::HitCountTier* ten = def.GetHitCountTier(12);
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->extraRed, 1);  // the first of the two 10 tiers
  EXPECT_FLOAT_EQ(ten->bonusDamage, 0.25f);
  EXPECT_EQ(ten->text, 200);
}

// Grunt turns on every switch and gives values unlike the defaults; Plain gives some of the same
// keys with the switches off or absent, which shows that the switch decides and not the key.
TEST(NPCDefTest, KeysConversionsAndConditionalGroups) {
  Records records(R"(
object 1 NPCDef "Grunt"
  StateMachine 2
  HP 40
  DeadMaterial 12
  RightClaw 3
  AIType 1
  TurnSpeed 180
  autoTarget false
  Flying true
  distanceToRun 12
  distanceToWalk 3
  enableBlock true
  blockRange 4
  blockTime 500
  blockHP1 60
  blockHP2 30
  weaponSwitch1 2
  orbSpawnOffset 0 0 1.5
  EnableFatality true
  MinDistance 2
  MountHurtDamage 15
  DieAfterMount true
  RunRotateSpeed 90
  EnableWarts true
  WartNpc 2
  WartAttackLavel 7
  WartModel { id 0
    Model 9
  }
  EnableReactionAttack true
  ReactionAttackNumHits 3
  FShadowScale 2 2 1
end
object 2 NPCDef "Plain"
  enableBlock false
  blockRange 10
  blockHP1 60
  MountHurtDamage 15
  DieAfterMount true
  WartAttackLavel 7
  ReactionAttackNumHits 3
end
)");
  ASSERT_TRUE(records.ok);
  NPCDef grunt(nullptr);
  grunt.Load(records.Node(1));
  EXPECT_EQ(grunt.GetStateMachineId(), 2);
  EXPECT_FLOAT_EQ(grunt.m_health, 40.0f);
  EXPECT_EQ(grunt.m_deadMaterial, 12);
  EXPECT_EQ(grunt.GetRightClaw(), 3);
  EXPECT_EQ(grunt.m_aiType, 1);
  // Turn speeds are given in degrees and kept in radians: 180 becomes pi, and RunRotateSpeed 90
  // below becomes half of it.
  EXPECT_NEAR(grunt.m_turnSpeed, kPi, 1e-5f);
  EXPECT_FALSE(grunt.m_autoTarget);
  EXPECT_TRUE(grunt.m_flying);
  // The distance keys are stored squared: 12 becomes 144, 3 becomes 9, blockRange 4 becomes 16 and
  // MinDistance 2 becomes 4. Code that compares them must use squared distances too.
  EXPECT_FLOAT_EQ(grunt.m_runDistanceSq, 144.0f);
  EXPECT_FLOAT_EQ(grunt.m_walkDistanceSq, 9.0f);
  EXPECT_FLOAT_EQ(grunt.m_blockRangeSq, 16.0f);
  EXPECT_EQ(grunt.m_blockTime, 500);
  EXPECT_FLOAT_EQ(grunt.m_blockHP1, 60.0f);
  EXPECT_FLOAT_EQ(grunt.m_blockHP2, 30.0f);
  EXPECT_EQ(grunt.m_weaponSwitch1, 2);
  EXPECT_EQ(grunt.m_orbSpawnOffset, Vector3(0, 0, 1.5f));
  EXPECT_FLOAT_EQ(grunt.m_minDistanceSq, 4.0f);
  EXPECT_EQ(grunt.GetMountHurtDamage(), 15);
  EXPECT_TRUE(grunt.GetDieAfterMount());
  EXPECT_NEAR(grunt.m_runRotateSpeed, kPi / 2, 1e-5f);
  EXPECT_EQ(grunt.m_wartAttackLabel, 7);
  ASSERT_NE(grunt.m_wartModel, nullptr);
  EXPECT_EQ(grunt.m_wartModel->m_modelId, 9);
  EXPECT_EQ(grunt.m_reactionAttackNumHits, 3);
  EXPECT_EQ(grunt.m_fShadowScale, Vector3(2, 2, 1));
  EXPECT_EQ(grunt.GetDefinitionKind(), 1);
  // The fatality switch makes the script instance even without script text.
  EXPECT_NE(grunt.GetScript(), nullptr);

  // Without their switches the grouped keys are not read.
  NPCDef plain(nullptr);
  plain.Load(records.Node(2));
  // Each value here was given in the source but stays at its default. The block keys depend on
  // enableBlock, which is false; the mount keys on EnableFatality, the wart label on EnableWarts
  // and the hit count on EnableReactionAttack, which are absent and count as off.
  EXPECT_FLOAT_EQ(plain.m_blockRangeSq, 0.0f);
  EXPECT_FLOAT_EQ(plain.m_blockHP1, 0.0f);
  EXPECT_EQ(plain.GetMountHurtDamage(), 0);
  EXPECT_FALSE(plain.GetDieAfterMount());
  EXPECT_EQ(plain.m_wartAttackLabel, 0);
  EXPECT_EQ(plain.m_wartModel, nullptr);
  EXPECT_EQ(plain.m_reactionAttackNumHits, 0);
  // On by default, which is why Grunt sets it to false.
  EXPECT_TRUE(plain.m_autoTarget);
  EXPECT_EQ(plain.m_deadMaterial, -1);
  EXPECT_EQ(plain.GetScript(), nullptr);
}

// Being in use passes from a host to the definition its WartNpc names, so that a level which uses
// the host also keeps what the host needs.
TEST(NPCDefTest, AWartNpcInUseMarksItsWartDefinition) {
  Records records(R"(
object 1 NPCDef "Host"
  EnableWarts true
  WartNpc 2
end
object 2 NPCDef "Wart"
end
)");
  ASSERT_TRUE(records.ok);
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::GetOrCreate();
  auto* host = new NPCDef(nullptr);
  auto* wart = new NPCDef(nullptr);
  host->Load(records.Node(1));
  wart->Load(records.Node(2));
  table->Add(host, 1);
  table->Add(wart, 2);
  // Linking turns WartNpc 2 into a pointer by looking it up in the table, so both definitions must
  // have been added first, under their record ids.
  CharacterDef::LinkAll();
  EXPECT_EQ(host->GetWartNpc(), wart);
  host->MarkDependenciesUsed();
  EXPECT_FALSE(wart->m_inUse);  // the host itself is not in use
  host->m_inUse = true;
  host->MarkDependenciesUsed();
  EXPECT_TRUE(wart->m_inUse);
  // The table is shared by the whole process, and definitions left in it would be linked again by
  // a later test. The checks after its creation are EXPECTs, which do not return early, so this
  // line is reached even when one fails.
  ObjectTable<CharacterDef>::DestroyInstance();
}

// The machines are alike except for id and name, so a graph's name tells which machine it was
// built from.
const char* const kMachines = R"(
machine base 1
state idle
  attr StateType 0
  attr StateLabel 0
machine sword 2
state idle
  attr StateType 0
  attr StateLabel 0
machine bow 3
state idle
  attr StateType 0
  attr StateLabel 0
)";

class DefinitionGraphTest : public states_test::BundleTest {
 protected:
  // The bundle must exist before the states file is written into it. This is the first read of the
  // library; a test marks the machines it needs and then calls Reload.
  void SetUp() override {
    BundleTest::SetUp();
    ASSERT_TRUE(WriteBundleFile("states_game", states_test::Compile(kMachines)));
    ASSERT_TRUE(m_library.Read("states_game", 0));
  }
  StateMachineLibrary m_library;
};

// Covers the gate and the slot rules in one definition: machine 1 is the character's own, set 2 is
// named twice, set 1 not at all, and one entry has a negative set.
TEST_F(DefinitionGraphTest, GraphsAreBuiltPerSetOnlyForADefinitionInUse) {
  Records records(R"(
object 1 MCDef "Hero"
  StateMachine 1
  Weapons [
    { id 0
      Set 0
      StateMachine 3
    }
    { id 1
      Set 2
      StateMachine 2
    }
    { id 2
      Set 2
      StateMachine 3
    }
    { id 3
      Set -4
      StateMachine 2
    }
  ]
end
)");
  ASSERT_TRUE(records.ok);
  MCDef def;
  def.Load(records.Node(1));

  // Nobody uses it: no graph, and nothing is marked in the library.
  def.BuildStateMachines(&m_library);
  EXPECT_EQ(def.GetGraph(), nullptr);
  EXPECT_EQ(def.GetSetGraphCount(), 0);
  def.MarkStateMachinesUsed(&m_library);
  // IsUsed takes the machine's position in the library, 0 to 2, not its id, 1 to 3.
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(m_library.IsUsed(i)) << i;

  def.m_inUse = true;
  def.MarkStateMachinesUsed(&m_library);
  // Position 0 is marked through the definition's own StateMachine key, the other two through its
  // weapon entries.
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(m_library.IsUsed(i)) << i;
  // Reload comes between marking and building: it goes by the marks, and the graphs are then built
  // from the machines it has read.
  ASSERT_TRUE(m_library.Reload("states_game"));
  def.BuildStateMachines(&m_library);
  ASSERT_NE(def.GetGraph(), nullptr);
  EXPECT_EQ(def.GetGraph()->GetName(), InternedString("base"));
  // Sets 0 and 2 give three slots; slot 1 stays empty, slot 2 keeps its first entry, and the
  // negative set is skipped.
  ASSERT_EQ(def.GetSetGraphCount(), 3);
  ASSERT_NE(def.GetSetGraph(0), nullptr);
  EXPECT_EQ(def.GetSetGraph(0)->GetName(), InternedString("bow"));
  EXPECT_EQ(def.GetSetGraph(1), nullptr);
  ASSERT_NE(def.GetSetGraph(2), nullptr);
  EXPECT_EQ(def.GetSetGraph(2)->GetName(), InternedString("sword"));
  // A negative set number gives null instead of reading outside the slots.
  EXPECT_EQ(def.GetSetGraph(-4), nullptr);
}

}  // namespace
