// The character base on a real model with dummies and a real state machine: start from the
// definition, jump kinematics, root motion with rotation, the flag dispatch order, props by slot,
// mounting and dismounting, save and load, the shared hit-bit pool and the shadows' step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CharacterFixture.h"
#include "anim/AnimFixtures.h"
#include "game/application/ObjectTable.h"
#include "game/characters/Character.h"
#include "game/characters/CharacterProxy.h"
#include "game/characters/CharacterStateGraph.h"
#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/characters/MCDef.h"
#include "game/characters/MainCharacter.h"
#include "game/level/CollectableDef.h"
#include "game/level/GameplayData.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/level/DinamicModelMgr.h"
#include "game/level/PropDef.h"
#include "game/level/PropInstance.h"
#include "game/level/PropMgr.h"
#include "scene/AnimatedModel.h"
#include "scene/SceneNode.h"
#include "states/StatesFixture.h"
#include "tools/bake/writers/ModelWriter.h"

namespace {

const char* const kMachine = R"(
machine body 7
state idle
  attr StateType 0
  attr StateLabel 0
  on 16 -> idle
  anim 1
state walk
  attr StateType 0
  attr StateLabel 2
  anim 1
state ride
  attr StateType 0
  attr StateLabel 9
  anim 1
)";

// Records the hooks the flag word dispatches to, in order.
class Probe : public Character {
 public:
  explicit Probe(int32_t kind = kKindPlain) : m_kind(kind) {}
  int32_t GetKind() const override { return m_kind; }
  bool CanBePushLifted() const override { return pushLiftable; }
  void OnAttackStarted() override { calls.push_back("attack started"); }
  void OnAttackEnded() override { calls.push_back("attack ended"); }
  void OnHurtEnded() override { calls.push_back("hurt ended"); }
  void OnJumpStarted() override {
    calls.push_back("jump");
    if (realJump) Character::OnJumpStarted();
  }
  void OnStateType16Entered() override { calls.push_back("type 16"); }
  void OnFatalityStarted() override { calls.push_back("fatality"); }
  void OnRideStarted() override { calls.push_back("ride"); }
  void Remove() override { calls.push_back("remove"); }
  void Die(int32_t flag) override {
    calls.push_back("die");
    Character::Die(flag);
  }
  void Revive() override {
    calls.push_back("revive");
    Character::Revive();
  }
  void SetBrainEnabled(bool enabled, bool resume) override {
    (void)resume;
    brainEnabled = enabled;
  }
  std::vector<std::string> calls;
  bool realJump = true;
  bool pushLiftable = false;
  bool brainEnabled = true;

 private:
  int32_t m_kind;
};

class CharacterTest : public characters_test::PackedModelsTest {
 protected:
  void SetUp() override {
    PackedModelsTest::SetUp();
    bake::ModelRecord model;
    bake::NodeRecord root;
    root.name = "Bone";
    bake::NodeRecord movement;
    movement.name = "Movement_Dummy";
    movement.dummy = true;
    movement.parentIndex = 0;
    bake::NodeRecord ride = movement;
    ride.name = "Dummy_Ride";
    ride.position[2] = 1.5f;
    bake::NodeRecord aim = movement;
    aim.name = "Dummy_ProjectileTarget";
    aim.position[2] = 2.0f;
    model.nodes = {root, movement, ride, aim};
    bake::PackWriter models;
    models.Add("Body", bake::BuildModel(model));
    bake::PackWriter anims;
    anims.Add("Step", anim_test::MovingJoint({0, 1000}, {0, 0, 0, 0, 0, 0}));
    InstallPacks(models, anims);
    if (HasFatalFailure()) return;
    LoadMachines(m_library, kMachine, 7);
    if (HasFatalFailure()) return;
    m_def.m_model.m_modelId = 1;
    m_def.m_stateMachine = 7;
    m_def.m_health = 250.0f;
    m_def.m_mana = 80;
    Character::ClearHitBitPool();
  }
  void TearDown() override {
    m_characters.clear();
    CollisionWorld::DestroyInstance();
    PropMgr::Destroy();
    ObjectTable<PropDef>::DestroyInstance();
    PackedModelsTest::TearDown();
  }
  Probe& Make(int32_t kind = Character::kKindPlain) {
    m_characters.push_back(std::make_unique<Probe>(kind));
    Probe& c = *m_characters.back();
    c.LoadWithLibrary(nullptr, &m_library);
    c.SetDefinition(&m_def);
    c.Start();
    c.calls.clear();
    return c;
  }
  static Vector3 Position(const Character& c) {
    Vector3 p;
    c.GetCharacterPosition(p);
    return p;
  }

