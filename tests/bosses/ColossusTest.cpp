// The Colossus on a real machine, real weapon sets and a real path: its keys, the lanes of the
// 3 x 3 grid over the hero's flight area, the label cycle driven by animation ends, the volley
// in the firing step, the wind-up skipped from holding, and a list without a valid cell.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/characters/ColossusBoss.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Projectile.h"
#include "game/characters/ProjectileDef.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponInstance.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "game/script/ScriptBindings.h"
#include "tests/bosses/BossFixture.h"

namespace bosses_test {
namespace {

// Label 65 fires at 100 ms of its 1000 ms animation; the wind-up and the recovery take 200 ms.
const char* const kMachines = R"(
machine colossus 50
state rest
  attr StateType 0
  attr StateLabel 0
  anim 2
state idle
  attr StateType 0
  attr StateLabel 62
  attr StateLoop 1
  anim 2
state windup
  attr StateType 0
  attr StateLabel 63
  anim 1
state hold
  attr StateType 0
  attr StateLabel 64
  attr StateLoop 1
  anim 2
state fire
  attr StateType 1
  attr StateLabel 65
  attr WeaponAttack 0
  anim 2
    track Attack
      event 100 100 1
state recover
  attr StateType 0
  attr StateLabel 66
  anim 1
)";

const char* const kRecords = R"(
struct 1221 AttackEntry
  int AttackLabel
  int Projectile
end
struct 1230 ProjectileParams
  int ProjectileType
  float InitialSpeed
  float MaxSpeed
  float TravelDistance
  float CollisionRadius
end
class 151 ProjectileData
  block ProjectileData ProjectileParams
end
class 162 WeaponDef
  nodes AttackPool AttackEntry
end
class 105 Path
  table WaypointData
  block GlobalPosition PlacementData
end
object 71 ProjectileData "Boulder"
  ProjectileData { id 0
    ProjectileType 1
    InitialSpeed 10
    MaxSpeed 10
    TravelDistance 1000
    CollisionRadius 0.5
  }
end
object 70 WeaponDef "Sling"
  AttackPool [
    { id 0
      AttackLabel 0
      Projectile 71
    }
  ]
end
object 60 Path "Lanes"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 0 40 0
  }
  GlobalPosition absent
end
object 400 Boss "Colossus"
  Position { id 0
    Position 0 50 0
  }
  Model { id 0
    Model 1
  }
  BossType 2
  StateMachine 50
  CollossusWeapons [
    { id 0
      Set 0
      Weapon 70
      Dummy 9
    }
  ]
  CollossusPPath 60
  CollossusPPathPos 4
  CollossusPPathBw true
end
)";

class ColossusTest : public BossTest {
 protected:
  void SetUp() override {
    BossTest::SetUp();
    if (HasFatalFailure()) return;
    ReadMachines(kMachines);
    RunLevel(kRecords);
    m_hero->GetModelInstance().SetPosition(Vector3(0.0f, -10.0f, 0.0f));
    m_boss = static_cast<ColossusBoss*>(GetLevelObjectById(400));
  }
  void FlightArea(float halfWidth, float halfHeight) {
    m_hero->GetPlacement()->m_offsetLimits = Vector3(halfWidth, 0.0f, halfHeight);
  }
  // Steps the boss (and the projectiles) until the label is reached; the labels passed on the way.
  std::vector<int32_t> RunUntil(int32_t label, int32_t maxSteps = 100) {
    std::vector<int32_t> seen = {m_boss->GetStateLabel()};
    for (int32_t i = 0; i < maxSteps; ++i) {
      m_boss->Update(40);
      ProjectilePool::Get()->Update(40);
      if (m_boss->GetStateLabel() != seen.back()) seen.push_back(m_boss->GetStateLabel());
      if (seen.back() == label) break;
    }
    return seen;
  }
  // A projectile of the sling's data in flight, as the weapon's launch leaves it.
  Projectile* Launched(const Vector3& at) {
    WeaponDef* sling = ObjectTable<WeaponDef>::Get()->Find(70);
    ProjectileDef* attack = static_cast<ProjectileDef*>(sling->FindAttack(0));
    return ProjectilePool::Get()->LaunchWithRotation(m_boss, attack, at, Quaternion(), 0);
  }

