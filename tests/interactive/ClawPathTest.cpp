// Claw paths and the claw move: the records' link and nearest search, the mover's states with a
// character (throw, grip, pull, release and return), the release speed limit, a release that
// counts once and not at rest, zero lengths, a claw held in any set, the chain to a hanging claw,
// and the chain's joints.
#include <gtest/gtest.h>

#include <cmath>

#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/WeaponDef.h"
#include "game/characters/WeaponInstance.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/ClawPath.h"
#include "game/level/PTrigger.h"
#include "game/level/TriggerVolume.h"
#include "game/level/GameplayData.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"
#include "tests/objects/ModelFixture.h"
#include "tests/states/StatesFixture.h"

namespace {

using objects_test::kShortMove;

const char* kLevel = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1002 ModelData
  int Model
end
class 61 LevelProp
  block Position PlacementData
  block Model ModelData
end
class 86 MainCharacter
  block Position PlacementData
  block Model ModelData
end
class 105 Path
  table WaypointData
end
class 238 ClawPath
  int ClawPoint
  int ClawPath
  int ClawTime
end
class 20 CameraData
  int Unused
end
struct 1004 BoxData
  vec3 Size
end
class 185 ForcedPTrigger
  bool Enabled
  int InteractionIcon
  block Position PlacementData
  block CollisionData BoxData
  int ClawPoint
  int ClawPath
  int ClawTime
end
object 1 MainCharacter "Hero"
  Position {
    Position 0 0 0
  }
  Model {
    Model 1
  }
end
object 2 LevelProp "Hook"
  Position {
    Position 10 0 4
  }
  Model {
    Model 2
  }
end
object 3 LevelProp "FarHook"
  Position {
    Position -30 0 4
  }
  Model {
    Model 2
  }
end
object 4 Path "Swing"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 1 0 0
    key 1
      value 0 0 10 0 4
  }
end
object 5 Path "FarSwing"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 -20 0 0
    key 1
      value 0 0 -30 0 4
  }
end
object 6 ClawPath "ToHook"
  ClawPoint 2
  ClawPath 4
  ClawTime 1000
end
object 7 ClawPath "ToFarHook"
  ClawPoint 3
  ClawPath 5
  ClawTime 1000
end
object 8 ClawPath "NoPlacement"
  ClawPoint 9
  ClawPath 4
  ClawTime 1000
end
object 9 CameraData "NotAPoint"
  Unused 0
end
object 10 ForcedPTrigger "HookReach"
  Enabled true
  InteractionIcon 3
  Position {
    Position 0 0 0
  }
  CollisionData { id 0
    Size 4 4 4
  }
  ClawPoint 2
  ClawPath 4
  ClawTime 1000
end
)";

// Throwing waits for event 9, which leads to the pull state (StateType 17, StateLabel 1).
const char* kStates = R"(
machine m 1
state throw
  on 9 -> pull
state pull
  attr StateType 17
  attr StateLabel 1
state leap
  attr StateType 3
state swing
  attr StateType 1
  attr StateLabel 43
)";

class ClawPathTest : public objects_test::ModelObjectFixture {
 protected:
  void SetUp() override {
    ModelObjectFixture::SetUp();
    LoadLevel(kLevel, m_file);
    LinkLevelDefinitions();
    m_hero = g_hero;
    ASSERT_NE(m_hero, nullptr);
    m_hero->GetModelInstance().PlayAnimation(kShortMove, false, true, 0);  // 200 ms
    GameplayData* data = GameplayData::Get();
    data->m_maxInertiaLength = 2.0f;
    m_graph = std::make_unique<states_test::SourceGraph>(kStates);
    m_hero->GetOwnStateMachine().InitWithGraph(m_hero, nullptr, m_graph->graph.get());
    m_hero->GetOwnStateMachine().ChangeState(0, true, false);
    m_mover.Init(m_hero);
    m_mover.Setup();
  }
  void TearDown() override {
    m_hero->GetOwnStateMachine().Release();
    m_mover.Free();
    ObjectTable<ClawPath>::DestroyInstance();
    ObjectTable<WeaponDef>::DestroyInstance();
    GamePlayUI::DestroyInstance();
    GameplayData::Destroy();
    g_hero = nullptr;
    ModelObjectFixture::TearDown();
  }
  ClawPath* Path(int i) { return ObjectTable<ClawPath>::Get()->At(i); }
  // Weapon 70, a crate, as the right claw (71, which nobody holds, the left).
  static GameplayData* AddRightClaw() {
    auto* def = new WeaponDef();
    def->m_id = 70;
    def->m_model.m_modelId = objects_test::kCrate;
    ObjectTable<WeaponDef>::GetOrCreate()->Add(def, 70);
    GameplayData* data = GameplayData::Get();
    data->m_rightClaw = 70;
    data->m_leftClaw = 71;
    return data;
  }

