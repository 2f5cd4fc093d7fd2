// The running state machine on a character with a real animated model: events and their masks,
// waiting transitions, the lock and the hurt event, buffered inputs and trigger windows, the
// flag word, and the tracks' effects (time scale, looping sound, self-damage, the 0x20 flag).
#include <gtest/gtest.h>

#include "StatesFixture.h"
#include "anim/AnimFixtures.h"
#include "core/PackArchive.h"
#include "game/application/GameplayState.h"
#include "game/script/ScriptHost.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AISwitch.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/ComboBuffer.h"
#include "game/level/CollectableDef.h"
#include "game/level/OrbMgr.h"
#include "scene/AnimatedModel.h"
#include "scene/AnimationCache.h"
#include "scene/ModelCache.h"
#include "sound/SoundFixture.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "support/ModelPacks.h"

namespace states_test {
namespace {

using sound_test::Peak;
using sound_test::Render;

// Counts the callbacks that the machine and the character's update make, so a test can tell a
// state entered again from one that merely stayed current.
class TestCharacter : public Character {
 public:
  int32_t GetKind() const override { return 1; }
  void OnStateEntered() override { ++entered; }
  // The character's update hands the machine's 0x20 flag on as a removal.
  void Remove() override { ++removed; }
  // Sets the record type that the script function SetState depends on; without one, a script
  // cannot change this character's state.
  void SetRecordType(int32_t type) { m_classId = type; }
  int32_t entered = 0;
  int32_t removed = 0;
};

// The tests address states by their position here: idle 0, attack 1, hurt 2, slow 3, guard 4,
// windowed 5, shield 6, windup 7, loot 8. A state inserted anywhere but at the end shifts these
// numbers. Track events begin with start and length in milliseconds, so "100 200 25" covers 100 to
// 300 with value 25.
const char* const kSource = R"(
machine test 7
state idle
  attr StateType 0
  attr StateLabel 0
  on 2 -> attack at 400
  on 3 -> hurt
  unnamed 8 1 -1 chunk print(1)
  input 0 1 -> attack
  input 4 1 -> attack at 300
  input 7 6 -> slow value 5
  input 9 2 -> windowed
  anim 1
state attack
  attr StateType 1
  attr transition 1
  on 5 -> idle
  on 3 -> hurt
  auto -> idle
  anim 2
    track Attack
      event 0 100 0
state hurt
  attr StateType 8
  on 5 -> idle
  anim 1
state slow
  attr StateType 0
  attr StateLabel 2
  on 5 -> idle
  anim 1
    track USPEED_x
      event 100 200 25
    track SOUND_loop
      event 40 10 fields 2 1 0
    track DAMAGE_self
      event 210 30 7
state guard
  attr StateType 7
  attr StateLabel 4
  anim 1
state windowed
  attr StateType 0
  input 3 1 -> idle
  anim 1
    track TRIGGER_0
      event 200 200 0
state shield
  attr StateType 0
  attr StateLabel 5
  on 5 -> idle
  anim 1
    track HURT_windows
      event 0 100 fields 1 0 0
      event 100 100 fields 2 0 0
      event 200 100 fields 3 4 0
    track AIOFF_all
      event 0 1000 0
state windup
  attr StateType 0
  auto -> attack
  anim 2
state loot
  attr StateType 0
  anim 2
    track ORBS_drops
      event 50 10 fields 2 3 0
      event 100 10 fields 0 5 0
      event 170 10 fields 9 5 0
)";

// Runs one character on a one-bone model with the machine above, next to the sound manager. State
// lives partly in globals (time scale, combo buffer, caches), which is why both SetUp and TearDown
// reset some of them.
class RuntimeTest : public sound_test::SoundMgrFixture {
 protected:
  void SetUp() override {
    SoundMgrFixture::SetUp();
    bake::ModelRecord model;
    bake::NodeRecord root;
    root.name = "Bone";
    model.nodes = {root};
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(model));
    ASSERT_TRUE(models.WriteTo(m_dir + "/models"));
    bake::PackWriter anims;
    // Pack entries count from 1, so "anim 1" in the source is Second and "anim 2" is Other. Both
    // run for 1000 ms, the length the step counts in the tests rely on.
    anims.Add("Second", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 5, 0, 0}));
    anims.Add("Other", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 5, 0}));
    ASSERT_TRUE(anims.WriteTo(m_dir + "/anims"));
    ASSERT_TRUE(InstallModelPacks(m_models, m_anims));
    ASSERT_TRUE(Write(m_dir + "/states_game", Compile(kSource)));
    // The first read keeps ids and flags; machine 7 has to be marked before the reload, or its
    // record is not kept and Init finds no graph for it.
    ASSERT_TRUE(m_library.Read("states_game", 0));
    m_library.MarkUsed(7);
    ASSERT_TRUE(m_library.Reload("states_game"));
    m_hero = std::make_unique<TestCharacter>();
    // The model is loaded before the machine enters state 0, since states play their animations on
    // it.
    ASSERT_TRUE(m_hero->GetModelInstance().LoadModel(1));
    m_hero->m_health = 100.0f;
    Machine().Init(m_hero.get(), &m_library, 7);
    ASSERT_NE(Machine().GetGraph(), nullptr);
    Machine().ChangeState(0, true, true);
    ComboBuffer::Destroy();
    g_timeScale = 1.0f;
  }
  void TearDown() override {
    // The character goes first, while the caches and packs its model was loaded from are still in
    // place.
    m_hero.reset();
    ComboBuffer::Destroy();
    AnimationCache::Clear();
    AnimationCache::SetPack(nullptr);
    ModelCache::Clear();
    ModelCache::Reset();
    g_timeScale = 1.0f;
    SoundMgrFixture::TearDown();
  }
  CharacterStateMachine& Machine() { return *m_hero->GetStateMachine(); }
  int32_t Current() { return Machine().GetCurrentIndex(); }
  int32_t Time() { return m_hero->GetModelInstance().GetAnimationTime(); }
  // n steps of the character (machine, then model) and of the sound manager.
  void Step(int n = 1) {
    // One step is 40 ms for both the character and the sound manager. The rendered samples are
    // discarded here; tests that listen call Render themselves.
    for (int i = 0; i < n; ++i) {
      m_hero->Update(40);
      mgr->Update(40);
      Render(1280);
    }
  }
  // Steps until the animation time reaches ms, and may stop up to one step past it. The time must
  // be reachable in the current animation: it stops or restarts at 1000, so a larger value would
  // loop forever.
  void StepTo(int32_t ms) {
    while (Time() < ms) Step();
  }

  PackArchive m_models;
  PackArchive m_anims;
  StateMachineLibrary m_library;
  std::unique_ptr<TestCharacter> m_hero;
};

