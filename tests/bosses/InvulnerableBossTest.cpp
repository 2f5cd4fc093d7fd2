// The invulnerable boss on its NPC definition, a real machine and a real wave impact: its keys,
// approach and attack by distance, the far attack on the timer, the shock-wave ring and its three
// hurt bands (once per wave), the block that makes it vulnerable and runs its script, the move
// that ends the vulnerable phase, hits that never count and the checkpoint restore.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <vector>

#include "core/Stream.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/characters/Projectile.h"
#include "game/script/ScriptBindings.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"
#include "tests/bosses/BossFixture.h"

namespace bosses_test {
namespace {

// The attack (label 77) opens its window at once for 900 ms of its 1000 ms animation; the far
// attack (78) is an attack state until its 200 ms animation hands over to the approach.
const char* const kMachines = R"(
machine khronos 51
state rest
  attr StateType 0
  attr StateLabel 0
  anim 2
state approach
  attr StateType 0
  attr StateLabel 1
  attr StateLoop 1
  anim 2
state attack
  attr StateType 2
  attr StateLabel 77
  anim 2
    track Attack
      event 0 900 1
state far
  attr StateType 2
  attr StateLabel 78
  auto -> approach
  anim 1
state move
  attr StateType 0
  attr StateLabel 79
  anim 1
state exposed
  attr StateType 0
  attr StateLabel 80
  attr StateLoop 1
  anim 2
)";

const char* const kRecords = R"(
class 167 NPCDef
  block Model ModelData
  int StateMachine
  int HP
  int AIType
end
class 155 ImpactDef
  block ImpactModel ModelData
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
end
class 60 BoundScript
  text OnEnter
end
object 81 NPCDef "Khronos"
  Model { id 0
    Model 1
  }
  StateMachine 51
  HP 500
  AIType 9
end
object 82 ImpactDef "Shockwave"
  ImpactModel { id 0
    Model 1
    Animation 2
    Loop false
  }
end
object 83 LevelProp "Perch"
  Position { id 0
    Position 0 -20 0
  }
  Model { id 0
    Model 1
  }
end
object 84 BoundScript "Weak"
  OnEnter "function Weak_OnEnter() exposed = this; calls = (calls or 0) + 1 end function EndPhase() KhronosEndVulnerable(6561) end"
end
object 410 Boss "Khronos"
  Position { id 0
    Position 0 0 0
  }
  BossType 3
  NPCDef 81
  attackMinDistance 10
  hurtRefuseState 41
  hurtRefuseStateMiddle 42
  hurtRefuseStateLow 43
  hurtRefuseStateDamage 30
  hurtRefuseStateMiddleDamage 20
  hurtRefuseStateLowDamage 10
  invulnerablePD 83
  waveProp 82
  onStartVulnerable 84
end
)";

// The hero, logging the hurt labels forced on it.
class ProbeHero : public MainCharacter {
 public:
  void SetStateByLabel(int32_t label, int32_t table) override {
    if (table == kHurtLabelTable) hurts.push_back(label);
    MainCharacter::SetStateByLabel(label, table);
  }
  std::vector<int32_t> hurts;
};

class InvulnerableBossTest : public BossTest {
 protected:
  void SetUp() override {
    BossTest::SetUp();
    if (HasFatalFailure()) return;
    ReadMachines(kMachines);
    auto hero = std::make_unique<ProbeHero>();
    m_probe = hero.get();
    RunLevel(kRecords, std::move(hero));
    m_boss = static_cast<InvulnerableBoss*>(CharacterList.empty() ? nullptr : CharacterList[0]);
  }
  void HeroAt(float y) { m_hero->GetModelInstance().SetPosition(Vector3(0.0f, y, 0.0f)); }
  void Step(int32_t n = 1) {
    for (int32_t i = 0; i < n; ++i) m_boss->Update(40);
  }
  int32_t StepUntilWaveHits(int32_t limit = 60) {
    for (int32_t i = 0; i < limit && !m_boss->HasWaveHit(); ++i) Step();
    return m_boss->HasWaveHit() ? m_boss->GetWaveElapsed() : -1;
  }
  lua_Number ScriptNumber(const char* global) {
    lua_getglobal(m_scripts.GetState(), global);
    const lua_Number n = lua_tonumber(m_scripts.GetState(), -1);
    lua_pop(m_scripts.GetState(), 1);
    return n;
  }