  StateMachineLibrary m_library;
  MCDef m_def;
  std::vector<std::unique_ptr<Probe>> m_characters;
};

TEST_F(CharacterTest, StartTakesModelMachineHealthAndManaFromTheDefinition) {
  Probe fresh;
  EXPECT_FLOAT_EQ(fresh.m_health, 100.0f);
  EXPECT_EQ(fresh.m_hitBit, -1);

  Probe& c = Make();
  EXPECT_TRUE(m_def.m_inUse);
  ASSERT_NE(m_def.GetGraph(), nullptr);
  EXPECT_EQ(c.GetStateMachine()->GetGraph(), m_def.GetGraph());  // shared, not copied
  EXPECT_EQ(c.GetStateMachine()->GetCurrentIndex(), 0);           // "DefaultState" 0
  EXPECT_FLOAT_EQ(c.m_health, 250.0f);
  EXPECT_FLOAT_EQ(c.m_mana, 80.0f);
  EXPECT_FLOAT_EQ(c.GetMaxHealth(), 250.0f);
  EXPECT_TRUE(c.m_propsVisible);
  EXPECT_EQ(c.GetModelInstance().GetDummyCount(4), 1);
  // The aim point is the projectile-target dummy, two units up.
  EXPECT_NEAR(c.GetTargetPoint().z, 2.0f, 1e-5f);

  // Back to its own machine with the default state asked: the definition's label 0 again.
  c.SetStateByLabel(2, Character::kStateLabelTable);
  EXPECT_EQ(c.GetStateMachine()->GetCurrentIndex(), 1);
  c.SetStateMachine(nullptr, true);
  EXPECT_EQ(c.GetStateMachine()->GetCurrentIndex(), 0);

  // A second character of the definition shares its graph.
  Probe& other = Make();
  EXPECT_EQ(other.GetStateMachine()->GetGraph(), m_def.GetGraph());
}

TEST_F(CharacterTest, FlagsDispatchInTheirOrderAndTheWordReturnsToOne) {
  Probe& c = Make();
  c.realJump = false;
  c.GetStateMachine()->m_flags = 0x1 | 0x4 | 0x8 | 0x20 | 0x40 | 0x200 | 0x400 | 0x800 | 0x1000;
  c.HandleStateFlags();
  const std::vector<std::string> expected = {"attack started", "attack ended", "hurt ended", "jump",
                                             "type 16",        "fatality",     "ride",       "remove"};
  EXPECT_EQ(c.calls, expected);
  EXPECT_EQ(c.GetStateMachine()->m_flags, 1u);
  // The word 1 means nothing new.
  c.calls.clear();
  c.HandleStateFlags();
  EXPECT_TRUE(c.calls.empty());
  // The fall flag starts a fall: downward acceleration and a cleared fall timer.
  c.m_fallTimer = 300;
  c.m_motion.m_verticalAcceleration = 5.0f;
  c.GetStateMachine()->m_flags = 0x10;
  c.HandleStateFlags();
  EXPECT_FLOAT_EQ(c.m_motion.m_verticalAcceleration, -40.0f);
  EXPECT_EQ(c.m_fallTimer, 0);
}