TEST_F(RuntimeTest, EventsAndTheirMasks) {
  EXPECT_EQ(Current(), 0);
  // Idle does list event 9, but as an input in slot 2, which SendEvent does not take. The miss is
  // remembered as bit 9 of the asked mask, with the available mask left at 0.
  EXPECT_EQ(Machine().SendEvent(9), 0);
  EXPECT_EQ(Machine().m_askedEvents, 1u << 9);
  EXPECT_EQ(Machine().m_availableEvents, 0u);
  EXPECT_EQ(Machine().SendEvent(9), 0);  // known absent: no scan
  EXPECT_EQ(Machine().SendEvent(8), 0);  // unnamed transitions are never followed
  EXPECT_EQ(Current(), 0);
  const uint32_t flagsBefore = Machine().m_flags;
  EXPECT_EQ(Machine().SendEvent(3), 1);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(Machine().m_askedEvents, 0u);  // cleared by the change
  EXPECT_NE(Machine().m_flags & 0x2, 0u);
  (void)flagsBefore;
  // Cleared so that the exact comparison below sees just the bits raised by leaving hurt.
  Machine().m_flags = 0;
  EXPECT_EQ(Machine().SendEvent(5), 1);
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Machine().m_flags, 0x2u | 0x1000u);  // a hurt state was left
}

TEST_F(RuntimeTest, WaitingTransitionFiresAtItsTimeOrAtTheAnimationEnd) {
  // The transition has "at 400", so asking at the start returns 0 and leaves it waiting. Asking
  // again around 200 gives the same answer; once 400 is reached, the call takes it and returns 1.
  EXPECT_EQ(Machine().SendEvent(2), 0);
  ASSERT_NE(Machine().GetWaitingTransition(), nullptr);
  EXPECT_EQ(Current(), 0);
  StepTo(200);
  EXPECT_EQ(Machine().SendEvent(2), 0);
  EXPECT_EQ(Current(), 0);
  StepTo(400);
  EXPECT_EQ(Machine().SendEvent(2), 1);
  EXPECT_EQ(Current(), 1);

  Machine().ChangeState(0, true, true);
  EXPECT_EQ(Machine().SendEvent(2), 0);
  // Nobody asks again: the animation's end lets it fire.
  Step(24);
  // 24 steps make 960 ms: well past 400, yet still short of the animation's end at 1000. The
  // waiting transition therefore does not fire on time alone; the three steps that follow cross
  // the end and let it go.
  EXPECT_EQ(Current(), 0);
  Step(3);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Machine().GetWaitingTransition(), nullptr);
}

