// Weapon sets built from a definition's records over a real state graph: carried-over keys,
// switching and the return to the set before a temporary change, the preferred range band, the
// weighted attack pick, swings and their hit bits, marker windows and the upgrades.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/MathHelpers.h"
#include "game/characters/AttackDef.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/WeaponSets.h"
#include "tests/weapons/WeaponsFixture.h"
#include "tools/bake/writers/StatesWriter.h"

namespace weapons_test {
namespace {

// Weapon 140: a sword with attacks for labels 0 and 2 (classes 0, 0, 1 and an unknown class 7
// that must stay out of the band); 142 has no thresholds; 143 stands alone in set 1.
const char* kLevel = R"(
struct 1221 Entry
  int AttackLabel
  int AttackClass
  int Weight
  float AttackRange
  float AttackRangeMin
  float AttackAngle
  bool OnlyIfAttackedBefore
end

struct 1220 Record
  int Set
  int Weapon
  int Dummy
  int HideDummy
  int StateMachine
end

class 162 WeaponDef
  nodes AttackPool Entry
  int Level1DmgOrbs
  int Level5DmgOrbs
end

class 73 MCDef
  nodes Weapons Record
end

object 140 WeaponDef "Sword"
  AttackPool [
    { id 1
      AttackLabel 0
      AttackClass 0
      Weight 3
      AttackRange 2.5
      AttackRangeMin 0.5
      AttackAngle 360
    }
    { id 2
      AttackLabel 2
      AttackClass 0
      Weight 1
      AttackRange 3
      AttackRangeMin 1
      AttackAngle 360
      OnlyIfAttackedBefore true
    }
    { id 3
      AttackLabel 9
      AttackClass 1
      Weight 1
      AttackRange 8
      AttackRangeMin 0
    }
    { id 4
      AttackLabel 9
      AttackClass 7
      Weight 100
      AttackRange 50
      AttackRangeMin 0
    }
  ]
  Level1DmgOrbs 10
  Level5DmgOrbs 100
end

object 142 WeaponDef "Knife"
end

object 143 WeaponDef "Axe"
end

object 87 MCDef "Hero"
  Weapons [
    { id 0
      Weapon 140
      Dummy 9
      HideDummy 4
    }
    { id 1
      Set 1
      Weapon 143
    }
    { id 2
      Set 0
      Weapon 142
    }
  ]
end
)";

const char* kStates = R"(
machine hero 1
state idle
  attr StateType 0
  attr StateLabel 0
  anim 1
state slash
  attr StateType 1
  attr StateLabel 3
  attr WeaponAttack 0
  anim 1
    track Attack
      event 100 200 5
    track WWNG_
      event 50 50 0
    track WDETACHED_
      event 100 500 0
state spin
  attr StateType 1
  attr StateLabel 4
  attr WeaponAttack 2
  anim 1
    track Attack
      event 100 300 6
state kick
  attr StateType 1
  attr StateLabel 5
  attr WeaponAttack 5
  anim 1
)";

class WeaponSetsTest : public WeaponsTest {
 protected:
  void SetUp() override {
    bake::StatesLibrary library;
    std::string error;
    ASSERT_TRUE(bake::CompileStates(kStates, &library, &error)) << error;
    const std::string image = bake::WriteStatesLibrary(library);
    std::vector<int32_t> ids;
    ASSERT_TRUE(StateMachineLibrary::Parse(std::vector<uint8_t>(image.begin(), image.end()), nullptr, &m_machines,
                                           &ids, &error))
        << error;
    m_graph = std::make_unique<CharacterStateGraph>(m_machines[0], nullptr);
    m_level = std::make_unique<Records>(kLevel);
    ASSERT_TRUE(m_level->ok);
    AddWeapons(*m_level, 0, 3);
    m_hero.GetOwnStateMachine().InitWithGraph(&m_hero, nullptr, m_graph.get());
    ASSERT_TRUE(m_level->Node(3).GetNodeList("Weapons", m_records));
    m_savedAvailable = g_weaponSetsAvailable;
    g_weaponSetsAvailable = 2;
  }
  void TearDown() override {
    g_weaponSetsAvailable = m_savedAvailable;
    m_hero.GetWeaponSets().AllocSets(0);
    m_hero.GetOwnStateMachine().Release();
    m_graph.reset();
    for (StateMachineRecord* r : m_machines) delete r;
    WeaponsTest::TearDown();
  }
  WeaponSets& Sets() { return m_hero.GetWeaponSets(); }
  const CharacterState* State(int i) { return m_graph->GetStateAt(i); }

  std::vector<StateMachineRecord*> m_machines;
  std::unique_ptr<CharacterStateGraph> m_graph;
  std::unique_ptr<Records> m_level;
  NodeList m_records;
  Standing m_hero{Vector3(0, 0, 0)};
  int32_t m_savedAvailable = 1;
};