TEST_F(CharacterTest, AJumpPeaksAtItsHeightHalfwayThroughTheAnimation) {
  Probe& c = Make();
  CharacterState* state = c.GetStateMachine()->GetState(-1);
  ASSERT_NE(state, nullptr);
  state->m_jumpHeight = 2.0f;
  state->m_jumpWidth = 3.0f;
  state->m_yawDelta = 90.0f;
  c.GetModelInstance().PlayAnimation(1, false, true, 0);
  const float length = static_cast<float>(c.GetModelInstance().GetAnimationLength());
  ASSERT_EQ(length, 1000.0f);
  Quaternion before;
  c.GetRotation(before);
  c.GetModelInstance().SetPosition(Vector3(0, 0, 3));
  c.OnJumpStarted();

  // The yaw turn only aimed the hold check.
  Quaternion after;
  c.GetRotation(after);
  EXPECT_EQ(before, after);
  EXPECT_FLOAT_EQ(c.m_jumpStartHeight, 3.0f);
  EXPECT_FLOAT_EQ(c.m_jumpForwardSpeed, 3.0f);  // width over the animation's seconds
  const float v = c.m_motion.m_verticalSpeed;
  const float a = c.m_motion.m_verticalAcceleration;
  EXPECT_FLOAT_EQ(v, 4000.0f * 2.0f / length);
  EXPECT_FLOAT_EQ(a, -8000000.0f * 2.0f / (length * length));
  // Peak time v / |a| is half the animation (in seconds); peak height v² / 2|a| is the height.
  EXPECT_NEAR(v / -a, length * 0.0005f, 1e-5f);
  EXPECT_NEAR(v * v / (2.0f * -a), 2.0f, 1e-5f);

  // Below the start height the jump turns into its descent.
  c.GetModelInstance().SetPosition(Vector3(0, 0, 2.9f));
  c.m_fallTimer = 50;
  c.UpdateJump();
  EXPECT_EQ(c.m_fallTimer, 0);
}

TEST_F(CharacterTest, AJumpWithoutAnimationLengthSetsNoVerticalMotion) {
  Probe& c = Make();
  CharacterState* state = c.GetStateMachine()->GetState(-1);
  ASSERT_NE(state, nullptr);
  state->m_jumpHeight = 2.0f;
  c.GetModelInstance().ReleaseModel();
  c.m_motion.m_verticalSpeed = 7.0f;
  c.m_motion.m_verticalAcceleration = -3.0f;
  c.OnJumpStarted();
  EXPECT_EQ(c.m_motion.m_verticalSpeed, 0.0f);
  EXPECT_EQ(c.m_motion.m_verticalAcceleration, 0.0f);
}

TEST_F(CharacterTest, AJumpFromAHangWithNoHoldAheadIsNoJump) {
  Probe& c = Make();
  CharacterState* state = c.GetStateMachine()->GetState(-1);
  ASSERT_NE(state, nullptr);
  state->m_jumpHeight = 2.0f;
  c.GetModelInstance().PlayAnimation(1, false, true, 0);
  // Hanging with nothing to reach: the hold update ends the hang and the jump sets nothing.
  c.GetMovementController().SetMode(MovementController::kModeHanging);
  c.m_motion.m_verticalSpeed = 7.0f;
  c.OnJumpStarted();
  EXPECT_EQ(c.m_motion.m_verticalSpeed, 7.0f);
  EXPECT_EQ(c.m_jumpStartHeight, 0.0f);
  // On the ground the same jump goes ahead.
  c.GetMovementController().SetMode(MovementController::kModeGround);
  c.OnJumpStarted();
  EXPECT_FLOAT_EQ(c.m_motion.m_verticalSpeed, 4000.0f * 2.0f / 1000.0f);
}