  ColossusBoss* m_boss = nullptr;
};

TEST_F(ColossusTest, BossTypeTwoBuildsTheColossusWithItsKeysAndPath) {
  ASSERT_NE(m_boss, nullptr);
  EXPECT_STREQ(LevelObjectFactory::KindName(215, LevelObjectFactory::VariantOf(*m_level->Record(400))), "ColossusBoss");
  EXPECT_EQ(m_boss->GetKind(), Character::kKindBoss);
  EXPECT_EQ(m_boss->GetPathId(), 60);
  EXPECT_FLOAT_EQ(m_boss->GetPathStart(), 4.0f);
  EXPECT_TRUE(m_boss->IsPathBackwards());
  ASSERT_NE(m_boss->GetPath(), nullptr);
  EXPECT_EQ(m_boss->GetPath(), static_cast<Path*>(GetLevelObjectById(60))->GetCurve());
  EXPECT_TRUE(m_boss->GetPath()->HasLengths());
  EXPECT_EQ(m_boss->GetWeaponSets().GetCurrentSet(), 0);
  ASSERT_EQ(m_boss->GetWeaponSets().GetCurrentWeaponCount(), 1);
  EXPECT_EQ(m_boss->GetWeaponSets().GetWeapon(0)->GetWeaponId(), 70);
  EXPECT_EQ(m_boss->GetStateLabel(), ColossusBoss::kIdle);
  EXPECT_EQ(Label(m_boss), ColossusBoss::kIdle);
  EXPECT_EQ(m_boss->GetCellIndex(), -1);
  EXPECT_EQ(m_boss->GetCellsLeft(), 0);
}

TEST_F(ColossusTest, LanesSplitTheFlightAreaIntoThirds) {
  const struct {
    int32_t cell;
    float x, z;
  } cells[] = {{1, -6, 4}, {2, 0, 4}, {3, 6, 4}, {4, -6, 0}, {5, 0, 0}, {6, 6, 0}, {7, -6, -4}, {8, 0, -4}, {9, 6, -4}};
  for (const auto& c : cells) {
    const Vector3 offset = ColossusBoss::LaneOffset(c.cell, 9.0f, 6.0f);
    EXPECT_FLOAT_EQ(offset.x, c.x) << c.cell;
    EXPECT_FLOAT_EQ(offset.y, 0.0f) << c.cell;
    EXPECT_FLOAT_EQ(offset.z, c.z) << c.cell;
  }
}

TEST_F(ColossusTest, AVolleyGoesOutInTheFiringStepAndTheBossRecovers) {
  ASSERT_NE(m_boss, nullptr);
  FlightArea(9.0f, 6.0f);
  m_boss->m_lastProjectile = Launched(Vector3(0.0f, 50.0f, 5.0f));
  const int32_t volley[9] = {5, 1, 9, 0, 3, 3, 3, 3, 3};
  m_boss->StartFire(volley, true);
  EXPECT_EQ(m_boss->GetCellsLeft(), 3);  // the 0 ends the list
  EXPECT_EQ(m_boss->GetStateLabel(), ColossusBoss::kWindUp);
  EXPECT_EQ(Label(m_boss), ColossusBoss::kWindUp);
  EXPECT_EQ(RunUntil(ColossusBoss::kFiring), (std::vector<int32_t>{63, 65}));
  EXPECT_EQ(m_boss->GetCellsLeft(), 3);
  // The sling's event at 100 ms: every cell goes out in that one step.
  for (int32_t i = 0; i < 4 && m_boss->GetCellsLeft() > 0; ++i) m_boss->Update(40);
  EXPECT_EQ(m_boss->GetCellsLeft(), 0);
  EXPECT_EQ(m_boss->GetCellIndex(), 2);
  // The last projectile took the last cell's lane, bottom right, on the boss's path backwards.
  // When the fires between the cells launch nothing, that one projectile is put on the path again
  // for every cell and keeps the last lane.
  Projectile* last = static_cast<Projectile*>(m_boss->m_lastProjectile);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetPath(), m_boss->GetPath());
  EXPECT_FLOAT_EQ(last->GetPathOffset().x, 6.0f);
  EXPECT_FLOAT_EQ(last->GetPathOffset().z, -4.0f);
  // Recovering, then idle again once each animation has ended.
  EXPECT_EQ(RunUntil(ColossusBoss::kIdle), (std::vector<int32_t>{65, 66, 62}));
  EXPECT_EQ(Label(m_boss), ColossusBoss::kIdle);
}