TEST_F(WeaponSetsTest, RecordsWithoutAKeyTakeThePreviousRecordsValue) {
  Sets().Build(&m_hero, m_records, nullptr);
  ASSERT_EQ(Sets().GetSetCount(), 2);
  Sets().SwitchSet(0, true);
  ASSERT_EQ(Sets().GetCurrentWeaponCount(), 2);
  EXPECT_EQ(Sets().GetWeapon(0)->GetWeaponId(), 140);
  EXPECT_EQ(Sets().GetWeapon(1)->GetWeaponId(), 142);
  EXPECT_EQ(Sets().GetWeapon(1)->GetDummy(), 9);  // carried from the first record
  EXPECT_EQ(Sets().GetWeapon(1)->GetHideDummy(), 4);
  Sets().SwitchSet(1, true);
  ASSERT_EQ(Sets().GetCurrentWeaponCount(), 1);
  EXPECT_EQ(Sets().GetWeapon(0)->GetWeaponId(), 143);
  EXPECT_EQ(Sets().GetWeapon(0)->GetDummy(), 9);
  EXPECT_TRUE(Sets().GetWeapon(0)->IsModelAttached());
  EXPECT_EQ(Sets().GetSetMachine(0), nullptr);  // no machine of their own: the hero's
  // The set's weapons are bound to the hero's states: slash's Attack track is track 0.
  EXPECT_EQ(Sets().GetWeapon(0)->GetDamageTrack(1), 0);
  EXPECT_EQ(Sets().GetWeapon(0)->GetDamageTrack(0), -1);
}

TEST_F(WeaponSetsTest, StateChangesReturnToTheSetBeforeTheFirstChange) {
  Sets().Build(&m_hero, m_records, nullptr);
  Sets().SwitchSet(0, true);
  EXPECT_EQ(m_hero.changes, 1);
  EXPECT_FALSE(Sets().ApplyWeaponToChange(142, true));  // already in hand
  EXPECT_TRUE(Sets().ApplyWeaponToChange(143, true));
  EXPECT_EQ(Sets().GetCurrentSet(), 1);
  EXPECT_EQ(Sets().GetPreviousSet(), 0);
  Sets().SwitchSet(1, true);  // the current one again: taken off and hung on anew
  EXPECT_EQ(m_hero.changes, 3);
  EXPECT_TRUE(Sets().ApplyWeaponToChange(-1, true));
  EXPECT_EQ(Sets().GetCurrentSet(), 0);
  EXPECT_EQ(Sets().GetPreviousSet(), -1);
  EXPECT_FALSE(Sets().ApplyWeaponToChange(-1, true));
  g_weaponSetsAvailable = 1;  // set 1 is not available yet
  EXPECT_FALSE(Sets().ApplyWeaponToChange(143, true));
  EXPECT_TRUE(Sets().HasWeapon(143));
  EXPECT_FALSE(Sets().HasCurrentWeapon(143));
  EXPECT_FALSE(Sets().HasCurrentWeapon(-1));
}

TEST_F(WeaponSetsTest, PreferredBandComesFromTheHeaviestClassesAndSkipsUnknownClasses) {
  Sets().Build(&m_hero, m_records, nullptr);
  Sets().SwitchSet(0, true);
  // Class 0 weighs 4 (class 7's 100 has no slot): its smallest minimum and largest maximum.
  EXPECT_FLOAT_EQ(Sets().GetPreferredRangeMin(), 0.5f);
  EXPECT_FLOAT_EQ(Sets().GetPreferredRangeMax(), 3.0f);
  Sets().SwitchSet(1, true);  // no attacks at all
  EXPECT_EQ(Sets().GetPreferredRangeMin(), -1.0f);
  EXPECT_EQ(Sets().GetPreferredRangeMax(), 0.0f);
}