TEST_F(CharacterTest, TheLiftHoverTakesTheHerosAirElementAndTheDifficulty) {
  BoxCollider floor(0, SurfaceFlags::kWalk, Vector3(0, 0, -0.5f), Quaternion(), Vector3(20, 20, 1));
  floor.CommitUpdate();
  CollisionWorld::GetInstance()->AddCollider(&floor);
  CollisionWorld::GetInstance()->Build();
  m_def.m_liftHeight = 2.0f;
  m_def.m_liftCenitHeight = 0.5f;  // the hover starts one unit up
  m_def.m_liftCenitTime = 400.0f;
  Probe& c = Make();
  c.pushLiftable = true;
  c.GetModelInstance().SetPosition(Vector3(0, 0, 1.5f));
  DifficultyModifier row = DifficultyModifier::Neutral();
  row.liftDurationMod = 0.5f;
  GameplayData::Get()->m_modifiers = {row};
  const int32_t savedDifficulty = g_difficulty;
  g_difficulty = 0;

  // A hero whose current set's three upgrades are all of the air element (1).
  MCDef heroDef;
  heroDef.m_airHurtLiftMult = 3.0f;
  MainCharacter hero;
  hero.SetDefinition(&heroDef);
  ObjectTable<CollectableDef>* collectables = ObjectTable<CollectableDef>::GetOrCreate();
  for (int32_t i = 0; i < 3; ++i) {
    auto* air = new CollectableDef();
    air->m_signGroup = 1;
    ASSERT_TRUE(collectables->Add(air, 900 + i));
  }
  hero.GetWeaponSets().AllocUpgrades(1);
  hero.GetWeaponSets().SwitchSet(0, false);
  for (int32_t i = 0; i < 3; ++i) hero.GetWeaponSets().SetUpgradeSlot(0, i, 900 + i);
  ASSERT_TRUE(hero.GetWeaponSets().HasElement(1));

  struct Case {
    MainCharacter* hero;
    int32_t hoverMs;
  };
  for (const Case& k : {Case{&hero, 600}, Case{nullptr, 200}}) {
    SCOPED_TRACE(k.hoverMs);
    g_hero = k.hero;
    c.m_liftState = Character::kLiftRising;
    c.m_motion.m_impulseTimeLeft = 0;
    c.UpdateLift();
    EXPECT_EQ(c.m_liftState, Character::kLiftHanging);
    EXPECT_EQ(c.m_lockTimer, -1);
    EXPECT_EQ(c.m_motion.m_impulseTimeLeft, k.hoverMs);
  }
  // Back below the hover height the hang ends once: falling, event 21, no lift.
  c.GetModelInstance().SetPosition(Vector3(0, 0, 0.5f));
  c.UpdateLift();
  EXPECT_EQ(c.m_liftState, Character::kLiftNone);
  EXPECT_EQ(c.m_motion.m_verticalAcceleration, -40.0f);
  c.m_motion.m_verticalAcceleration = 0.0f;
  c.UpdateLift();
  EXPECT_EQ(c.m_motion.m_verticalAcceleration, 0.0f);
  g_hero = nullptr;
  g_difficulty = savedDifficulty;
  GameplayData::Destroy();
  ObjectTable<CollectableDef>::DestroyInstance();
  m_characters.clear();
  CollisionWorld::GetInstance()->RemoveCollider(&floor);
}

TEST_F(CharacterTest, RootMotionIsTurnedIntoTheWorldAndTakesTheDummyRotation) {
  Probe& c = Make();
  SceneNode* dummy = c.GetModelInstance().GetDummyNode(4, 0);
  ASSERT_NE(dummy, nullptr);
  dummy->SetPosition(Vector3(0, 0, 0));
  dummy->SetRotation(Quaternion(0, 0, 0, 1));
  c.StoreRootMotionReference();
  // The character is turned 90 degrees about z (its front, -y, faces -x, where its facing
  // vector points); the dummy moves one unit along its +x and turns 90 degrees about z.
  const float s = std::sqrt(0.5f);
  c.SetRotation(Quaternion(0, 0, s, s));
  dummy->SetPosition(Vector3(1, 0, 0));
  dummy->SetRotation(Quaternion(0, 0, s, s));

  // While the model reports a restart (the start's animation) the dummy's jump is no motion.
  AnimatedModel* model = c.GetModelInstance().GetModel();
  ASSERT_TRUE(model->m_restarted);
  c.m_motion.m_stepDisplacement = Vector3(9, 9, 9);
  c.UpdateRootMotion(40);
  EXPECT_EQ(c.m_motion.m_stepDisplacement, Vector3(9, 9, 9));
  // The step's end takes the report and the dummy's pose as the new reference.
  c.TakeAnimationRestart();
  EXPECT_EQ(model->m_restarted, 0);
  EXPECT_EQ(c.m_rootMotionPosition, Vector3(1, 0, 0));
  c.m_rootMotionPosition = Vector3();
  c.m_rootMotionRotation = Quaternion(0, 0, 0, 1);

  c.m_rootRotation = false;
  c.UpdateRootMotion(40);
  // Turned as the model is: its +x goes to -y, as its front goes to its facing vector.
  EXPECT_NEAR(c.m_motion.m_stepDisplacement.x, 0.0f, 1e-5f);
  EXPECT_NEAR(c.m_motion.m_stepDisplacement.y, -1.0f, 1e-5f);
  const Vector3 front = MainCharacter::FacingVector(Quaternion(0, 0, s, s));
  EXPECT_NEAR(front.x, -1.0f, 1e-5f);
  EXPECT_EQ(c.m_motion.m_stepRotation, Quaternion(0, 0, 0, 1));
  // The reference moved along: a second step without change moves nothing.
  c.UpdateRootMotion(40);
  EXPECT_NEAR(c.m_motion.m_stepDisplacement.Length(), 0.0f, 1e-6f);

  // With root rotation the step turns by the dummy's change.
  dummy->SetRotation(Quaternion(0, 0, 1, 0));  // 180 degrees: another 90 from the last
  c.m_rootRotation = true;
  c.UpdateRootMotion(40);
  EXPECT_NEAR(c.m_motion.m_stepRotation.z, s, 1e-5f);
  EXPECT_NEAR(c.m_motion.m_stepRotation.w, s, 1e-5f);

  // An external velocity replaces the root motion: units per second times the step.
  c.m_externalVelocityActive = true;
  c.m_externalVelocity = Vector3(10, 0, 0);
  c.UpdateRootMotion(100);
  EXPECT_NEAR(c.m_motion.m_stepDisplacement.x, 1.0f, 1e-5f);
}