TEST_F(ColossusTest, HoldingSkipsTheWindUpAndAnEmptyListChangesNothing) {
  ASSERT_NE(m_boss, nullptr);
  const int32_t none[9] = {0, 5, 5, 5, 5, 5, 5, 5, 5};
  m_boss->StartFire(none, false);
  EXPECT_EQ(m_boss->GetStateLabel(), ColossusBoss::kIdle);
  EXPECT_EQ(m_boss->GetCellsLeft(), 0);
  const int32_t outOfRange[9] = {10, 5, 5, 5, 5, 5, 5, 5, 5};
  m_boss->StartFire(outOfRange, false);
  EXPECT_EQ(m_boss->GetStateLabel(), ColossusBoss::kIdle);

  const int32_t one[9] = {2, 0, 0, 0, 0, 0, 0, 0, 0};
  m_boss->StartFire(one, false);
  EXPECT_EQ(RunUntil(ColossusBoss::kHolding), (std::vector<int32_t>{63, 65, 64}));
  EXPECT_EQ(m_boss->GetCellsLeft(), 0);
  // Held: the hold loops and the boss waits for the next order.
  EXPECT_EQ(RunUntil(-1, 40), (std::vector<int32_t>{64}));
  m_boss->StartFire(one, true);
  EXPECT_EQ(m_boss->GetStateLabel(), ColossusBoss::kFiring);
  EXPECT_EQ(Label(m_boss), ColossusBoss::kFiring);
  EXPECT_EQ(RunUntil(ColossusBoss::kIdle), (std::vector<int32_t>{65, 66, 62}));
}

TEST_F(ColossusTest, WithoutAFlightAreaEveryLaneIsThePathItself) {
  ASSERT_NE(m_boss, nullptr);
  m_boss->m_lastProjectile = Launched(Vector3(0.0f, 50.0f, 5.0f));
  const int32_t volley[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  m_boss->StartFire(volley, true);
  RunUntil(ColossusBoss::kRecovering);
  Projectile* last = static_cast<Projectile*>(m_boss->m_lastProjectile);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetPath(), m_boss->GetPath());
  EXPECT_FLOAT_EQ(last->GetPathOffset().x, 0.0f);
  EXPECT_FLOAT_EQ(last->GetPathOffset().z, 0.0f);
}

TEST_F(ColossusTest, TheLevelScriptOrdersTheVolley) {
  ASSERT_NE(m_boss, nullptr);
  RegisterScriptBindings(&m_scripts);
  // Record 400 is (400 << 4) | 1; record 60 is the path, no boss: nothing happens.
  ASSERT_TRUE(m_scripts.RunString("CollossusFire(961, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1)"));
  EXPECT_EQ(m_boss->GetStateLabel(), ColossusBoss::kIdle);
  ASSERT_TRUE(m_scripts.RunString("CollossusFire(6401, 4, 5, 6, 7, 10, 0, 0, 0, 0, 0)"));
  EXPECT_EQ(m_boss->GetStateLabel(), ColossusBoss::kWindUp);
  EXPECT_EQ(m_boss->GetCellsLeft(), 4);
  EXPECT_TRUE(m_boss->GetRecoverAfter()) << "0 is true: only nil and false are false";
  ASSERT_TRUE(m_scripts.RunString("CollossusFire(6401, 9, 0, 0, 0, 0, 0, 0, 0, 0, false)"));
  EXPECT_FALSE(m_boss->GetRecoverAfter());
  ASSERT_TRUE(m_scripts.RunString("CollossusFire(6401, 9, 0, 0, 0, 0, 0, 0, 0, 0)"));
  EXPECT_FALSE(m_boss->GetRecoverAfter()) << "a missing flag is nil";
}

}  // namespace
}  // namespace bosses_test