TEST_F(RuntimeTest, HurtOverridesTheLock) {
  Machine().ChangeState(1, false, true);
  ASSERT_EQ(Current(), 1);
  // The second argument of ChangeState forces the change. Without it, attack refuses to be left.
  Machine().ChangeState(0, false, true);  // locked
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Machine().SendEvent(5), 1) << "the transition is taken; the lock keeps the state";
  EXPECT_EQ(Current(), 1);
  // Read after the two refused changes, so the increase of one below belongs to the hurt event
  // alone.
  const int32_t entered = m_hero->entered;
  EXPECT_EQ(Machine().SendEvent(3), 1);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(m_hero->entered, entered + 1);
  // Leaving the attack state for a plain one raises 0x40.
  EXPECT_NE(Machine().m_flags & 0x40, 0u);
  // The hurt event may re-enter the current state.
  Machine().ChangeState(1, true, true);
  EXPECT_EQ(Machine().SendEvent(3), 1);
  EXPECT_EQ(Current(), 2);
}

TEST_F(RuntimeTest, BufferedInputsFireWhenTheirTimeComes) {
  // Arguments are event, slot and value. A slot holds its posted event until a transition consumes
  // it, and reads -1 when empty.
  Machine().QueueInput(4, 1, 0);
  EXPECT_EQ(Machine().GetInput(1), 4);
  EXPECT_EQ(Machine().ProcessInputMarkers(false), 0);  // before 300: stays posted
  EXPECT_EQ(Machine().GetInput(1), 4);
  StepTo(300);
  EXPECT_EQ(Machine().ProcessInputMarkers(false), 1);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Machine().GetInput(1), -1);
  // Firing the input also pushes it to the combo buffer, with the slot number as its kind.
  ASSERT_EQ(ComboBuffer::Get()->GetCount(), 1);
  EXPECT_EQ(ComboBuffer::Get()->GetKind(0), 1);

  // Slot 6 compares the posted value.
  Machine().ChangeState(0, true, true);
  // The transition asks for value 5, so posting 4 with the same event and slot matches nothing.
  Machine().QueueInput(7, 6, 4);
  EXPECT_EQ(Machine().ProcessInputMarkers(false), 0);
  Machine().QueueInput(7, 6, 5);
  EXPECT_EQ(Machine().ProcessInputMarkers(false), 1);
  EXPECT_EQ(Current(), 3);
}

TEST_F(RuntimeTest, InputsInsideAndOutsideTheirTriggerWindow) {
  Machine().ChangeState(5, true, true);
  // The trigger window runs from 200 to 400: an input at about 300 is posted, one at about 450 is
  // dropped.
  StepTo(300);
  Machine().QueueInput(3, 1, 0);
  EXPECT_EQ(Machine().GetInput(1), 3);
  // Empties the slot; otherwise the 3 posted inside the window would still be there when the later
  // check expects -1.
  Machine().ResetEvents();
  StepTo(450);
  Machine().QueueInput(3, 1, 0);
  EXPECT_EQ(Machine().GetInput(1), -1);
  // With this set, the same input is posted although the window is still closed.
  Machine().m_acceptInputsAnytime = true;
  Machine().QueueInput(3, 1, 0);
  EXPECT_EQ(Machine().GetInput(1), 3);
}

TEST_F(RuntimeTest, TimeScaleLoopingSoundAndSelfDamage) {
  Machine().ChangeState(3, true, true);
  // Index -1 means the current state. The pointer is kept because after the change to idle the
  // same call would return another state.
  CharacterState* slow = Machine().GetState(-1);
  StepTo(160);
  // The time scale track covers 100 to 300 and its value is a percentage: 25 gives 0.25.
  EXPECT_FLOAT_EQ(g_timeScale, 0.25f);
  const int slot = slow->m_soundSlot;
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(mgr->GetSlot(slot).active);
  EXPECT_TRUE(mgr->GetSlot(slot).loop);
  StepTo(400);
  EXPECT_EQ(Voices(sound_test::kMono), 1);  // played once, kept by the state
  EXPECT_FLOAT_EQ(g_timeScale, 1.0f);       // outside the event
  // The damage event at 210 takes its value, 7, from the starting 100 a single time.
  EXPECT_FLOAT_EQ(m_hero->m_health, 93.0f);
  // Set by hand, because the track has already restored 1.0 and the check after the change would
  // otherwise prove nothing.
  g_timeScale = 0.5f;
  EXPECT_EQ(Machine().SendEvent(5), 1);
  EXPECT_FLOAT_EQ(g_timeScale, 1.0f);  // every change restores it
  // The state lets go of its slot at once, while the voice itself is still fading out.
  EXPECT_EQ(slow->m_soundSlot, -1);
  Steps(10);  // the 0.1 s fade
  EXPECT_EQ(Voices(sound_test::kMono), 0);
}