TEST_F(CharacterTest, PropsAttachBySlotAndTheGroundPropHidesBeforeTheOthersMove) {
  auto* def = new PropDef();
  ObjectTable<PropDef>::GetOrCreate()->Add(def, 5);
  Probe& c = Make();
  PropMgr* props = PropMgr::Get();
  c.AttachProp(5, 3);
  ASSERT_NE(c.GetProp(3), nullptr);
  EXPECT_EQ(props->GetCount(), 1);
  c.AttachProp(5, 3);  // replaces the slot's prop
  EXPECT_EQ(props->GetCount(), 1);
  c.AttachProp(99, 1);  // no such definition
  EXPECT_EQ(c.GetProp(1), nullptr);
  c.AttachProp(5, 6);  // no such slot
  EXPECT_EQ(props->GetCount(), 1);

  c.AttachProp(5, 0);
  c.GetProp(0)->Show();
  c.GetProp(3)->Hide();
  // No weapon drawn in the first set: the shown ground prop is hidden and the step ends there.
  c.UpdateProps();
  EXPECT_FALSE(c.GetProp(0)->IsShown());
  EXPECT_TRUE(c.GetShadows().m_show);  // no placed prop shown: the shadows may show
  // Hidden already: the loop goes on.
  c.UpdateProps();
  EXPECT_FALSE(c.GetProp(0)->IsShown());
  // A shown prop stands in for the shadows.
  c.GetProp(3)->Show();
  c.UpdateProps();
  EXPECT_FALSE(c.GetShadows().m_show);

  // Landing drops the air prop of slot 5.
  c.AttachProp(5, 5);
  ASSERT_NE(c.GetProp(5), nullptr);
  c.OnLanded();
  EXPECT_EQ(c.GetProp(5), nullptr);

  // Hidden props stay hidden when new ones arrive.
  c.SetPropsVisible(false);
  c.AttachProp(5, 2);
  EXPECT_FALSE(c.GetProp(2)->IsShown());
  c.RemoveProp(2);
  EXPECT_EQ(c.GetProp(2), nullptr);
  const int32_t before = props->GetCount();
  m_characters.clear();  // the destructor removes what is left
  EXPECT_EQ(props->GetCount(), before - 2);
}

