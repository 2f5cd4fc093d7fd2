// NPC brains and behaviours: event routing by the brains' tables, pausing and the AI switch, the
// attack chooser's weights, lock and cooldown scaled by difficulty, turning towards a target
// behind, and the block stance's timing.
#include <gtest/gtest.h>

#include "core/Random.h"
#include "game/characters/AIBehaviours.h"
#include "tests/npcs/NpcFixture.h"

namespace npcs_test {
namespace {

// A hero 3 units north (+y) of an NPC at the origin; the NPC faces -y (away) unless turned.
class BrainTest : public NpcTest {
 protected:
  void SetUp() override {
    NpcTest::SetUp();
    LoadMachines(kMachines);
    LoadDefinitions(kWeapon + NpcRecord(10, 1, kArmed) + NpcRecord(11, 0, kArmed) + NpcRecord(12, 2) +
                    NpcRecord(13, 1, "  enableBlock true\n  blockRange 10\n  blockTime 500\n  blockKeepTime 300\n"));
    MakeHero(Vector3(0, 3, 0));
    m_blob = BlobSystem::Get();
  }
  void Join(ProbeNpc* npc) {
    m_list = {npc};
    m_blob->Init(g_hero, m_list);
    m_blob->Update(40);
  }
  static Quaternion FacingNorth() { return Quaternion(0, 0, 1, 0); }  // half a turn about z

  // Three attack states, one per attack of the weapon the armed NPCs hold in set 0.
  static constexpr const char* kMachines = R"(
machine npc 5
state idle
  attr StateType 14
  attr AILabel 0
  attr StateLabel 0
  on 21 -> stagger
  anim 1
state lunge
  attr StateType 1
  attr StateLabel 3
  attr WeaponAttack 0
  anim 1
state sweep
  attr StateType 1
  attr StateLabel 4
  attr WeaponAttack 1
  anim 1
state jab
  attr StateType 1
  attr StateLabel 5
  attr WeaponAttack 2
  anim 1
state stagger
  attr StateType 8
  attr StateLabel 6
  anim 1
)";
  static constexpr const char* kWeapon = R"(object 30 WeaponDef "Claws"
  AttackPool [
    { id 0
      AttackLabel 0
      Weight 1
      AttackRange 5
      AttackAngle 90
      LockTimer 500
      Cooldown 1000
    }
    { id 1
      AttackLabel 1
      Weight 3
      AttackRange 5
      AttackRangeMin 2
      AttackAngle 90
      LockTimer 500
      Cooldown 1000
    }
    { id 2
      AttackLabel 2
      Weight 5
      AttackRange 2
      AttackAngle 90
      LockTimer 500
    }
  ]
end
)";
  static constexpr const char* kArmed = R"(  StateMachine 5
  Weapons [
    { id 0
      Set 0
      Weapon 30
      Dummy 9
    }
  ]
)";
  // The state label of the attack state an entry enters.
  static int32_t LabelOf(Npc* npc, const WeaponSets::AttackEntry* entry) {
    const CharacterState* state = entry ? npc->GetStateMachine()->GetState(entry->state) : nullptr;
    return state ? state->GetStateLabel() : -1;
  }
  BlobSystem* m_blob = nullptr;
  std::vector<LevelObject*> m_list;
};

TEST_F(BrainTest, TheDefinitionsAITypeChoosesTheBrainAndOtherTypesKeepIt) {
  ProbeNpc* combat = MakeNpc(10, Vector3());
  ProbeNpc* stand = MakeNpc(11, Vector3());
  ProbeNpc* none = MakeNpc(12, Vector3());
  EXPECT_NE(dynamic_cast<CombatBehaviour*>(combat->GetBrain()->GetState(1)), nullptr);
  EXPECT_NE(dynamic_cast<StandAndAttackBehaviour*>(stand->GetBrain()->GetState(1)), nullptr);
  EXPECT_EQ(none->GetBrain(), nullptr);
  none->Update(40);  // no brain: the step skips it
  NpcBrain* kept = combat->GetBrain();
  combat->ApplyDefinition(Def(12));
  EXPECT_EQ(combat->GetBrain(), kept);
}

TEST_F(BrainTest, EventsAreRoutedByTheTablesAndThreeReturnsToThePreviousState) {
  ProbeNpc* npc = MakeNpc(10, Vector3());
  NpcBrain* brain = npc->GetBrain();
  EXPECT_EQ(brain->GetCurrentIndex(), 0);
  brain->Update(40);  // not in the blob: idle stays
  EXPECT_EQ(brain->GetCurrentIndex(), 0);
  Join(npc);
  brain->Update(40);
  EXPECT_EQ(brain->GetCurrentIndex(), 1);  // event 1
  // Behind the NPC: the combat behaviour turns round and returns 4; the brain waits in attacking.
  int32_t steps = 0;
  while (brain->GetCurrentIndex() == 1 && steps++ < 10) brain->Update(40);
  EXPECT_EQ(brain->GetCurrentIndex(), 2);
  EXPECT_TRUE(npc->m_scriptedTurn);
  brain->Update(40);  // a model without animation has finished: event 3 goes back
  EXPECT_EQ(brain->GetCurrentIndex(), 1);
  EXPECT_EQ(brain->GetPrevious(), brain->GetState(2));
  // Leaving the blob: event 2 from the combat state goes to idle.
  npc->GetModelInstance().SetPosition(Vector3(0, 80, 0));
  m_blob->Update(40);
  // Once its locked attack is dropped the combat behaviour approaches, finds no blob and says 2.
  steps = 0;
  while (brain->GetCurrentIndex() == 1 && steps++ < 30) brain->Update(40);
  EXPECT_EQ(brain->GetCurrentIndex(), 0);
  EXPECT_LT(steps, 30);
}

