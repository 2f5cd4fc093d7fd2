// Character states and graphs: markers by prefix, trigger tracks, the flag word, the label and
// ride tables, and an input queued inside or outside its trigger window.
#include <gtest/gtest.h>

#include "StatesFixture.h"
#include "game/characters/CharacterStateMachine.h"

namespace states_test {
namespace {

// Prefixes match in any case, and the names after the first comma become dummies:
// "wtrail_,Blade01,Blade02" gives "DummyT_Blade01" and "DummyT_Blade02". Track indices count from
// 0 in source order and include tracks without events, so a track inserted in the middle of the
// source shifts the indices expected below.
TEST(CharacterState, MarkersByPrefixInAnyCase) {
  SourceGraph g(R"(
machine m 1
state s
  attr IsSpecialAttack 1
  input 1 1 -> s
  on 2 -> s
  anim 1
    track wtrail_,Blade01,Blade02 weapon 3
      event 0 100 fields 0 0 4
      event 200 50 0
    track WTRAIL_
      event 0 10 0
    track Emission_,Hand
      event 10 20 fields 6 0 0
    track wAnim_x weapon 2
      event 0 1 0
    track WANIM_empty
    track WDETACHED_y
      event 0 1 0
    track hurt_a
    track HURT_b
    track wprop_,Tip
      event 5 6 fields 0 0 0
    track CPROP_,Chest
      event 7 8 fields 0 0 0
    track attack_left weapon 1
    track AttackRight
      event 0 10 0
    track wwng_1 weapon 4
    track WWNG_2
    track WWNG_3
    track custom_special
    track uspeed_a
    track USPEED_b
    track Sound_x
)");
  const CharacterState& s = *g.State(0);
  // One trail is made per event, not per track: two events on the first track and one on the
  // second.
  ASSERT_EQ(s.m_trails.size(), 3u);
  EXPECT_EQ(s.m_trails[0].firstDummy, "DummyT_Blade01");
  EXPECT_EQ(s.m_trails[0].secondDummy, "DummyT_Blade02");
  // The third number of the event's "fields 0 0 4".
  EXPECT_EQ(s.m_trails[0].trailDef, 4);
  EXPECT_EQ(s.m_trails[0].weaponTag, 3);
  EXPECT_EQ(s.m_trails[1].trailDef, 0);
  // A track name without dummy names leaves the bare prefix.
  EXPECT_EQ(s.m_trails[2].firstDummy, "DummyT_");
  EXPECT_EQ(s.m_trails[2].secondDummy, "DummyT_");
  ASSERT_EQ(s.m_emissions.size(), 1u);
  EXPECT_EQ(s.m_emissions[0].effect, 6);
  EXPECT_EQ(s.m_emissions[0].dummyIndex, 0);  // no model: dummy 0
  ASSERT_EQ(s.m_weaponAnims.size(), 1u);      // a track without events adds nothing
  EXPECT_EQ(s.m_weaponAnims[0].weaponTag, 2);
  EXPECT_EQ(s.m_weaponAnims[0].trackIndex, 3);
  EXPECT_EQ(s.m_detachedWeapons.size(), 1u);
  EXPECT_EQ(s.m_hurtTrack, 7);  // the last HURT_ track wins
  ASSERT_EQ(s.m_weaponImpacts.size(), 1u);
  EXPECT_EQ(s.m_weaponImpacts[0].dummyName, "DummyT_Tip");
  EXPECT_EQ(s.m_weaponImpacts[0].impact, nullptr);
  ASSERT_EQ(s.m_bodyImpacts.size(), 1u);
  EXPECT_EQ(s.m_bodyImpacts[0].start, 7);
  ASSERT_EQ(s.m_attacks.size(), 2u);  // whatever the event count
  EXPECT_EQ(s.m_attacks[0].weaponTag, 1);
  // The prefix needs no underscore after it: AttackRight, track 11, counts as well as attack_left.
  EXPECT_EQ(s.m_attacks[1].trackIndex, 11);
  // A third WWNG_ track is ignored.
  EXPECT_EQ(s.FindWeaponTrack(4), s.m_weaponWindows[0]);
  // No track carries tag 9, and the lookup still answers with the second window, not null.
  EXPECT_EQ(s.FindWeaponTrack(9), s.m_weaponWindows[1]);
  EXPECT_STREQ(s.m_weaponWindows[1]->name.c_str(), "WWNG_2");
  EXPECT_NE(s.m_specialCustom, nullptr);
  // The custom_special track fills the special slot alone.
  EXPECT_EQ(s.m_custom, nullptr);
  EXPECT_STREQ(s.m_speed->name.c_str(), "USPEED_b");
  EXPECT_NE(s.m_sound, nullptr);
  EXPECT_EQ(s.m_damage, nullptr);
}

// A trigger track belongs to transition N only when its name is exactly TRIGGER_N and the state
// has a transition N. State s has transitions 0 and 1, so TRIGGER_2 has nothing to belong to;
// state t has only transition 0, so its TRIGGER_1 is dropped.
TEST(CharacterState, TriggerTracksNeedTheExactName) {
  SourceGraph g(R"(
machine m 1
state s
  input 1 1 -> s
  input 2 1 -> s
  anim 1
    track TRIGGER_1
      event 100 300 0
      event 250 10 1
      event 320 10 1
    track TRIGGER_2
      event 0 10 1
    track trigger_0
      event 0 10 1
    track TRIGGER_01
      event 0 10 1
state t
  input 1 1 -> s
  anim 1
    track TRIGGER_1
      event 0 10 1
)");
  const CharacterState& s = *g.State(0);
  EXPECT_EQ(s.GetTriggerTrack(0), nullptr);  // lower case and leading zeros are not the name
  ASSERT_NE(s.GetTriggerTrack(1), nullptr);
  // The event at 100 has value 0 and does not count; the one at 250 gives way to the later one at
  // 320.
  EXPECT_EQ(s.GetTransitions()[1].earliestTime, 320);  // the last value-1 event wins
  EXPECT_EQ(s.GetTransitions()[0].earliestTime, 0);
  // Transition 1 of a state with a single transition produces nothing.
  EXPECT_EQ(g.State(1)->GetTriggerTrack(1), nullptr);
  EXPECT_EQ(g.State(1)->GetTriggerTrack(0), nullptr);
}

// Each case compiles a machine with a single state and compares the whole flag word, so a stray
// bit fails the case just as a missing one does.
TEST(CharacterState, FlagWordFromTheTable) {
  struct Case {
    const char* attributes;
    uint32_t flags;
  };
  // Type, labels, attributes, tracks and event transitions all feed the word. Type 0 alone gives
  // 0x10, and label 18 adds 0x22 to make 0x32. Movement with an Attack track gives 0x1C on type 1
  // but only 0x4 on type 19. The seven event transitions on type 11 give seven bits.
  const Case cases[] = {
      {"attr StateType 0\n", 0x10},
      {"attr StateType 0\nattr StateLabel 18\n", 0x32},
      {"attr StateType 2\n", 0x7},
      {"attr StateType 7\n", 0x110},
      {"attr StateType 12\nattr StateLabel 6\n", 0x13},
      {"attr StateType 13\nattr StateLabel 14\n", 0x22},
      {"attr StateType 18\n", 0xE10},
      {"attr StateType 19\nattr RideLabel 15\n", 0x104},
      {"attr StateType 19\nattr RideLabel 5\n", 0x7},
      {"attr StateType 20\nattr FatalityLabel 1\n", 0x1},
      {"attr StateType 20\n", 0x0},
      {"attr StateType 22\n", 0x4010},
      {"attr StateType 99\n", 0x0},
      {"attr StateType 1\nattr AllowMovement 1\nanim 1\ntrack Attack\n", 0x1C},
      {"attr StateType 19\nattr AllowMovement 1\nanim 1\ntrack Attack\n", 0x4},
      {"attr StateType 11\non 6 -> s\non 7 -> s\non 10 -> s\non 12 -> s\non 14 -> s\non 24 -> s\non 25 -> s\n",
       0x40 | 0x80 | 0x200 | 0x1000 | 0x2000 | 0x8000 | 0x10000},
      {"attr StateType 11\ninput 6 1 -> s\n", 0x0},  // input transitions add nothing
  };
  for (const Case& c : cases) {
    // The transitions in the cases lead to s, so the state must keep that name.
    SourceGraph g(std::string("machine m 1\nstate s\n") + c.attributes);
    EXPECT_EQ(g.State(0)->GetFlags(), c.flags) << c.attributes;
  }
}

TEST(CharacterState, AttributesWithTheirDefaults) {
  SourceGraph g(R"(
machine m 1
state plain
state jump
  attr StateType 4
  fattr JumpHeight 250
  fattr JumpWidth 120
  attr FallSpeedUse 1
  fattr FallSpeedVal -2.5 4
  attr transition 1
  attr RideActor 2
  anim 3
    track Range
      event 100 300 0
    track Loop
      event 150 100 0
    track Blend
      event 0 80 0
state hurtless
  attr StateType 8
)");
  const CharacterState& plain = *g.State(0);
  EXPECT_EQ(plain.GetStateType(), 0);
  EXPECT_EQ(plain.GetStateLabel(), 1);
  EXPECT_EQ(plain.GetSubLabel(), -1);
  // -1 means that no time was given; 0 could not say so, being a valid event time.
  EXPECT_EQ(plain.m_rangeStart, -1);
  EXPECT_EQ(plain.m_blendTime, -1);
  EXPECT_EQ(plain.m_weaponAttack, -1);
  EXPECT_FLOAT_EQ(plain.m_forceZoom, -1.0f);
  EXPECT_FALSE(plain.m_loop);
  const CharacterState& jump = *g.State(1);
  // Jump sizes are written in hundredths: 250 becomes 2.5 and 120 becomes 1.2. The fall speed is
  // kept as written, from the first of its two numbers.
  EXPECT_FLOAT_EQ(jump.m_jumpHeight, 2.5f);
  EXPECT_FLOAT_EQ(jump.m_jumpWidth, 1.2f);
  EXPECT_FLOAT_EQ(jump.m_fallSpeed, -2.5f);
  EXPECT_TRUE(jump.m_transition);
  EXPECT_EQ(jump.m_rideActor, 0);  // only ride states read it
  EXPECT_EQ(jump.m_rangeStart, 100);
  // Events hold a start and a length, so the range ends at 100 + 300 = 400 and the loop at 150 +
  // 100 = 250.
  EXPECT_EQ(jump.m_rangeEnd, 400);
  EXPECT_EQ(jump.m_loopStart, 150);
  EXPECT_EQ(jump.m_loopEnd, 250);
  EXPECT_TRUE(jump.m_loop);  // forced by the Loop track
  EXPECT_EQ(jump.m_blendTime, 80);
  // A hurt state (type 8) without "HurtLabel" reports 0, where the plain state reports -1.
  EXPECT_EQ(g.State(2)->GetSubLabel(), 0);
}

// A hostile library's Range or Loop event whose end leaves the 32-bit range (the fuzzer's
// 1610612580 + 856096800) is refused: no range, no loop, nothing added past int32.
TEST(CharacterState, RangeAndLoopEventsEndingBeyondInt32AreRefused) {
  SourceGraph g(R"(
machine m 1
state far
  anim 1
    track Range
      event 1610612580 856096800 0
    track Loop
      event 2147483000 1000 0
state near
  anim 1
    track Range
      event 2147483000 647 0
)");
  const CharacterState& far = *g.State(0);
  EXPECT_EQ(far.m_rangeStart, -1);
  EXPECT_EQ(far.m_rangeEnd, -1);
  // 2147483000 + 1000 is 2147484000, 353 past the largest int32. Start and end are refused
  // together, so no half-set loop is left.
  EXPECT_EQ(far.m_loopStart, -1);
  EXPECT_EQ(far.m_loopEnd, -1);
  // A Loop track forces this flag on, but not when its event was refused.
  EXPECT_FALSE(far.m_loop);
  EXPECT_EQ(g.State(1)->m_rangeEnd, 2147483647);  // the last end that fits
}

// GetStateIndex takes a label, a table number and a ride actor. Table 0 goes by StateLabel, 1 by
// hurt, 2 by spawn, 3 by AI, 4 by ride and 5 by fatality label. The results are positions in
// source order from 0, so a state inserted into the source shifts the numbers below.
TEST(CharacterStateGraph, LabelTablesFirstWinsAndRideTables) {
  SourceGraph g(R"(
machine m 1
state a
  attr StateLabel 3
state b
  attr StateLabel 3
state hurtNoKey
  attr StateType 8
  attr StateLabel 80
state hurt4
  attr StateType 8
  attr HurtLabel 4
state hurtBig
  attr StateType 8
  attr HurtLabel 18
state spawn
  attr StateType 12
  attr SpawnLabel 6
state ai
  attr StateType 14
  attr AILabel 15
state fatal
  attr StateType 20
  attr FatalityLabel 12
state ride0
  attr StateType 19
  attr RideLabel 20
state ride2
  attr StateType 19
  attr RideActor 2
  attr RideLabel 7
state ride2again
  attr StateType 19
  attr RideActor 2
  attr RideLabel 7
state rideFar
  attr StateType 19
  attr RideActor 4
  attr RideLabel 1
state attack
  anim 1
    track Attack
state rideAttack
  attr StateType 19
  attr RideActor 3
  attr RideLabel 21
  anim 1
    track Attack
)");
  const CharacterStateGraph& graph = *g.graph;
  // States a and b both claim label 3; the earlier one keeps it.
  EXPECT_EQ(graph.GetStateIndex(3, 0, 0), 0);
  EXPECT_EQ(graph.GetStateIndex(80, 0, 0), 2);
  EXPECT_EQ(graph.GetStateIndex(81, 0, 0), -1);
  EXPECT_EQ(graph.GetStateIndex(-1, 0, 0), -1);
  // Table numbers outside 0 to 5 give -1, as unknown labels do.
  EXPECT_EQ(graph.GetStateIndex(0, 6, 0), -1);
  EXPECT_EQ(graph.GetStateIndex(0, -1, 0), -1);
  // A hurt state without "HurtLabel" has sub-label 0 but is not in the table.
  EXPECT_EQ(g.State(2)->GetSubLabel(), 0);
  EXPECT_EQ(graph.GetStateIndex(0, 1, 0), -1);
  EXPECT_EQ(graph.GetStateIndex(4, 1, 0), 3);
  // State hurtBig has this label, but 18 is not accepted into the hurt table.
  EXPECT_EQ(graph.GetStateIndex(18, 1, 0), -1);
  EXPECT_EQ(graph.GetStateIndex(6, 2, 0), 5);
  EXPECT_EQ(graph.GetStateIndex(15, 3, 0), 6);
  EXPECT_EQ(graph.GetStateIndex(12, 5, 0), 7);
  EXPECT_EQ(graph.GetStateIndex(20, 4, 0), 8);
  // States 9 and 10 share this label and actor, and the first wins here too.
  EXPECT_EQ(graph.GetStateIndex(7, 4, 2), 9);
  EXPECT_EQ(graph.GetStateIndex(7, 4, 1), -1);  // no table for actor 1
  EXPECT_EQ(graph.GetStateIndex(1, 4, 4), -1);
  // State rideAttack has exactly this label and actor and is still not found.
  EXPECT_EQ(graph.GetStateIndex(21, 4, 3), -1);
  EXPECT_EQ(graph.GetStateIndex(20, 4, -1), -1);
  ASSERT_EQ(graph.GetAttackStateCount(), 1);
  // State rideAttack also has an Attack track, but as a ride state it is not listed.
  EXPECT_EQ(graph.GetAttackStates()[0]->GetIndex(), 12);
  // The fourteen states take the indices 0 to 13.
  EXPECT_EQ(graph.GetStateAt(14), nullptr);
  EXPECT_EQ(graph.GetStateAt(-1), nullptr);
}

TEST(CharacterStateMachine, LookupsWithoutAnOwner) {
  SourceGraph g(R"(
machine m 1
state a
  on 3 -> b
  on 40 -> b
  on 5 -> a
  unnamed 6 1 -1 chunk x
  input 3 1 -> b
state b
)");
  CharacterStateMachine machine;
  EXPECT_EQ(machine.GetState(0), nullptr);
  EXPECT_EQ(machine.GetInput(0), -1);
  EXPECT_EQ(machine.m_flags, 1u);
  // The graph stays owned by g. The machine is declared after g, so it is destroyed before the
  // graph it points to.
  machine.InitWithGraph(nullptr, nullptr, g.graph.get());
  // -1 asks for the current state, and there is none before the first ChangeState.
  EXPECT_EQ(machine.GetState(-1), nullptr);
  EXPECT_EQ(machine.GetState(1), g.State(1));
  // An index past the end falls back to the first state, unlike the graph's GetStateAt, which
  // gives null.
  EXPECT_EQ(machine.GetState(5), g.State(0));
  EXPECT_EQ(machine.GetStateCount(), 2);
  machine.ChangeState(0, true, false);
  EXPECT_EQ(machine.GetState(-1), g.State(0));
  // The answer is remembered in two masks: one bit for having asked, one for the state having the
  // event. Event 3 sets both; event 4 below sets only the first, so a known "no" differs from a
  // question not yet asked.
  EXPECT_TRUE(machine.HasEvent(3));
  EXPECT_EQ(machine.m_askedEvents, 1u << 3);
  EXPECT_EQ(machine.m_availableEvents, 1u << 3);
  EXPECT_FALSE(machine.HasEvent(4));
  EXPECT_EQ(machine.m_askedEvents, (1u << 3) | (1u << 4));
  EXPECT_EQ(machine.m_availableEvents, 1u << 3);
  EXPECT_FALSE(machine.HasEvent(6));  // an unnamed transition is no transition
  EXPECT_TRUE(machine.HasEvent(40));  // beyond the masks: scanned every time
  // Event 40 must leave no bit behind, such as bit 8 from a shift that wraps at 32.
  EXPECT_EQ(machine.m_askedEvents & ~((1u << 3) | (1u << 4) | (1u << 6)), 0u);
  // The word returns to 1, the value a new machine starts with.
  machine.ResetEvents();
  EXPECT_EQ(machine.m_flags, 1u);
}

TEST(CharacterStateMachine, AChangeRaisesTheFlagsOfTheStatesTypes) {
  SourceGraph g(R"(
machine m 1
state plain
  attr StateType 0
state jump
  attr StateType 4
state fall
  attr StateType 3
state grab
  attr StateType 13
state ground
  attr StateType 15
state sixteen
  attr StateType 16
state fatality
  attr StateType 20
state mount
  attr StateType 19
  attr RideLabel 20
state riding
  attr StateType 19
  attr RideLabel 19
state attack
  attr StateType 2
state hurt
  attr StateType 8
)");
  // These values are passed to ChangeState as indices, so their order must be that of the states
  // in the source.
  enum { kPlain, kJump, kFall, kGrab, kGround, kSixteen, kFatality, kMount, kRiding, kAttack, kHurt };
  struct Case {
    int32_t from;
    int32_t to;
    uint32_t flags;
  };
  // 0x2 on every change; the entry flags of the new state's type, or 0x4 for an attack state
  // (types 2 and 19 carry state flag 0x4); 0x40 and 0x1000 for what was left.
  const Case cases[] = {
      {kPlain, kPlain, 0x2},      {kPlain, kJump, 0xA},      {kPlain, kFall, 0x12},
      {kPlain, kGrab, 0x82},      {kPlain, kGround, 0x102},  {kPlain, kSixteen, 0x202},
      {kPlain, kFatality, 0x402}, {kPlain, kMount, 0x816},   {kPlain, kRiding, 0x806},
      {kPlain, kAttack, 0x6},     {kPlain, kHurt, 0x2},      {kAttack, kPlain, 0x42},
      {kHurt, kPlain, 0x1002},    {kHurt, kHurt, 0x2},       {kRiding, kPlain, 0x1042},
      {kRiding, kMount, 0x1816},  {kRiding, kRiding, 0x806}, {kMount, kPlain, 0x42},
  };
  CharacterStateMachine machine;
  machine.InitWithGraph(nullptr, nullptr, g.graph.get());
  for (const Case& c : cases) {
    machine.ChangeState(c.from, true, false);
    // Entering the first state raises flags too, and one machine serves all cases; clearing here
    // leaves only what the second change raises.
    machine.m_flags = 0;
    // Changing to the state already current still counts as a change: plain to plain raises 0x2.
    machine.ChangeState(c.to, true, false);
    // Riding to mount gives 0x1816: 0x2 for the change, 0x4 for the attack flag, 0x810 for
    // entering the mount and 0x1000 for leaving the riding state. 0x40 is absent because the new
    // state carries the attack flag as well; riding to plain does raise it, giving 0x1042.
    EXPECT_EQ(machine.m_flags, c.flags) << "from " << c.from << " to " << c.to;
  }
}

}  // namespace
}  // namespace states_test