  ProbeHero* m_probe = nullptr;
  InvulnerableBoss* m_boss = nullptr;
};

TEST_F(InvulnerableBossTest, BossTypeThreeBuildsItOnTheNpcWithItsKeys) {
  ASSERT_NE(m_boss, nullptr);
  ASSERT_EQ(CharacterList.size(), 1u);
  EXPECT_EQ(m_boss->GetKind(), Character::kKindNpc);
  EXPECT_EQ(m_boss->GetClassId(), Npc::kRecordType);
  EXPECT_EQ(m_boss->GetId(), 410);
  EXPECT_FLOAT_EQ(m_boss->GetAttackDistance(), 10.0f);
  const int32_t labels[3] = {41, 42, 43};
  const float damage[3] = {30, 20, 10};
  for (int32_t band = 0; band < 3; ++band) {
    EXPECT_EQ(m_boss->GetHurtLabel(band), labels[band]);
    EXPECT_FLOAT_EQ(m_boss->GetHurtDamage(band), damage[band]);
  }
  EXPECT_EQ(m_boss->GetMoveTarget(), GetLevelObjectById(83));
  EXPECT_EQ(m_boss->GetWaveImpactId(), 82);
  EXPECT_EQ(m_boss->GetVulnerableScriptId(), 84);
  EXPECT_EQ(m_boss->GetDefinition(), ObjectTable<CharacterDef>::Get()->Find(81));
  EXPECT_FLOAT_EQ(m_boss->m_health, 500.0f);
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kApproach);
  EXPECT_EQ(Label(m_boss), 1);
  EXPECT_EQ(m_boss->GetTimer(), 1000);
  EXPECT_FALSE(m_boss->IsWaveRunning());
}

TEST_F(InvulnerableBossTest, TheRingHurtsTheHeroOnceByTheBandItStandsIn) {
  ASSERT_NE(m_boss, nullptr);
  const struct {
    float distance;
    int32_t elapsedAtHit;  // the first 40 ms step at which s = 1 + 9 t / 900 reaches the distance
    int32_t label;
    float damage;
  } cases[] = {{2.0f, 120, 41, 30.0f}, {5.0f, 400, 42, 20.0f}, {8.0f, 720, 43, 10.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    m_boss->SetState(InvulnerableBoss::kApproach);
    m_probe->hurts.clear();
    m_hero->m_health = 100.0f;
    HeroAt(c.distance);
    Step();  // in reach: the attack
    ASSERT_EQ(m_boss->GetState(), InvulnerableBoss::kAttack);
    EXPECT_EQ(Label(m_boss), 77);
    Step();  // the attack window opens: the ring starts
    ASSERT_TRUE(m_boss->IsWaveRunning());
    EXPECT_EQ(m_boss->GetWaveDuration(), 900);
    ASSERT_NE(m_boss->GetWave().model, nullptr);
    EXPECT_EQ(StepUntilWaveHits(), c.elapsedAtHit);
    EXPECT_EQ(m_probe->hurts, std::vector<int32_t>{c.label});
    EXPECT_FLOAT_EQ(m_hero->m_health, 100.0f - c.damage);
    // The ring keeps growing to the attack distance, and never hurts twice.
    const SceneNode* ring = m_boss->GetWave().model->GetModel()->GetNode(0);
    Step();
    EXPECT_NEAR(ring->GetScale().x, 1.0f + 9.0f * (c.elapsedAtHit + 40) / 900.0f, 1e-4f);
    EXPECT_FLOAT_EQ(ring->GetScale().z, 1.0f);
    while (m_boss->IsWaveRunning()) Step();
    EXPECT_GE(m_boss->GetWaveElapsed(), 900);
    EXPECT_EQ(m_probe->hurts.size(), 1u);
    EXPECT_FLOAT_EQ(m_hero->m_health, 100.0f - c.damage);
    EXPECT_EQ(m_boss->GetWave().modelSlot, -1);
  }
}

TEST_F(InvulnerableBossTest, OutOfReachItAttacksFromAfarEverySecond) {
  ASSERT_NE(m_boss, nullptr);
  HeroAt(30.0f);
  Step(24);
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kApproach);
  Quaternion facing;
  m_boss->GetRotation(facing);
  EXPECT_NEAR(Projectile::FacingOf(facing).y, 1.0f, 1e-4f) << "turned to the hero";
  Step();  // 1000 ms
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kFarAttack);
  EXPECT_EQ(Label(m_boss), 78);
  // The far attack hands over to the approach when its animation ends.
  for (int32_t i = 0; i < 10 && m_boss->GetState() == InvulnerableBoss::kFarAttack; ++i) Step();
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kApproach);
  EXPECT_FALSE(m_boss->IsWaveRunning()) << "only the close attack starts a ring";
  // A hero who comes close during the far attack is attacked at once.
  Step(25);
  ASSERT_EQ(m_boss->GetState(), InvulnerableBoss::kFarAttack);
  HeroAt(3.0f);
  Step();
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kAttack);
}