  LevelDataFile m_file;
  MainCharacter* m_hero = nullptr;
  std::unique_ptr<states_test::SourceGraph> m_graph;
  ClawPathMover m_mover;
};

TEST_F(ClawPathTest, TheNearestLinkedPathIsChosen) {
  ASSERT_EQ(ObjectTable<ClawPath>::Get()->Count(), 3);
  EXPECT_EQ(Path(0)->GetClawPoint(), GetLevelObjectById(2));
  ASSERT_NE(Path(0)->GetPath(), nullptr);
  EXPECT_EQ(Path(0)->GetClawTime(), 1000);
  EXPECT_EQ(Path(2)->GetClawPoint(), nullptr);  // a camera has no placement
  const float nearHook[3] = {2, 0, 0};
  EXPECT_EQ(ClawPath::FindNearest(nearHook), Path(0));
  const float nearFar[3] = {-18, 0, 0};
  EXPECT_EQ(ClawPath::FindNearest(nearFar), Path(1));
}

TEST_F(ClawPathTest, AThrowGripsIsPulledAndReleasedWithinTheSpeedLimit) {
  ClawPath* path = Path(0);
  m_mover.Start(path->GetClawPoint(), path->GetPath(), path->GetClawTime());
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kRightOut);
  EXPECT_FLOAT_EQ(m_mover.GetExtendRate(), 1.0f / 200.0f);  // no "CUSTOM_" track: the animation's length
  EXPECT_FLOAT_EQ(m_mover.GetRetractRate(), 0.5f / 200.0f);
  EXPECT_EQ(m_mover.GetRightClawEnd(), Vector3(10, 0, 4));
  for (int i = 0; i < 5; ++i) m_mover.Update(40);
  EXPECT_FLOAT_EQ(m_mover.GetRightProgress(), 1.0f);
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kRightOut);
  // Gripped in the step that starts with the claw out (a rounding may take one step more).
  int steps = 0;
  while (m_mover.GetState() == ClawPathMover::kRightOut && steps < 5) {
    m_mover.Update(40);
    ++steps;
  }
  EXPECT_LE(steps, 2);
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kGripped);
  // The machine takes the grip to its pull state.
  m_hero->GetOwnStateMachine().ChangeState(1, true, false);
  ASSERT_EQ(m_hero->GetStateType(), 17);
  m_mover.Update(40);
  ASSERT_EQ(m_mover.GetState(), ClawPathMover::kPulled);
  PlacementBlock* placement = m_hero->GetPlacement();
  ASSERT_NE(placement, nullptr);
  ASSERT_NE(placement->m_runPath, nullptr);

  // The path carries the hero a unit a step: the release speed would be near 40, limited to 2.
  for (int i = 0; i < 3; ++i) {
    placement->m_previousPosition = placement->m_position;
    placement->m_position = placement->m_position + Vector3(1, 0, 0);
    m_mover.Update(40);
  }
  EXPECT_GT(m_mover.GetReleaseVelocity().Length(), 2.0f);
  m_mover.SetInputEvents(ClawPathMover::kReleased);
  m_mover.Update(40);
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kReturning);
  EXPECT_NEAR(m_mover.GetReleaseVelocity().Length(), 2.0f, 1e-4f);
  EXPECT_NEAR(m_hero->GetMotionState().m_worldVelocity.Length(), 2.0f, 1e-4f);
  EXPECT_EQ(placement->m_runPath, nullptr);
  EXPECT_EQ(m_mover.GetPath(), nullptr);

  // The claws come back a tenth a step, then the move is over.
  steps = 0;
  while (m_mover.GetState() == ClawPathMover::kReturning && steps < 50) {
    m_mover.Update(40);
    ++steps;
  }
  EXPECT_GE(steps, 11);
  EXPECT_LE(steps, 12);
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kIdle);
}