TEST_F(WeaponSetsTest, PicksOverTheAvailableAttacksByWeight) {
  Sets().Build(&m_hero, m_records, nullptr);
  Sets().SwitchSet(0, true);
  // slash (label 0) and spin (label 2) have attacks; idle (-1) and kick (5) have none.
  ASSERT_EQ(Sets().GetAttackList().size(), 2u);
  EXPECT_EQ(Sets().GetAttackList()[0].state, 1);
  EXPECT_EQ(Sets().GetAttackList()[1].state, 2);
  Standing near(Vector3(0, -2, 0)), far(Vector3(0, -2.9f, 0));
  // spin waits for an attack first.
  EXPECT_EQ(Sets().ComputeAvailableAttacks(near), 3);
  struct Draw {
    int32_t r;
    int32_t state;
  } draws[] = {{0, 1}, {2, 1}, {3, -1}};
  for (const Draw& d : draws) {
    const WeaponSets::AttackEntry* e = Sets().PickAttack(d.r);
    EXPECT_EQ(e ? e->state : -1, d.state) << d.r;
  }
  EXPECT_TRUE(Sets().UpdateAttacks(State(1), &near, Vector3(), 50, 150));
  EXPECT_TRUE(Sets().HasAttacked());
  EXPECT_EQ(Sets().ComputeAvailableAttacks(near), 4);
  struct Draw2 {
    int32_t r;
    int32_t state;
  } after[] = {{0, 1}, {2, 1}, {3, 2}, {4, -1}};
  for (const Draw2& d : after) {
    const WeaponSets::AttackEntry* e = Sets().PickAttack(d.r);
    EXPECT_EQ(e ? e->state : -1, d.state) << d.r;
  }
  EXPECT_EQ(Sets().ComputeAvailableAttacks(far), 1);  // beyond slash's 2.5, within spin's 3
  EXPECT_EQ(Sets().PickAttack(0)->state, 2);
}

bool BitSet(int32_t bit) {
  const SlotBitset& pool = WeaponSets::GetHitBitPool();
  return bit >= 0 && (pool.words[bit >> 5] >> (bit & 31) & 1u) != 0;
}

TEST_F(WeaponSetsTest, EachSwingHoldsABitOfItsOwnInThePool) {
  Sets().Build(&m_hero, m_records, nullptr);
  Sets().SwitchSet(0, true);
  Standing target(Vector3(0, -1, 0));
  EXPECT_FALSE(Sets().UpdateAttacks(State(1), &target, Vector3(), 0, 50));  // before the event
  EXPECT_EQ(Sets().GetHitBit(), -1);
  EXPECT_TRUE(Sets().UpdateAttacks(State(1), &target, Vector3(), 50, 150));
  const int32_t first = Sets().GetHitBit();
  EXPECT_EQ(Sets().GetSwingId(), 5);
  EXPECT_TRUE(BitSet(first));
  Sets().UpdateAttacks(State(1), &target, Vector3(), 150, 250);  // the same swing
  EXPECT_EQ(Sets().GetHitBit(), first);

  // Another character's swing meanwhile takes another bit.
  Standing other(Vector3(5, 5, 0));
  other.GetOwnStateMachine().InitWithGraph(&other, nullptr, m_graph.get());
  other.GetWeaponSets().Build(&other, m_records, nullptr);
  other.GetWeaponSets().SwitchSet(0, true);
  other.GetWeaponSets().UpdateAttacks(State(1), &target, Vector3(), 50, 150);
  EXPECT_NE(other.GetWeaponSets().GetHitBit(), first);
  EXPECT_GE(other.GetWeaponSets().GetHitBit(), 0);

  // A new swing gives the old bit back.
  EXPECT_TRUE(Sets().UpdateAttacks(State(2), &target, Vector3(), 90, 110));
  EXPECT_EQ(Sets().GetSwingId(), 6);
  EXPECT_NE(Sets().GetHitBit(), first);
  EXPECT_FALSE(BitSet(first) && other.GetWeaponSets().GetHitBit() != first);
  EXPECT_TRUE(BitSet(Sets().GetHitBit()));
  other.GetWeaponSets().AllocSets(0);
  other.GetOwnStateMachine().Release();
}

TEST_F(WeaponSetsTest, MarkerWindowsIncludingOnesThatWrap) {
  Sets().Build(&m_hero, m_records, nullptr);
  Sets().SwitchSet(0, true);
  WeaponInstance* sword = Sets().GetWeapon(0);
  struct Case {
    int32_t p, c;
    bool warning;
  } windows[] = {{0, 40, false}, {40, 60, true}, {100, 140, false}, {900, 60, true}, {900, 20, false}};
  for (const Case& w : windows) {
    Sets().UpdatePropEvents(State(1), w.p, w.c);
    EXPECT_EQ(sword->IsWarning(), w.warning) << w.p << ".." << w.c;
  }
  // A state without a window track leaves the warning as it was.
  Sets().UpdatePropEvents(State(1), 40, 60);
  Sets().UpdatePropEvents(State(0), 0, 40);
  EXPECT_TRUE(sword->IsWarning());

  // Detach events fire in the step their start is crossed, not later and not across a wrap.
  Sets().UpdateDetachEvents(State(1), 50, 90);
  EXPECT_EQ(sword->GetDetachTimer(), 0);
  Sets().UpdateDetachEvents(State(1), 90, 130);
  EXPECT_EQ(sword->GetDetachTimer(), 500);
  EXPECT_FALSE(sword->IsModelAttached());
  sword->Update(480);
  EXPECT_FALSE(sword->IsModelAttached());
  sword->Update(40);
  EXPECT_TRUE(sword->IsModelAttached());
  Sets().UpdateDetachEvents(State(1), 900, 120);
  EXPECT_LE(sword->GetDetachTimer(), 0);
}