TEST_F(CharacterTest, MountingAndDismounting) {
  Probe& rider = Make(Character::kKindHero);
  Probe& creature = Make(Character::kKindNpc);
  rider.m_team = 3;
  creature.m_team = 2;
  creature.GetModelInstance().SetPosition(Vector3(5, 0, 0));
  // The scene's transform pass of a frame.
  creature.GetModelInstance().GetDummyNode(15, 0)->UpdateWorldTransformRecursive();
  creature.m_target = &rider;
  CharacterShadows& shadows = rider.GetShadows();
  shadows.Allocate(1);
  shadows.SetShadow(0, 1, 0, Vector3(1, 1, 1), false, true);
  shadows.m_show = true;
  rider.SetVisible(true);
  ASSERT_TRUE(shadows.GetInstance(0)->IsVisible());

  rider.Mount(&creature, 9, 2, nullptr, 1.0f, 100.0f);
  // A ride holds the rider's shadows hidden.
  EXPECT_TRUE(shadows.m_held);
  EXPECT_FALSE(shadows.GetInstance(0)->IsVisible());
  EXPECT_EQ(rider.GetMount(), &creature);
  EXPECT_EQ(creature.GetRider(), &rider);
  EXPECT_EQ(creature.m_rideActor, 2);
  EXPECT_EQ(creature.m_team, 3);
  EXPECT_EQ(creature.m_friendlyTeams, std::vector<int32_t>{1});
  EXPECT_EQ(creature.m_target, nullptr);
  EXPECT_TRUE(creature.m_aiPaused);
  EXPECT_FALSE(creature.brainEnabled);
  EXPECT_TRUE(creature.GetModelInstance().m_staticPose);
  EXPECT_EQ(Position(rider), Vector3(5, 0, 0));  // a rider reports its mount's place

  // A dismount request of the mount goes to its rider, whose idle state takes event 16.
  creature.RequestDismount(true, false);

  rider.Mount(nullptr, 0, 0, nullptr, 0.0f, 0.0f);
  EXPECT_EQ(rider.GetMount(), nullptr);
  EXPECT_EQ(creature.GetRider(), nullptr);
  EXPECT_FALSE(shadows.m_held);
  EXPECT_TRUE(shadows.GetInstance(0)->IsVisible());
  EXPECT_EQ(creature.m_team, 1);
  EXPECT_TRUE(creature.m_friendlyTeams.empty());
  EXPECT_EQ(creature.m_rideActor, -1);
  EXPECT_EQ(rider.m_rideActor, -1);
  EXPECT_FALSE(creature.m_aiPaused);
  EXPECT_TRUE(creature.brainEnabled);
  EXPECT_FALSE(creature.GetModelInstance().m_staticPose);
  // The rider steps off at the mount's ride dummy.
  const Vector3 off = Position(rider);
  EXPECT_NEAR(off.x, 5.0f, 1e-4f);
  EXPECT_NEAR(off.z, 1.5f, 1e-4f);
  // Dismounting again does nothing.
  rider.Mount(nullptr, 0, 0, nullptr, 0.0f, 0.0f);
  EXPECT_EQ(creature.m_team, 1);
}

TEST_F(CharacterTest, TheModelInstancesCallsAnswerAsTheCharacter) {
  Probe& rider = Make();
  Probe& creature = Make();
  ModelInstance& model = rider.GetModelInstance();
  CharacterShadows& shadows = rider.GetShadows();
  shadows.Allocate(1);
  shadows.SetShadow(0, 1, 0, Vector3(1, 1, 1), false, true);
  shadows.m_show = true;

  // Visibility: the character's, shadows held with it.
  model.SetVisible(false);
  EXPECT_FALSE(model.IsVisible());
  EXPECT_TRUE(shadows.m_held);
  model.SetVisible(true);
  EXPECT_TRUE(model.IsVisible());
  EXPECT_TRUE(shadows.GetInstance(0)->IsVisible());

  // Rotation: the facing axes turn with the model (90 degrees about z: forward -y becomes +x).
  const float s = std::sqrt(0.5f);
  model.SetRotation(Quaternion(0, 0, s, s));
  Quaternion turned;
  rider.GetRotation(turned);
  EXPECT_EQ(turned, Quaternion(0, 0, s, s));
  MotionState expected;
  const Quaternion q(0, 0, s, s);
  expected.SetFacing(&q);
  EXPECT_EQ(rider.m_motion.m_axis[0], expected.m_axis[0]);

  // Root-motion reset: the reference from the "Movement_Dummy".
  rider.GetModelInstance().GetDummyNode(4, 0)->SetPosition(Vector3(0, 2, 0));
  model.ResetRootMotion();
  EXPECT_EQ(rider.m_rootMotionPosition, Vector3(0, 2, 0));

  // Position and rotation while riding: the mount's.
  creature.GetModelInstance().SetPosition(Vector3(7, 1, 0));
  creature.SetRotation(Quaternion(0, 0, 1, 0));
  rider.Mount(&creature, 9, 2, nullptr, 1.0f, 100.0f);
  EXPECT_EQ(model.GetPosition(), Vector3(7, 1, 0));
  EXPECT_EQ(model.GetRotation(), Quaternion(0, 0, 1, 0));
  rider.Mount(nullptr, 0, 0, nullptr, 0.0f, 0.0f);
}