TEST_F(BrainTest, TheAISwitchAndPausesHoldTheBrain) {
  ProbeNpc* npc = MakeNpc(10, Vector3());
  NpcBrain* brain = npc->GetBrain();
  Join(npc);
  brain->Update(40);
  ASSERT_EQ(brain->GetCurrentIndex(), 1);
  SetAIEnabled(false);
  brain->Update(40);  // the animation has ended: back to idle
  EXPECT_EQ(brain->GetCurrentIndex(), 0);
  brain->Update(40);
  EXPECT_EQ(brain->GetCurrentIndex(), 0);  // idle thinks no more while the switch is off
  SetAIEnabled(true);
  npc->OnHurt(g_hero, nullptr);  // a blocked hit: paused with resume
  EXPECT_FALSE(brain->IsEnabled());
  EXPECT_TRUE(brain->IsResumePending());
  brain->Update(40);  // no animation to wait for and no automatic follow-up: resumes
  EXPECT_TRUE(brain->IsEnabled());
  EXPECT_FALSE(brain->IsResumePending());
  brain->SetEnabled(false, false);  // a stop without resume gives the blob node back
  EXPECT_FALSE(brain->GetBlackboard().inBlob);
  EXPECT_EQ(brain->GetBlackboard().node, nullptr);
}

// A state an event leads to is the NPC's until it has played out: a thinking brain pauses to
// resume after it; a brain stopped outright (a ridden NPC's) stays stopped.
TEST_F(BrainTest, AnEventsStatePausesAThinkingBrainAndLeavesAStoppedOneStopped) {
  ProbeNpc* npc = MakeNpc(10, Vector3());
  NpcBrain* brain = npc->GetBrain();
  Join(npc);
  brain->Update(40);
  ASSERT_TRUE(brain->IsEnabled());
  auto label = [&] { return npc->GetStateMachine()->GetState(-1)->GetStateLabel(); };
  ASSERT_EQ(label(), 0);
  ASSERT_TRUE(npc->SendStateEvent(21));
  EXPECT_EQ(label(), 6);
  EXPECT_FALSE(brain->IsEnabled());
  EXPECT_TRUE(brain->IsResumePending());
  npc->GetStateMachine()->SetStateByLabel(0, 0, -1, true);
  brain->SetEnabled(false, false);
  ASSERT_TRUE(npc->SendStateEvent(21));
  EXPECT_FALSE(brain->IsEnabled());
  EXPECT_FALSE(brain->IsResumePending());
}

TEST_F(BrainTest, TheChooserPicksByWeightAmongTheWeaponSetsAttacksThatReach) {
  ProbeNpc* npc = MakeNpc(10, Vector3());
  npc->SetRotation(FacingNorth());
  WeaponSets& sets = npc->GetWeaponSets();
  // At 3 units: lunge (weight 1) and sweep (weight 3) reach; jab (range 2) does not.
  EXPECT_EQ(sets.ComputeAvailableAttacks(*g_hero), 4);
  for (const auto& c : {std::pair<int32_t, int32_t>{0, 3}, {1, 4}, {3, 4}})
    EXPECT_EQ(LabelOf(npc, sets.PickAttack(c.first)), c.second) << c.first;
  g_hero->GetModelInstance().SetPosition(Vector3(0, 1, 0));  // 1 unit: lunge and jab
  EXPECT_EQ(sets.ComputeAvailableAttacks(*g_hero), 6);

  // The chooser locks on one, then enters its state with its attack as the NPC's current one.
  AttackChooser chooser(npc);
  EXPECT_EQ(chooser.Update(40), 0);
  ASSERT_EQ(chooser.GetPhase(), 1);
  const WeaponSets::AttackEntry chosen = chooser.GetChosenAttack();
  ASSERT_NE(chosen.attack, nullptr);
  EXPECT_TRUE(LabelOf(npc, &chosen) == 3 || LabelOf(npc, &chosen) == 5);
  int32_t e = 0;
  for (int i = 0; i < 20 && e == 0; ++i) e = chooser.Update(40);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(npc->GetStateMachine()->GetCurrentIndex(), chosen.state);
  EXPECT_EQ(npc->m_currentAttack, chosen.attack);
  EXPECT_EQ(chooser.GetPhase(), 2);

  // Behind the NPC no attack reaches: the chooser waits in phase 0 and writes nothing.
  npc->SetRotation(Quaternion());
  AttackChooser idle(npc);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(idle.Update(40), 0);
  EXPECT_EQ(idle.GetPhase(), 0);
  std::string text;
  idle.DebugText(text);
  EXPECT_TRUE(text.empty());
}