TEST_F(ClawPathTest, AReleaseCountsInItsStepOnlyAndNotAtRest) {
  ClawPath* path = Path(0);
  m_mover.Start(path->GetClawPoint(), path->GetPath(), path->GetClawTime());
  m_mover.Update(40);
  m_mover.SetInputEvents(ClawPathMover::kReleased);
  m_mover.Update(40);  // a release while the claw flies: dropped with no speed
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kReturning);
  EXPECT_EQ(m_mover.GetReleaseVelocity(), Vector3());
  // Thrown again with the right claw still out: the left one goes.
  m_mover.Start(path->GetClawPoint(), path->GetPath(), path->GetClawTime());
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kLeftOut);
  m_mover.Update(40);  // the old release is not seen again
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kLeftOut);
  EXPECT_FLOAT_EQ(m_mover.GetLeftProgress(), 0.2f);

  m_mover.Stop();
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kIdle);
  m_hero->GetMotionState().m_worldVelocity = Vector3(3, 0, 0);
  m_mover.SetInputEvents(ClawPathMover::kReleased);
  m_mover.Update(40);
  EXPECT_EQ(m_mover.GetState(), ClawPathMover::kIdle);
  EXPECT_EQ(m_hero->GetMotionState().m_worldVelocity, Vector3(3, 0, 0));

  // Without an animation the lengths are 0: the claw arrives in one step.
  m_hero->GetModelInstance().SetAnimationRange(0, 0);
  m_mover.Start(path->GetClawPoint(), path->GetPath(), path->GetClawTime());
  m_mover.Update(40);
  EXPECT_TRUE(std::isfinite(m_mover.GetRightProgress()));
  EXPECT_FLOAT_EQ(m_mover.GetRightProgress(), 1.0f);
}

TEST_F(ClawPathTest, AClawPointTriggerThrowsTheHerosClawOnlyFromAStateThatAllowsIt) {
  // The right claw: a crate hung at the right hand, which is also the chain's end.
  constexpr int32_t kHand = 9;  // "Dummy_Hand_R"
  GameplayData* data = AddRightClaw();
  data->m_chainDummyR = data->m_chainDummyL = kHand;
  WeaponSets& sets = m_hero->GetWeaponSets();
  sets.AllocSets(1);
  sets.AddWeapon(0, 70, kHand, -1);
  m_hero->Start();  // holding a claw, the hero gets its mover
  ClawPathMover* mover = m_hero->GetClawPathMover();
  ASSERT_NE(mover, nullptr);
  WeaponInstance* claw = sets.GetWeapon(0);
  ASSERT_NE(claw, nullptr);
  ASSERT_TRUE(claw->IsModelAttached());

  auto* trigger = static_cast<PTrigger*>(GetLevelObjectById(10));
  ASSERT_EQ(trigger->GetType(), PTrigger::kClawPoint);
  GamePlayUI* hud = GamePlayUI::GetInstance();
  constexpr uint32_t kUse = TriggerVolume::kInside | TriggerVolume::kInteraction;
  // Standing, the claw cannot be thrown.
  trigger->HandleVolume(kUse);
  EXPECT_FALSE(trigger->CanInteract());
  EXPECT_FALSE(hud->IsInteractHighlighted());
  EXPECT_EQ(mover->GetState(), ClawPathMover::kIdle);
  // In a leap it can: the button lights up and a press throws the claw at the hook.
  m_hero->GetOwnStateMachine().ChangeState(2, true, false);
  EXPECT_TRUE(trigger->CanInteract());
  trigger->HandleVolume(TriggerVolume::kInside);
  EXPECT_TRUE(hud->IsInteractHighlighted());
  trigger->HandleVolume(kUse);
  EXPECT_EQ(mover->GetState(), ClawPathMover::kRightOut);
  EXPECT_EQ(mover->GetRightClawEnd(), Vector3(10, 0, 4));
  EXPECT_EQ(mover->GetPath(), Path(0)->GetPath());

  // The claw leaves the hand and flies to the hook.
  mover->Update(40);
  EXPECT_FALSE(claw->IsModelAttached());
  EXPECT_NEAR((Vector3(claw->GetModel().GetPosition()) - mover->GetClawPosition(0)).Length(), 0.0f, 1e-4f);
  for (int i = 0; i < 10 && mover->GetRightProgress() < 1.0f; ++i) mover->Update(40);
  EXPECT_NEAR((Vector3(claw->GetModel().GetPosition()) - Vector3(10, 0, 4)).Length(), 0.0f, 1e-4f);
  mover->Stop();
  EXPECT_TRUE(claw->IsModelAttached()) << "back on the hand";
}