TEST_F(InvulnerableBossTest, ABlockedAttackMakesItVulnerableAndTheMoveEndsThePhase) {
  ASSERT_NE(m_boss, nullptr);
  HeroAt(3.0f);
  Step(2);
  ASSERT_EQ(m_boss->GetState(), InvulnerableBoss::kAttack);
  m_boss->OnAttackBlocked();  // as the hit computation calls it when the hero blocks
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kVulnerable);
  EXPECT_EQ(Label(m_boss), 80);
  lua_getglobal(m_scripts.GetState(), "exposed");
  EXPECT_EQ(lua_touserdata(m_scripts.GetState(), -1), static_cast<LevelObject*>(m_boss));
  lua_pop(m_scripts.GetState(), 1);
  m_boss->OnAttackBlocked();
  EXPECT_EQ(ScriptNumber("calls"), 1) << "already vulnerable: the script does not run again";
  // Vulnerable, it stays so (a running ring still finishes) until its script moves it away.
  Step(30);
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kVulnerable);
  EXPECT_FALSE(m_boss->IsWaveRunning());
  // The level script ends the phase (record 410 is (410 << 4) | 1).
  RegisterScriptBindings(&m_scripts);
  ASSERT_TRUE(m_scripts.RunString("EndPhase()"));
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kMove);
  EXPECT_EQ(Label(m_boss), 79);
  HeroAt(30.0f);
  for (int32_t i = 0; i < 10 && m_boss->GetState() == InvulnerableBoss::kMove; ++i) Step();
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kApproach);
  Vector3 at;
  m_boss->GetCharacterPosition(at);
  EXPECT_NEAR(at.y, -20.0f, 1e-3f) << "at the perch";
}

TEST_F(InvulnerableBossTest, WeaponHitsNeverCountInAnyState) {
  ASSERT_NE(m_boss, nullptr);
  for (int32_t state : {0, 1, 2, 3, 4}) {
    m_boss->SetState(state);
    EXPECT_FALSE(m_boss->CanBeHit(-1)) << state;
    EXPECT_FALSE(m_boss->CanBeHit(5)) << state;
  }
}

TEST_F(InvulnerableBossTest, ACheckpointRestoreReturnsToTheApproachWithoutARing) {
  ASSERT_NE(m_boss, nullptr);
  MemoryStream saved;
  saved.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(m_boss->SaveState(saved));
  HeroAt(3.0f);
  Step(4);
  ASSERT_TRUE(m_boss->IsWaveRunning());
  const int32_t slot = m_boss->GetWave().modelSlot;
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, saved.Tell(), saved.Data());
  ASSERT_TRUE(m_boss->LoadState(in));
  EXPECT_EQ(m_boss->GetState(), InvulnerableBoss::kApproach);
  EXPECT_FALSE(m_boss->IsWaveRunning());
  EXPECT_EQ(m_boss->GetWave().model, nullptr);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(DinamicModelMgr::Get()->GetModel(slot), nullptr) << "its model slot stopped";
}

}  // namespace
}  // namespace bosses_test