TEST_F(BrainTest, LockAndCooldownAreScaledByDifficultyAndAnAttackOutOfReachIsDropped) {
  ProbeNpc* npc = MakeNpc(10, Vector3());
  npc->SetRotation(FacingNorth());
  for (int32_t difficulty : {0, 1}) {
    g_difficulty = difficulty;  // LockMod 0.5 / 1, CooldownMod 2 / 1
    AttackChooser chooser(npc);
    chooser.Update(40);
    ASSERT_EQ(chooser.GetPhase(), 1);
    EXPECT_EQ(chooser.GetDuration(), difficulty == 0 ? 250 : 500);
    std::string text;
    chooser.DebugText(text);
    EXPECT_EQ(text, " ( ATTACK = , timer = 0 )");
    int32_t e = 0;
    for (int i = 0; i < 20 && e == 0; ++i) e = chooser.Update(40);
    ASSERT_EQ(e, 5);
    EXPECT_EQ(chooser.GetDuration(), difficulty == 0 ? 2000 : 1000);  // both reachable attacks cool 1000
  }
  // Out of reach when the lock ends: dropped, chosen again next step.
  AttackChooser chooser(npc);
  chooser.Update(40);
  g_hero->GetModelInstance().SetPosition(Vector3(0, 9, 0));
  for (int i = 0; i < 13; ++i) chooser.Update(40);
  EXPECT_EQ(chooser.GetPhase(), 0);
  EXPECT_EQ(chooser.GetSavedPhase(), 1);
}

TEST_F(BrainTest, ATargetBehindTurnsTheNpcAndOneInFrontIsFaced) {
  ProbeNpc* npc = MakeNpc(10, Vector3());
  Join(npc);
  TurnBehaviour turn(npc);
  turn.Enter();
  turn.SetPhase(0);
  // The hero north of an NPC facing south: behind, on neither side; label 7, the move turned.
  npc->GetBlackboard()->moveDirection = Vector3(1, 0, 0);
  EXPECT_EQ(turn.Update(40), 4);
  EXPECT_EQ(turn.GetAILabel(), 7);
  EXPECT_EQ(npc->GetBlackboard()->moveDirection.x, -1.0f);
  // Behind on the NPC's side (its side axis points east while it faces south): label 6.
  g_hero->GetModelInstance().SetPosition(Vector3(3, 1, 0));
  EXPECT_EQ(turn.Update(40), 4);
  EXPECT_EQ(turn.GetAILabel(), 6);
  // In front, far to one side: the NPC turns at its turn speed and asks for a sidestep.
  npc->SetRotation(FacingNorth());
  g_hero->GetModelInstance().SetPosition(Vector3(3, 3, 0));
  EXPECT_EQ(turn.Update(40), 0);
  EXPECT_FLOAT_EQ(std::fabs(npc->m_turnRate), 3.0f);
  // Nearly straight ahead: faced at once, turn rate 0.
  g_hero->GetModelInstance().SetPosition(Vector3(0.01f, 6, 0));
  turn.Update(40);
  EXPECT_EQ(npc->m_turnRate, 0.0f);
  Quaternion q;
  npc->GetRotation(q);
  const Vector3 f = ai_geometry::Forward(q);
  EXPECT_NEAR(f.y, 1.0f, 1e-3f);
  turn.Update(40);  // the target stands still and is faced: back to facing
  EXPECT_EQ(turn.GetPhase(), 1);
  EXPECT_EQ(turn.GetAILabel(), 0);
}

TEST_F(BrainTest, TheBlockStanceStartsAfterBlockTimeAndEndsAfterBlockKeepTime) {
  ProbeNpc* npc = MakeNpc(13, Vector3());
  npc->SetRotation(FacingNorth());
  g_hero->SetRotation(Quaternion());  // the hero faces -y: towards the NPC
  NpcBrain* brain = npc->GetBrain();
  int32_t steps = 0;
  while (!brain->IsBlocking() && steps < 100) {
    brain->UpdateBlock(40);
    ++steps;
  }
  EXPECT_EQ(steps, 13);  // 13 x 40 = 520 > 500
  g_hero->SetRotation(FacingNorth());  // the hero turns away
  for (int i = 0; i < 7; ++i) brain->UpdateBlock(40);  // 280 ms
  EXPECT_TRUE(brain->IsBlocking());
  brain->UpdateBlock(40);  // 320 ms
  EXPECT_FALSE(brain->IsBlocking());
  // The NPC itself turning away ends the stance at once.
  g_hero->SetRotation(Quaternion());
  for (int i = 0; i < 13; ++i) brain->UpdateBlock(40);
  ASSERT_TRUE(brain->IsBlocking());
  g_hero->SetRotation(FacingNorth());
  npc->SetRotation(Quaternion());
  brain->UpdateBlock(40);
  EXPECT_FALSE(brain->IsBlocking());
}

}  // namespace
}  // namespace npcs_test