TEST_F(ClawPathTest, AClawInAnyWeaponSetGivesAMoverAndHangsOnItsChainDuringAnAttack) {
  constexpr int32_t kHand = 9;  // "Dummy_Hand_R", 2 up and 1 ahead of the walker's root
  GameplayData* data = AddRightClaw();
  data->m_chainDummyR = data->m_chainDummyL = 0;  // the chain starts at "Position_Dummy01"
  data->m_chainModel.m_modelId = objects_test::kCrate;
  // The claw only in the second set: the hero still needs a mover while he holds the first.
  WeaponSets& sets = m_hero->GetWeaponSets();
  sets.AllocSets(2);
  sets.AddWeapon(1, 70, kHand, -1);
  sets.SwitchSet(0, false);
  EXPECT_TRUE(ClawPathMover::IsSupported(*m_hero));
  sets.AllocSets(1);
  sets.AddWeapon(0, 70, kHand, -1);
  sets.SwitchSet(0, false);
  m_mover.Setup();

  // In an attack state the chain runs from its start to the claw where it hangs, at the hand, not
  // to wherever a claw last flew (never, here: the world's origin).
  m_hero->GetModelInstance().SetPosition(Vector3(20, 0, 0));
  m_hero->GetOwnStateMachine().ChangeState(3, true, false);
  ASSERT_EQ(m_hero->GetStateType(), 1);
  m_mover.Update(40);
  ASSERT_TRUE(m_mover.AreChainsShown());
  ClawPathMover* mover = &m_mover;
  ModelInstance& body = m_hero->GetModelInstance();
  body.GetDummyNode(kHand, 0);
  const Vector3 hand = body.GetDummyWorldPosition(kHand, 0);
  ASSERT_NE(mover->GetLink(9), nullptr);
  EXPECT_LT((Vector3(mover->GetLink(9)->GetPosition()) - hand).Length(), 1.0f);
}

TEST(ClawChain, JointsSagSidewaysAlongTheStraightLine) {
  Vector3 joints[11];
  ClawPathMover::ChainJoints(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 1, 0), joints);
  float angle = 0.0f;
  EXPECT_EQ(joints[0], Vector3(0, 0, 0));
  for (int i = 0; i < 10; ++i) {
    angle += 0.15707964f + static_cast<float>(i) * 0.07853982f;
    EXPECT_NEAR(joints[i + 1].x, static_cast<float>(i + 1), 1e-4f) << i;
    EXPECT_NEAR(joints[i + 1].y, 0.3f * std::sin(angle), 1e-5f) << i;
    EXPECT_EQ(joints[i + 1].z, 0.0f);
  }
}

}  // namespace
