// The special attacks on fighters of the hit tests: the factory by type, the mana computation of
// each consumption type, the mega meteor's growth, the meteor rain's timing and the implosion's
// pull and explosion.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/characters/ProjectilePool.h"
#include "game/characters/SpecialAttack.h"
#include "game/characters/SpecialAttackKinds.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/LevelDataFile.h"
#include "hits/HitsFixture.h"
#include "tools/bake/writers/LevelWriter.h"

namespace specials_test {
namespace {

using hits_test::Fighter;

// The schema text that Build puts in front of the records before compiling them. It declares both
// a Level1 and a Level3 block, but Record writes only Level1, so a test that reads level 2 sees a
// block the record left out. A field used in a test's extra lines has to be declared here too.
const char* const kClasses = R"(
struct 1320 ManaConsumption
  int manaRestoreDelay
  int minManaConsumption
  int maxManaConsumption
  int ConsumptionType
  int ConsumptionTime
  int minDamage
  int maxDamage
end
class 197 SpecialAttack
  int specialAttackType
  float minRange
  float maxRange
  block Level1 ManaConsumption
  block Level3 ManaConsumption
  int implodeHitState
  int explodeHitState
  int implosionSpeedTime
  float maxMegaMeteorScaleLevel1
  float maxMegaMeteorScaleLevel3
  int meteorCreationTime1
end
)";

// One record of the given type with a first level block; extra lines follow the block.
std::string Record(int id, int type, const std::string& level1, const std::string& extra = "") {
  // Both level1 and extra go in as raw text, and the closing brace and "end" follow them directly,
  // so each must be empty or finish with a newline. Each record gets the range 2 to 6, which the
  // implosion test's placements depend on.
  return "object " + std::to_string(id) + " SpecialAttack \"A" + std::to_string(id) + "\"\n  specialAttackType " +
         std::to_string(type) + "\n  minRange 2\n  maxRange 6\n  Level1 { id 0\n" + level1 + "  }\n" + extra + "end\n";
}

// Writes the fields in the order of the ManaConsumption struct, each on a line ended by a newline
// as Record needs. The damages default to 0 for tests that look only at mana or timing.
std::string Level(int delay, int minimum, int maximum, int type, int time, int minDamage = 0, int maxDamage = 0) {
  return "    manaRestoreDelay " + std::to_string(delay) + "\n    minManaConsumption " + std::to_string(minimum) +
         "\n    maxManaConsumption " + std::to_string(maximum) + "\n    ConsumptionType " + std::to_string(type) +
         "\n    ConsumptionTime " + std::to_string(time) + "\n    minDamage " + std::to_string(minDamage) +
         "\n    maxDamage " + std::to_string(maxDamage) + "\n";
}

class SpecialAttackTest : public hits_test::HitsTest {
 protected:
  // The attack table is a singleton and keeps the first attack of a type, so one left behind would
  // be found in place of the next test's. It goes first, ahead of the file its attacks were built
  // from and the base fixture's own teardown.
  void TearDown() override {
    ObjectTable<SpecialAttack>::DestroyInstance();
    ProjectilePool::Destroy();
    DinamicModelMgr::Destroy();
    m_file.Clear();
    HitsTest::TearDown();
  }
  // The attacks of the records, in record order, built by the factory's creator into the table.
  std::vector<SpecialAttack*> Build(const std::string& records) {
    // The checks here are EXPECT and not ASSERT because a gtest ASSERT returns without a value,
    // which a function returning a vector cannot do. A failed build is therefore reported and the
    // code runs on.
    std::string bytes, error;
    EXPECT_TRUE(bake::BuildLevelFromSource(std::string(kClasses) + records, bytes, error)) << error;
    EXPECT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::vector<SpecialAttack*> out;
    for (int i = 0; i < m_file.GetObjectCount(); ++i) {
      SpecialAttack* attack = SpecialAttack::Create(*m_file.GetObjectNode(i));
      EXPECT_NE(attack, nullptr);
      // The key is the attack's type, so a second record of the same type is not the one Find
      // returns, yet it still appears in the returned vector at its record's position.
      ObjectTable<SpecialAttack>::GetOrCreate()->Add(attack, attack->GetType());
      out.push_back(attack);
    }
    return out;
  }
  // Builds a single attack under the fixed record id 1 and gives it its owner. A test that calls
  // this repeatedly destroys the table and clears m_file between calls, as the row loops below do.
  SpecialAttack* One(int type, const std::string& level1, Fighter* owner, const std::string& extra = "") {
    SpecialAttack* attack = Build(Record(1, type, level1, extra)).front();
    attack->SetOwner(owner);
    return attack;
  }
  LevelDataFile m_file;
};

// Types 0, 3, 7, 8 and 10 each have a class of their own; type 5 has none and gets
// DefaultSpecialAttack. Type 5 is listed twice to show which of the two the table keeps.
TEST_F(SpecialAttackTest, TheFactoryBuildsTheClassOfEachTypeAndTheTableKeepsTheFirstOfAType) {
  const std::string level = Level(0, 0, 0, 1, 1000);
  std::vector<SpecialAttack*> attacks =
      Build(Record(1, 0, level) + Record(2, 3, level) + Record(3, 7, level) + Record(4, 8, level) +
            Record(5, 10, level) + Record(6, 5, level) + Record(7, 5, level));
  ASSERT_EQ(attacks.size(), 7u);
  EXPECT_NE(dynamic_cast<ImplodeExplodeAttack*>(attacks[0]), nullptr);
  EXPECT_NE(dynamic_cast<FlapManeuverAttack*>(attacks[1]), nullptr);
  EXPECT_NE(dynamic_cast<MegaMeteorAttack*>(attacks[2]), nullptr);
  EXPECT_NE(dynamic_cast<MeteorRainAttack*>(attacks[3]), nullptr);
  EXPECT_NE(dynamic_cast<ElectricAttack*>(attacks[4]), nullptr);
  EXPECT_NE(dynamic_cast<DefaultSpecialAttack*>(attacks[5]), nullptr);
  // Keyed by type, not by record id; the first record of a type is the one found.
  EXPECT_EQ(SpecialAttack::Find(5), attacks[5]);
  // Record 5 is the one of type 10, while Find(5) above gives record 6, whose type is 5.
  EXPECT_EQ(SpecialAttack::Find(10), attacks[4]);
  // A record with id 1 exists but no attack has type 1, so the lookup gives null.
  EXPECT_EQ(SpecialAttack::Find(1), nullptr);
  EXPECT_FLOAT_EQ(attacks[0]->GetMinRange(), 2.0f);
  EXPECT_FLOAT_EQ(attacks[0]->GetMaxRange(), 6.0f);
}

// What a default attack costs, held for a time in 40 ms steps, and whether event 15 came.
TEST_F(SpecialAttackTest, EachConsumptionTypeCostsWhatItShould) {
  struct Row {
    const char* name;
    int minimum, maximum, type, time, heldMs;
    float mana;
    float expectCost;
  };
  // Type 1 takes the minimum once. Type 2 takes the minimum plus the span to the maximum in
  // proportion to the time held: 100 + 400 * 1000 / 2000 = 300. That is not capped at the maximum,
  // as 3000 ms gives 100 + 400 * 1.5 = 700. Type 0 drains the minimum per ConsumptionTime: 200 *
  // 400 / 1000 = 80. A time of 0 takes the full amount at once instead of dividing by it.
  const Row rows[] = {
      {"fixed cost however long", 300, 0, 1, 1000, 4000, 1000.0f, 300.0f},
      {"charged for half the time", 100, 500, 2, 2000, 1000, 1000.0f, 300.0f},
      {"charged past the time", 100, 500, 2, 2000, 3000, 1000.0f, 700.0f},
      {"continuous drain", 200, 0, 0, 1000, 400, 1000.0f, 80.0f},
      {"continuous at time 0: all at once", 200, 0, 0, 0, 400, 1000.0f, 200.0f},
      {"charged at time 0: the maximum at once", 100, 500, 2, 0, 400, 1000.0f, 500.0f},
      {"fixed at time 0", 300, 0, 1, 0, 400, 1000.0f, 300.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fighter* hero = Hero();
    hero->m_mana = row.mana;
    SpecialAttack* attack = One(5, Level(0, row.minimum, row.maximum, row.type, row.time), hero);
    EXPECT_EQ(attack->Start(), 1);
    EXPECT_TRUE(attack->IsActive());
    // Each heldMs is a multiple of 40, so the steps add up to exactly the time held.
    for (int t = 0; t < row.heldMs; t += 40) attack->Update(40);
    attack->Stop();
    EXPECT_FALSE(attack->IsActive());
    // Measured after Stop, so the cost counts wherever it was charged: at the start, in the
    // updates or at the stop.
    EXPECT_NEAR(row.mana - hero->m_mana, row.expectCost, 0.01f);
    // Without this the next row's attack would share the table with this one, and both have type
    // 5.
    ObjectTable<SpecialAttack>::DestroyInstance();
    m_file.Clear();
  }
}

TEST_F(SpecialAttackTest, RunningOutOfManaSendsEvent15AndManaStopsAtZero) {
  // The attack's event 15 is made visible as a change of state: label 20 while there is mana,
  // label 21 once the event has arrived.
  const char* const kMachine = R"(
machine spender 9
state special
  attr StateType 0
  attr StateLabel 20
  attr IsSpecialAttack 1
  attr SpecialAttack 5
  on 15 -> empty
  anim 1
state empty
  attr StateType 0
  attr StateLabel 21
  anim 1
)";
  ASSERT_TRUE(WriteBundleFile("states_game", states_test::Compile(kMachine)));
  StateMachineLibrary library;
  ASSERT_TRUE(library.Read("states_game", 0));
  library.MarkUsed(9);
  ASSERT_TRUE(library.Reload("states_game"));
  Fighter* hero = Hero();
  hero->GetStateMachine()->Init(hero, &library, 9);
  // The special state is entered while the table is still empty, so the attack built below is
  // started by hand.
  hero->GetStateMachine()->ChangeState(0, true, true);
  hero->m_mana = 20.0f;
  // The drain is 200 per 1000 ms, or 8 for each 40 ms update. The hero's 20 covers two updates and
  // leaves 4, less than the third one asks for, so mana stops at 0 instead of going to -4.
  SpecialAttack* attack = One(5, Level(0, 200, 0, 0, 1000), hero);
  attack->Start();
  attack->Update(40);  // 8 of 20
  attack->Update(40);  // 16
  EXPECT_EQ(hero->Label(), 20);
  attack->Update(40);  // 24: empty
  EXPECT_FLOAT_EQ(hero->m_mana, 0.0f);
  EXPECT_EQ(hero->Label(), 21);
  // The state machine was given the address of a library local to this test, so it is released
  // while that library still exists.
  hero->GetStateMachine()->Release();
}

TEST_F(SpecialAttackTest, TheMegaMeteorGrowsWithTheTimeHeldUpToItsLevelsMaximum) {
  struct Row {
    const char* name;
    const char* maxScale;  // "maxMegaMeteorScaleLevel1", or null for absent
    int time;
    int heldMs;
    float expectScale, expectDamage;
  };
  // The scale starts at 1 and gains the maximum in proportion to the time held: 1 + 3 * 1000 /
  // 2000 = 2.5, then stays at 3 once it gets there. Damage runs from minimum to maximum over the
  // same time, 10 + 40 * 0.5 = 30, and is capped at 50. It grows even where a missing or negative
  // maximum keeps the scale at 1.
  const Row rows[] = {
      {"half way", "3", 2000, 1000, 2.5f, 30.0f},
      {"capped", "3", 2000, 3000, 3.0f, 50.0f},
      {"absent maximum: no growth", nullptr, 2000, 1000, 1.0f, 30.0f},
      {"negative maximum: no growth", "-2", 2000, 1000, 1.0f, 30.0f},
      {"time 0: at once", "3", 0, 40, 3.0f, 50.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Fighter* hero = Hero();
    hero->m_mana = 1000.0f;
    // A null maxScale leaves the field out of the record altogether, which is a different case
    // from writing a value.
    const std::string extra = row.maxScale ? std::string("  maxMegaMeteorScaleLevel1 ") + row.maxScale + "\n" : "";
    auto* meteor = dynamic_cast<MegaMeteorAttack*>(One(7, Level(0, 10, 10, 1, row.time, 10, 50), hero, extra));
    ASSERT_NE(meteor, nullptr);
    meteor->Start();
    // Starting resets to scale 1 and the minimum damage even in the row with time 0; the full
    // values come with the first update.
    EXPECT_FLOAT_EQ(meteor->m_scale, 1.0f);
    EXPECT_FLOAT_EQ(meteor->m_damage, 10.0f);
    for (int t = 0; t < row.heldMs; t += 40) meteor->Update(40);
    EXPECT_NEAR(meteor->m_scale, row.expectScale, 1e-4f);
    EXPECT_NEAR(meteor->m_damage, row.expectDamage, 1e-3f);
    meteor->Stop();
    ObjectTable<SpecialAttack>::DestroyInstance();
    m_file.Clear();
  }
}

// The level block follows the magic level: blocks "Level1" and "Level3" at levels 0 and 2.
TEST_F(SpecialAttackTest, TheMagicLevelPicksTheBlockAndAMissingOneCostsNothing) {
  Fighter* hero = Hero();
  hero->m_mana = 100.0f;
  SpecialAttack* attack = One(5, Level(700, 30, 0, 1, 1000), hero);
  EXPECT_EQ(attack->GetMagicLevel(), 0);  // no weapon sets: no magic orbs
  attack->Start();
  attack->Stop();
  // The fixed cost of 30 is taken although no update ran between the start and the stop.
  EXPECT_FLOAT_EQ(hero->m_mana, 70.0f);
  EXPECT_EQ(attack->GetCurrentLevel().m_manaRestoreDelay, 700);
  // The record has no Level3 block, so level 2 reads as zeros and costs nothing.
  EXPECT_EQ(attack->GetLevel(2).m_minManaConsumption, 0);
  // The same address shows that a level above 4 is clamped to the last block.
  EXPECT_EQ(&attack->GetLevel(9), &attack->GetLevel(4));
}

TEST_F(SpecialAttackTest, MeteorRainDropsWhenItsTimerPassesTheCreationTime) {
  Fighter* hero = Hero();
  hero->m_mana = 100.0f;
  auto* rain = dynamic_cast<MeteorRainAttack*>(One(8, Level(0, 0, 0, 1, 1000), hero, "  meteorCreationTime1 400\n"));
  ASSERT_NE(rain, nullptr);
  rain->Start();
  int drops = 0, firstDropAt = -1;
  for (int t = 40; t <= 1320; t += 40) {
    rain->Update(40);
    // Each update adds 40 to the timer, so a 0 right after an update can only mean that it was
    // reset by a drop.
    if (rain->m_timer == 0) {
      ++drops;
      if (firstDropAt < 0) firstDropAt = t;
    }
  }
  // At 400 the timer only equals the creation time, so the drop comes one step later. The reset is
  // to 0 and the extra 40 is not carried over, which makes the period 440 ms and not 400.
  EXPECT_EQ(firstDropAt, 440);  // the timer must exceed 400
  EXPECT_EQ(drops, 3);          // 440, 880, 1320
}

TEST_F(SpecialAttackTest, TheImplosionPullsThoseInRangeAndBlowsUpThoseStillImploding) {
  Fighter* hero = Hero();
  hero->m_mana = 100.0f;
  const std::string extra = "  implodeHitState 4\n  explodeHitState 2\n  implosionSpeedTime 1000\n";
  auto* implode = dynamic_cast<ImplodeExplodeAttack*>(One(0, Level(0, 10, 10, 1, 1000, 5, 5), hero, extra));
  ASSERT_NE(implode, nullptr);
  Fighter* near = Npc();     // inside 2..6
  Fighter* far = Npc();      // beyond maxRange
  Fighter* rooted = Npc();   // a stand-and-attack NPC
  Fighter* escaped = Npc();  // pulled, then out of the implode state before the end
  // The distances from the hero are 4, 7, 3 and 5 against the range 2 to 6, so only far is outside
  // it.
  hero->Place(Vector3(0, 0, 0));
  near->Place(Vector3(4, 0, 0));
  far->Place(Vector3(0, 7, 0));
  rooted->Place(Vector3(0, -3, 0));
  escaped->Place(Vector3(-5, 0, 0));
  // The AI type decides who is moved: a type 0 NPC in range still goes into the implode state but
  // gets a zero pull.
  for (Fighter* f : {near, far, escaped}) f->NpcDefinition()->m_aiType = 1;  // combat brains
  rooted->NpcDefinition()->m_aiType = 0;

  Vector3 pull;
  // GetPull is static and looks up the implode attack itself, so it can be asked at any time and
  // must cope with none running.
  ImplodeExplodeAttack::GetPull(pull, near);
  EXPECT_EQ(pull.LengthSquared(), 0.0f);  // nothing before it starts
  ASSERT_EQ(implode->Start(), 1);
  implode->Update(40);
  EXPECT_FLOAT_EQ(implode->m_pullStep, 4.0f / 1e6f * 40.0f);
  ImplodeExplodeAttack::GetPull(pull, near);
  EXPECT_LT(pull.x, 0.0f);  // towards the hero
  EXPECT_EQ(near->Label(), 4);
  ImplodeExplodeAttack::GetPull(pull, far);
  EXPECT_EQ(pull.LengthSquared(), 0.0f);
  EXPECT_EQ(far->Label(), 0);
  ImplodeExplodeAttack::GetPull(pull, rooted);
  EXPECT_EQ(pull.LengthSquared(), 0.0f);
  EXPECT_EQ(rooted->Label(), 4);
  // This result is not checked and the next call overwrites it. The call is here so that escaped
  // is caught by the implosion like near before it is moved out of the state below.
  ImplodeExplodeAttack::GetPull(pull, escaped);
  ImplodeExplodeAttack::GetPull(pull, hero);
  EXPECT_EQ(pull.LengthSquared(), 0.0f);  // never the owner
  // The explosion hits those still in the implode state when it comes, so leaving the state now
  // spares this one although it is in range.
  escaped->SetStateByLabel(0, Character::kStateLabelTable);

  implode->Stop();
  EXPECT_FALSE(ImplodeExplodeAttack::IsImplosionRunning());
  EXPECT_TRUE(implode->IsActive());  // exploding until the next update
  // Stop only ends the pull; this update deals the damage and ends the attack.
  implode->Update(40);
  EXPECT_FALSE(implode->IsActive());
  // Minimum and maximum damage are both 5, so the result does not depend on how long the attack
  // was held: 100 - 5 = 95.
  EXPECT_FLOAT_EQ(near->m_health, 95.0f);
  EXPECT_FLOAT_EQ(rooted->m_health, 95.0f);
  EXPECT_FLOAT_EQ(far->m_health, 100.0f);
  EXPECT_FLOAT_EQ(escaped->m_health, 100.0f);
  EXPECT_EQ(near->GetStateType(), 8);  // the explode hurt state
}

// The pull goes to the implode attack by its type even when another attack comes first.
TEST_F(SpecialAttackTest, ThePullFindsTheImplodeAttackWhereverTheLevelListsIt) {
  Fighter* hero = Hero();
  hero->m_mana = 100.0f;
  const std::string extra = "  implodeHitState 4\n  explodeHitState 2\n  implosionSpeedTime 1000\n";
  // The type 5 record comes first on purpose: taking the first active attack in the table would
  // pick the wrong one and give no pull.
  std::vector<SpecialAttack*> attacks =
      Build(Record(1, 5, Level(0, 0, 0, 1, 1000)) + Record(2, 0, Level(0, 0, 0, 1, 1000), extra));
  for (SpecialAttack* a : attacks) a->SetOwner(hero);
  Fighter* npc = Npc();
  npc->NpcDefinition()->m_aiType = 1;  // a combat brain: pulled
  npc->Place(Vector3(4, 0, 0));
  attacks[0]->Start();  // the default attack, first in the table, is active too
  attacks[1]->Start();
  attacks[1]->Update(40);
  Vector3 pull;
  ImplodeExplodeAttack::GetPull(pull, npc);
  EXPECT_LT(pull.x, 0.0f);
  attacks[1]->Stop();
  attacks[0]->Stop();
}

// A character within the two body radii of the hero explodes at once.
TEST_F(SpecialAttackTest, ACharacterTouchingTheHeroExplodesAtOnce) {
  Fighter* hero = Hero();
  hero->m_mana = 100.0f;
  const std::string extra = "  implodeHitState 4\n  explodeHitState 2\n  implosionSpeedTime 1000\n";
  auto* implode = dynamic_cast<ImplodeExplodeAttack*>(One(0, Level(0, 0, 0, 1, 1000, 7, 7), hero, extra));
  Fighter* npc = Npc();
  // Both stand at the same point, closer than minRange, so the touch has to count without regard
  // to that range.
  hero->Place(Vector3(0, 0, 0));
  npc->Place(Vector3(0, 0, 0));
  implode->Start();
  Vector3 pull;
  // No update has run, so the damage comes from the GetPull call itself: 100 - 7 = 93. Asking for
  // the pull is not a plain query.
  ImplodeExplodeAttack::GetPull(pull, npc);
  EXPECT_FLOAT_EQ(npc->m_health, 93.0f);
  EXPECT_EQ(npc->killKind, -9);  // not killed
  // A second touch while in the explode state does nothing.
  ImplodeExplodeAttack::GetPull(pull, npc);
  EXPECT_FLOAT_EQ(npc->m_health, 93.0f);
  implode->Stop();
}

}  // namespace
}  // namespace specials_test