// The current weapons are held beside the set table; whatever changes the sets or the current
// one, they must stay what the table says (sets of up to six weapons, past the ones held).
TEST_F(WeaponSetsTest, CurrentWeaponsFollowEveryChangeOfTheSets) {
  const int32_t ids[] = {140, 142, 143};
  std::mt19937 random(71);
  std::vector<std::vector<int32_t>> sets;  // what the table holds
  int32_t current = -1, held = -1;
  Sets().AllocSets(0);
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(random() % 10);
    const int32_t n = static_cast<int32_t>(random() % 4);
    const int32_t pick = static_cast<int32_t>(random() % 5) - 1;
    if (op == 0) {
      Sets().AllocSets(n);
      sets.assign(static_cast<size_t>(n), {});
      current = held = -1;
    } else if (op == 1) {
      Sets().AllocUpgrades(n);
      if (current >= n || held >= n) current = held = -1;
      sets.resize(static_cast<size_t>(n));
    } else if (op <= 5) {
      if (pick >= 0 && pick < static_cast<int32_t>(sets.size()) && sets[static_cast<size_t>(pick)].size() < 6) {
        const int32_t id = ids[random() % 3];
        Sets().AddWeapon(pick, id, 9, 4);
        sets[static_cast<size_t>(pick)].push_back(id);
      }
    } else if (op <= 8) {
      Sets().SwitchSet(pick, false);
      const int32_t index = pick == -1 ? current : pick;
      if (index >= 0 && index < static_cast<int32_t>(sets.size())) current = held = index;
    } else {
      Sets().DetachAll(false);
      held = -1;
    }
    const std::vector<int32_t> none;
    const std::vector<int32_t>& expected = held >= 0 ? sets[static_cast<size_t>(held)] : none;
    ASSERT_EQ(Sets().GetCurrentWeaponCount(), static_cast<int32_t>(expected.size())) << "step " << step;
    for (int32_t i = 0; i < static_cast<int32_t>(expected.size()); ++i) {
      ASSERT_NE(Sets().GetWeapon(i), nullptr) << "step " << step << " weapon " << i;
      ASSERT_EQ(Sets().GetWeapon(i)->GetWeaponId(), expected[static_cast<size_t>(i)]) << "step " << step;
    }
    ASSERT_EQ(Sets().GetWeapon(-1), nullptr);
    ASSERT_EQ(Sets().GetWeapon(static_cast<int32_t>(expected.size())), nullptr);
  }
}

TEST_F(WeaponSetsTest, OrbsStopAtTheTopThresholdAndTheUpgradesRoundTrip) {
  Sets().Build(&m_hero, m_records, nullptr);
  Sets().SwitchSet(0, true);
  EXPECT_EQ(Sets().AddDamageOrbs(0, 90), 0);
  EXPECT_EQ(Sets().GetDamageOrbsToNextLevel(), 10);
  EXPECT_EQ(Sets().AddDamageOrbs(-1, 30), 20);
  EXPECT_EQ(Sets().GetDamageOrbs(0), 100);
  EXPECT_EQ(Sets().AddDamageOrbs(0, 250), 250);  // full: everything comes back
  // Set 1's weapon has no thresholds: nothing fits, nothing is lost, nothing divides by zero.
  EXPECT_EQ(Sets().AddMagicOrbs(1, 7), 7);
  EXPECT_EQ(Sets().GetMagicOrbs(1), 0);
  Sets().SetOrbs(1, 3, 4);

  MemoryStream out;
  out.Open(MemoryStream::kModeWrite, 0, nullptr);
  ASSERT_TRUE(Sets().SaveUpgrades(out));
  ASSERT_EQ(out.Tell(), Sets().GetSavedSize());
  Standing loaded(Vector3(0, 0, 0));
  loaded.GetWeaponSets().AllocSets(2);
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, out.Tell(), out.Data());
  ASSERT_TRUE(loaded.GetWeaponSets().LoadUpgrades(in));
  EXPECT_EQ(loaded.GetWeaponSets().GetDamageOrbs(0), 100);
  EXPECT_EQ(loaded.GetWeaponSets().GetDamageOrbs(1), 3);
  EXPECT_EQ(loaded.GetWeaponSets().GetMagicOrbs(1), 4);
  EXPECT_EQ(loaded.GetWeaponSets().GetUpgradeSlot(0, 0), nullptr);
}

}  // namespace
}  // namespace weapons_test