TEST_F(RuntimeTest, ALoopingSoundFollowsItsOwner) {
  CameraAt(25.0f, 0.0f, 0.0f);  // 30 units of hearing: the owner at the origin is heard
  Machine().ChangeState(3, true, true);
  StepTo(80);
  ASSERT_GE(Machine().GetState(-1)->m_soundSlot, 0);
  Step(2);
  EXPECT_GT(Peak(Render(1000)), 0);
  // The camera is at 25, so the owner moves from 25 units away to 125, beyond hearing, and then to
  // 1 unit away, where the peak must be clearly higher. Steps come before each Render so the sound
  // can pick up the new position.
  m_hero->GetModelInstance().SetPosition(Vector3(-100.0f, 0.0f, 0.0f));
  Step(2);
  EXPECT_EQ(Peak(Render(1000)), 0);
  m_hero->GetModelInstance().SetPosition(Vector3(24.0f, 0.0f, 0.0f));
  Step(2);
  EXPECT_GT(Peak(Render(1000)), 1000);
}

TEST_F(RuntimeTest, HurtWindowsAndTheAiSwitch) {
  const CharacterState* shield = Machine().GetState(6);
  // The last argument selects which kind of window protects: the one at 0 to 100 (first field 1)
  // answers to false, the one at 100 to 200 (first field 2) to true. At 350 no window is open.
  EXPECT_TRUE(CharacterStateMachine::IsInvulnerable(shield, 10, 20, false));
  EXPECT_FALSE(CharacterStateMachine::IsInvulnerable(shield, 10, 20, true));
  EXPECT_TRUE(CharacterStateMachine::IsInvulnerable(shield, 110, 120, true));
  EXPECT_FALSE(CharacterStateMachine::IsInvulnerable(shield, 110, 120, false));
  EXPECT_FALSE(CharacterStateMachine::IsInvulnerable(shield, 350, 360, false));
  EXPECT_TRUE(CharacterStateMachine::IsInvulnerable(Machine().GetState(4), 0, 0, false));  // flag 0x100
  EXPECT_FALSE(CharacterStateMachine::IsInvulnerable(nullptr, 0, 10, false));
  EXPECT_TRUE(CharacterStateMachine::IsHurtReactionSuppressed(shield, 10, 20));
  EXPECT_FALSE(CharacterStateMachine::IsHurtReactionSuppressed(shield, 110, 120));
  EXPECT_FALSE(CharacterStateMachine::IsHurtReactionSuppressed(Machine().GetState(0), 10, 20));

  // Turned on first, so that finding it off two steps later is the work of the AIOFF track.
  SetAIEnabled(true);
  Machine().ChangeState(6, true, true);
  // 250 to 260 falls in the third window, whose first field is 3, and yields a timer; the first
  // window yields 0.
  EXPECT_EQ(Machine().GetHurtTimer(250, 260), 200);
  EXPECT_EQ(Machine().GetHurtTimer(10, 20), 0);
  Step(2);
  EXPECT_FALSE(IsAIEnabled());
  EXPECT_EQ(Machine().SendEvent(5), 1);
  EXPECT_TRUE(IsAIEnabled());  // leaving the state turns the AI back on
}

TEST_F(RuntimeTest, OrbTracksDropOnlyDefinitionsOfTheTable) {
  ObjectTable<CollectableDef>* defs = ObjectTable<CollectableDef>::GetOrCreate();
  defs->Add(new CollectableDef(), 500);
  defs->Add(new CollectableDef(), 501);
  OrbMgr::Get()->PrepareLevel();
  m_hero->GetModelInstance().SetPosition(Vector3(1.0f, 2.0f, 3.0f));
  Machine().ChangeState(8, true, true);
  StepTo(120);
  // Definition 2 of the table, three orbs, one unit above the owner.
  ASSERT_EQ(OrbMgr::Get()->CountEnabled(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // The track's first field counts definitions from 1, so 2 is the second one added, id 501. The
    // second field is the number of orbs.
    EXPECT_EQ(OrbMgr::Get()->GetOrb(i)->GetCollectableId(), 501);
    float at[3];
    OrbMgr::Get()->GetOrb(i)->GetPosition(at);
    EXPECT_FLOAT_EQ(at[2], 4.0f);
  }
  // Definition 0 and a definition past the table drop nothing.
  StepTo(240);
  // The events at 100 and 170 have passed by now; either one would have added five orbs and raised
  // the count to 8.
  EXPECT_EQ(OrbMgr::Get()->CountEnabled(), 3);
  OrbMgr::Destroy();
  ObjectTable<CollectableDef>::DestroyInstance();
}

TEST_F(RuntimeTest, AutomaticEntryIntoAnAttackStatePushesASeparator) {
  Machine().ChangeState(7, true, true);
  // Cleared after the change, so the one entry found later comes from the automatic transition.
  ComboBuffer::Get()->Clear();
  int steps = 0;
  // The limit of 40 steps, 1600 ms, ends the loop even if the transition at 1000 does not happen.
  while (Current() == 7 && steps < 40) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Current(), 1);
  ASSERT_EQ(ComboBuffer::Get()->GetCount(), 1);
  EXPECT_EQ(ComboBuffer::Get()->GetFlags(0), -1);
  EXPECT_EQ(ComboBuffer::Get()->GetKind(0), -1);
}