TEST_F(CharacterTest, SaveAndLoadRestoreHealthManaAndTheDeadFlag) {
  Probe& c = Make();
  auto save = [&c](MemoryStream& out) {
    out.Open(MemoryStream::kModeWrite, 0, nullptr);
    EXPECT_TRUE(c.SaveState(out));
  };
  auto load = [&c](MemoryStream& out) {
    MemoryStream in;
    in.Open(MemoryStream::kModeRead, out.Tell(), out.Data());
    return c.LoadState(in);
  };
  c.m_health = 42.0f;
  c.m_mana = 7.0f;
  c.m_dead = true;
  MemoryStream deadSave;
  save(deadSave);
  c.m_health = 12.0f;
  c.m_mana = 0.0f;
  c.Revive();
  c.calls.clear();
  ASSERT_TRUE(load(deadSave));
  EXPECT_FLOAT_EQ(c.m_health, 42.0f);
  EXPECT_FLOAT_EQ(c.m_mana, 7.0f);
  EXPECT_TRUE(c.m_dead);
  EXPECT_EQ(c.calls, std::vector<std::string>{"die"});  // killed again, though it was alive

  c.Revive();
  c.m_health = 90.0f;
  MemoryStream liveSave;
  save(liveSave);
  c.m_dead = true;
  c.calls.clear();
  // A coral ring running at the load ends with it.
  c.m_coralState = 1;
  c.m_coralEffect.modelSlot = 3;
  ASSERT_TRUE(load(liveSave));
  EXPECT_EQ(c.m_coralState, -1);
  EXPECT_EQ(c.m_coralEffect.modelSlot, -1);
  EXPECT_FALSE(c.m_dead);
  EXPECT_FLOAT_EQ(c.m_health, 90.0f);
  EXPECT_EQ(c.calls, std::vector<std::string>{"revive"});
  EXPECT_EQ(c.GetStateMachine()->m_flags, 1u);

  // A record cut short is refused.
  MemoryStream cut;
  cut.Open(MemoryStream::kModeRead, liveSave.Tell() - 2, liveSave.Data());
  EXPECT_FALSE(c.LoadState(cut));
}

TEST_F(CharacterTest, AHitBitGoesBackToThePoolWhenItsCharacterGoes) {
  SlotBitset& pool = Character::HitBitPool();
  ASSERT_EQ(pool.bitCount, 128);
  {
    Probe& c = Make();
    c.m_hitBit = pool.NextFree();
    ASSERT_GE(c.m_hitBit, 0);
    pool.words[c.m_hitBit >> 5] |= 1u << (c.m_hitBit & 31);
    const int32_t bit = c.m_hitBit;
    m_characters.clear();
    EXPECT_EQ(pool.words[bit >> 5] & (1u << (bit & 31)), 0u);
  }
  // A level load empties the pool of bits whose owners never gave them back.
  pool.words[1] = 0xffu;
  Character::ClearHitBitPool();
  for (int32_t i = 0; i < pool.wordCount; ++i) EXPECT_EQ(pool.words[i], 0u);
}