TEST_F(RuntimeTest, PendingStateIsEnteredAgainAtItsTime) {
  Machine().ChangeState(3, true, true);
  StepTo(200);
  // Read before the event, because idle starts its own animation and this time would be lost.
  const int32_t left = Time();
  EXPECT_EQ(Machine().SendEvent(5), 1);
  EXPECT_EQ(Current(), 0);
  ASSERT_EQ(Machine().GetSavedState(), Machine().GetState(3));
  // Enters the state saved on leaving slow, at the time it was left, and then empties the saved
  // slot.
  m_hero->ApplyPendingState();
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(Time(), left);
  EXPECT_EQ(Machine().GetSavedState(), nullptr);
}

TEST_F(RuntimeTest, InvulnerableStateWithoutAutomaticTransitionRaisesFlag) {
  Machine().ChangeState(4, true, true);
  Machine().m_flags = 0;
  const int32_t entered = m_hero->entered;
  // 30 steps are 1200 ms, past the animation's end. With no automatic transition the time stays at
  // 1000, and the 0x20 flag reaches Remove through the character's update.
  Step(30);
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(m_hero->entered, entered);  // stays on its last pose, not entered again
  EXPECT_EQ(Time(), 1000);
  EXPECT_GT(m_hero->removed, 0);
  // A state with an automatic transition takes it at the end instead, forced through the lock.
  Machine().ChangeState(1, true, true);
  Machine().m_flags = 0;
  m_hero->removed = 0;
  Step(30);
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(m_hero->removed, 0);
}

TEST_F(RuntimeTest, SetScriptSeesItsCharacter) {
  CharacterStateGraph* graph = Machine().GetGraph();
  ASSERT_NE(graph->GetScriptHost(), nullptr);
  EXPECT_TRUE(graph->GetScriptHost()->RunString("SetState(3)"));
  // RunString reports that the script ran, not that the state changed, so the current state has to
  // be checked separately.
  EXPECT_EQ(Current(), 0);  // not a level character (no record type): nothing
  m_hero->SetRecordType(86);
  EXPECT_TRUE(graph->GetScriptHost()->RunString("SetState(3)"));
  EXPECT_EQ(Current(), 3);
}

TEST(SpawnMarker, TakesOnlyNpcDefinitionsInsideTheTable) {
  ObjectTable<CharacterDef>* table = ObjectTable<CharacterDef>::GetOrCreate();
  table->Add(new CharacterDef(CharacterDef::kMCDefType), 1);
  table->Add(new CharacterDef(CharacterDef::kNPCDefType), 2);
  // Here the index counts from 0: 0 is the first definition added, which is not an NPC, 1 is the
  // NPC, and 2 is past the end.
  EXPECT_EQ(CharacterStateMachine::SpawnDefinition(0), nullptr);
  ASSERT_NE(CharacterStateMachine::SpawnDefinition(1), nullptr);
  // The definition is in the low ten bits: 1 | (3 << 10) is 3073, which still selects index 1.
  EXPECT_TRUE(CharacterStateMachine::SpawnDefinition(1 | (3 << 10))->IsNpcDef());
  EXPECT_EQ(CharacterStateMachine::SpawnDefinition(2), nullptr);
  EXPECT_EQ(CharacterStateMachine::SpawnDefinition(1023), nullptr);
  ObjectTable<CharacterDef>::DestroyInstance();
  // Without a table the lookup returns null.
  EXPECT_EQ(CharacterStateMachine::SpawnDefinition(1), nullptr);
}

}  // namespace
}  // namespace states_test