TEST_F(CharacterTest, LiftsOnlyForPushLiftableCharacters) {
  Probe& c = Make();
  c.StartLift(500, 2.0f, 1.0f, Quaternion(0, 0, 0, 1), true, true);
  EXPECT_EQ(c.m_liftState, Character::kLiftNone);
  EXPECT_EQ(c.m_lockTimer, 0);
  c.pushLiftable = true;
  c.StartLift(0, 2.0f, 1.0f, Quaternion(0, 0, 0, 1), true, true);
  EXPECT_EQ(c.m_liftState, Character::kLiftNone);
  c.StartLift(500, 2.0f, 1.0f, Quaternion(0, 0, 0, 1), true, true);
  EXPECT_EQ(c.m_liftState, Character::kLiftRising);
  EXPECT_EQ(c.m_lockTimer, 500);
  EXPECT_EQ(c.m_lockClock, 0);

  // Over t seconds: a peak of H at t / 2; forward D at a steady speed, or from 2D / t slowing to
  // a stop after D when there is no height. Facing -y with the identity rotation.
  struct Case {
    float distance, height;
    float speed, deceleration;
  };
  const float t = 0.5f;
  for (const Case& k : {Case{2.0f, 1.0f, 4.0f, 0.0f}, Case{2.0f, 0.0f, 8.0f, 16.0f}}) {
    SCOPED_TRACE(k.height);
    c.m_motion.m_impulseTimeLeft = 0;
    c.StartLift(500, k.distance, k.height, Quaternion(0, 0, 0, 1), false, false);
    EXPECT_EQ(c.m_liftState, Character::kLiftNone);
    const float v = c.m_motion.m_verticalSpeed, a = c.m_motion.m_impulseHeight;
    EXPECT_FLOAT_EQ(v, 4.0f * k.height / t);
    EXPECT_FLOAT_EQ(a, 8.0f * k.height / (t * t));
    if (k.height > 0.0f) {
      EXPECT_FLOAT_EQ(v / a, t / 2.0f);
      EXPECT_FLOAT_EQ(v * v / (2.0f * a), k.height);
    }
    EXPECT_FLOAT_EQ(c.m_motion.m_impulseVelocity[1], -k.speed);
    EXPECT_FLOAT_EQ(c.m_motion.m_impulseAcceleration[1], k.deceleration);
    EXPECT_EQ(c.m_motion.m_impulseTimeLeft, 500);
    // A decelerated push stops after D: v0 t - dec t^2 / 2.
    EXPECT_FLOAT_EQ(k.deceleration > 0.0f ? k.speed * t - k.deceleration * t * t / 2.0f : k.speed * t, k.distance);
  }
}

TEST_F(CharacterTest, TheStepPlacesTheShadowsUnderTheCharacterUnlessFrozen) {
  BoxCollider floor(0, SurfaceFlags::kWalk, Vector3(0, 0, -0.5f), Quaternion(), Vector3(20, 20, 1));
  floor.CommitUpdate();
  CollisionWorld::GetInstance()->AddCollider(&floor);
  CollisionWorld::GetInstance()->Build();
  Probe& c = Make();
  CharacterShadows& shadows = c.GetShadows();
  shadows.Allocate(1);
  shadows.SetShadow(0, 1, 0, Vector3(1, 1, 1), false, true);
  ASSERT_TRUE(shadows.IsEnabled(0));
  c.GetModelInstance().SetPosition(Vector3(3, 4, 0.5f));
  // The first step's props tell the shadows they may show; the second shows them.
  c.Update(40);
  c.Update(40);
  const Vector3 at = shadows.GetInstance(0)->GetPosition();
  EXPECT_NEAR(at.x, 3.0f, 1e-5f);
  EXPECT_NEAR(at.y, 4.0f, 1e-5f);
  EXPECT_NEAR(at.z, CharacterShadows::kHeightOffset, 1e-5f);
  EXPECT_TRUE(shadows.GetInstance(0)->IsVisible());

  // Hiding the character holds its shadows hidden whatever the movement finds.
  c.SetVisible(false);
  c.Update(40);
  EXPECT_FALSE(shadows.GetInstance(0)->IsVisible());
  c.SetVisible(true);
  EXPECT_TRUE(shadows.GetInstance(0)->IsVisible());

  // A frozen state skips the movement part of the step, shadows included.
  c.GetModelInstance().SetPosition(Vector3(-2, 1, 0));
  c.GetStateMachine()->GetState(-1)->m_flags |= MovementController::kStateFrozen;
  c.Update(40);
  EXPECT_NEAR(shadows.GetInstance(0)->GetPosition().x, 3.0f, 1e-5f);
  m_characters.clear();
  CollisionWorld::GetInstance()->RemoveCollider(&floor);
}

}  // namespace

namespace {

TEST(CharacterProxyTest, FollowsItsSourcePointAtOnceAndIsNoOtherKind) {
  float eye[3] = {1.0f, 2.0f, 3.0f};
  CharacterProxy proxy(eye);
  EXPECT_EQ(proxy.GetKind(), 3);
  Vector3 p;
  proxy.GetCharacterPosition(p);
  EXPECT_EQ(p, Vector3(1, 2, 3));
  eye[0] = -4.0f;  // no update of the proxy in between
  proxy.GetCharacterPosition(p);
  EXPECT_EQ(p, Vector3(-4, 2, 3));
  float model[3] = {};
  proxy.GetPosition(model);
  EXPECT_EQ(model[0], -4.0f);
  EXPECT_EQ(model[2], 3.0f);
}

}  // namespace
