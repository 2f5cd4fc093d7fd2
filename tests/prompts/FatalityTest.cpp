// Finishing moves on real NPCs and a real hero standing on a floor of the collision world, with
// state machines compiled from source: candidates by health band (deferred through a hurt
// state), the reach with its hysteresis, the choice by a touch on the icon, the start's placement,
// the chord window posting one input, and the held-back damage applied once at the end.
#include <gtest/gtest.h>

#include <fstream>

#include "game/characters/FatalityMgr.h"
#include "game/characters/MiniGame.h"
#include "game/characters/NPCDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/LevelSettings.h"
#include "input/TouchFixture.h"
#include "prompts/PromptFixture.h"
#include "render/RenderDriver.h"
#include "scene/Camera.h"
#include "states/StatesFixture.h"
#include "tests/npcs/NpcFixture.h"

namespace prompts_test {
namespace {

// Drives the finishing-move code from the first hit to the final damage, using state machines
// compiled from this text. The fixture places a hero and victims on one floor. Each test then
// moves a victim along the same path: a hit or an animation window makes it a candidate, range and
// touch choose it, and StartFatality and UpdateActive play the move. FatalityMgr, MiniGame and
// GamePlayUI are reached through static calls and outlive a test, so TearDown must reset them.
// ChangeState takes a state's position within its machine, counted from 0, so reordering states
// here changes what the tests enter.
const char* const kMachines = R"(
machine hero 7
state idle
  attr StateType 0
  attr StateLabel 1
  anim 1
state finish
  attr StateType 20
  attr FatalityLabel 2
  input 0 6 -> done value 9
  anim 1
    track TRIGGER_0
      event 0 1000 0
state done
  attr StateType 20
  attr FatalityLabel 3
  anim 1
state slide
  attr StateType 20
  attr FatalityLabel 4
  fattr ZoomTransitionTime 400
  anim 1
machine victim 8
state idle
  attr StateType 0
  attr StateLabel 0
  anim 1
state hurt
  attr StateType 8
  attr StateLabel 3
  anim 1
state weak
  attr StateType 0
  attr StateLabel 38
  anim 1
state finished
  attr StateType 20
  attr FatalityLabel 2
  anim 1
state open
  attr StateType 0
  attr StateLabel 41
  anim 1
    track FATALITY_0
      event 0 1000 0
state frozen
  attr StateType 7
  attr StateLabel 42
  anim 1
    track FATALITY_0
      event 0 1000 0
)";

// A driver whose viewport is the landscape screen, for the icon's screen point.
class ViewDriver : public RenderDriver {
 public:
  // The 480 by 320 size must agree with the aspect ratio of 1.5 given to the camera in the touch
  // test, or the projected icon point would be stretched.
  ScreenRect GetViewport() override { return ScreenRect{0, 0, 480, 320}; }
};

class FatalityTest : public npcs_test::NpcTest {
 protected:
  // The order matters: the base fixture comes first, then the models and machines that the
  // characters load, then the floor they are dropped on, and only then the hero.
  void SetUp() override {
    NpcTest::SetUp();
    // Model 3: the victim, with the hero's spot 1.5 in front of it and the camera's look offset.
    bake::PackWriter models;
    models.Add("Body", BodyModel());
    models.Add("Host", HostModel());
    models.Add("Victim", VictimModel());
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    // The cache lets go of the pack before it is closed and reopened, and is reset before it gets
    // the new one, so no model from the base fixture's pack is served in place of these.
    ModelCache::SetPack(nullptr);
    m_models.Close();
    ASSERT_TRUE(m_models.Open(InternedString("models")));
    ModelCache::Reset();
    ModelCache::SetPack(&m_models);
    std::ofstream(m_bundle + "/states_game", std::ios::binary) << states_test::Compile(kMachines);
    ASSERT_TRUE(m_library.Read("states_game", 0));
    // Both machines are marked between the read and the reload, so the reload already finds them
    // in use. The Init calls for the hero (7) and for each victim (8) depend on it.
    m_library.MarkUsed(7);
    m_library.MarkUsed(8);
    ASSERT_TRUE(m_library.Reload("states_game"));
    // With its centre at -0.5 and a height of 1, the floor's top face lies at z = 0, the height
    // the tests use for their expected positions.
    Box(Vector3(0, 0, -0.5f), Vector3(100, 100, 1));
    Build();
    MainCharacter* hero = MakeHero(Vector3(0, 5, 0));
    // The width of 0.8 enters the candidate's reach, as does the victim's equal width set below.
    // Changing either one moves the limits that the range test checks.
    hero->m_collisionSize = Vector3(0.8f, 0.8f, 2.0f);
    hero->Start();
    hero->GetModelInstance().SetPosition(Vector3(0, 5, 0));
    Ground(hero);
    hero->GetOwnStateMachine().Init(hero, &m_library, 7);
    hero->GetOwnStateMachine().ChangeState(0, true, false);

    m_def.m_enableFatality = true;
    // With 100 health the percentages read directly as points: a hit that leaves 25 is inside the
    // band from 5 to 30, while 40 is above it and 4 below.
    m_def.m_enableFatalityPct = 30.0f;
    m_def.m_disableFatalityPct = 5.0f;
    // Both distances are stored squared, so they stand for 1 and 2 units.
    m_def.m_minDistanceSq = 1.0f;
    m_def.m_maxDistanceSq = 4.0f;
    m_def.m_health = 100.0f;
    m_def.m_aiType = 1;
    m_def.m_collision.m_size = Vector3(0.8f, 0.8f, 2.0f);
    m_def.m_model.m_modelId = 3;
    m_def.m_fShadowModel = 1;  // the ring under a candidate
    FatalityMgr::Init();
    // The global platform is saved here and put back in TearDown, because the replacement is a
    // member of this fixture and dies with it.
    m_savedPlatform = g_platform;
    m_platform.m_renderDriver = &m_driver;
    g_platform = &m_platform;
  }
  // The manager is reset before the base class tears down, since it still points at the last
  // victim: ending a move does not clear it.
  void TearDown() override {
    FatalityMgr::Reset();
    MiniGame::Destroy();
    GamePlayUI::DestroyInstance();
    FatalityTutorialSwitches::pending = false;
    FatalityTutorialSwitches::iconShown = false;
    g_platform = m_savedPlatform;
    // The camera is a local of the touch test and is already destroyed when this runs, so the
    // driver must not keep its address.
    m_driver.SetCamera(nullptr);
    NpcTest::TearDown();
  }
  static std::string VictimModel() {
    bake::ModelRecord record;
    bake::NodeRecord root;
    root.name = "Root";
    record.nodes.push_back(root);
    record.nodes.push_back(npcs_test::DummyNode("Position_Dummy", 0, 0, 0));
    record.nodes.push_back(npcs_test::DummyNode("FinalPosition_Dummy", 0, 0, 0));
    // The spot lies along -y in the model's own space, so it turns with the victim. Its length of
    // 1.5 is the distance expected between the pair once a move starts.
    record.nodes.push_back(npcs_test::DummyNode("Dummy_Fatality", 0, -1.5f, 0));
    record.nodes.push_back(npcs_test::DummyNode("Dummy_CamFatality", 1, 2, 1.5f));
    return bake::BuildModel(record);
  }
  // Builds a victim in its idle state with full health. The definition comes before the model is
  // used, because it names the model, and the dummy offsets are refreshed by hand as no animation
  // has run yet. The fixture owns the NPC through a pointer, so the returned address stays valid
  // when more victims are added.
  npcs_test::ProbeNpc* Victim(const Vector3& at) {
    auto npc = std::make_unique<npcs_test::ProbeNpc>();
    npc->LoadWithLibrary(nullptr, &m_library);
    npc->ApplyDefinition(&m_def);
    if (AnimatedModel* model = npc->GetModelInstance().GetModel()) model->UpdateDummyOffsets();
    npc->GetOwnStateMachine().Init(npc.get(), &m_library, 8);
    npc->GetOwnStateMachine().ChangeState(0, true, false);
    npc->GetModelInstance().SetPosition(at);
    Ground(npc.get());
    m_npcs.push_back(std::move(npc));
    return m_npcs.back().get();
  }
  // A hit as the hit computation deals it: counted, then taken.
  static void Hit(Npc* npc, float damage) {
    npc->CountHurt(g_hero, damage);
    npc->TakeHit(g_hero, damage, true);
  }
  static void MoveTo(Npc* npc, const Vector3& at) {
    npc->GetModelInstance().SetPosition(at);
    Ground(npc);
  }
  // On the floor with its footing, as a ground step leaves it.
  static void Ground(Character* c) {
    c->GetMovementController().DropToGround();
    c->GetMovementController().UpdateGround(40);
  }
  // Searches the manager's own list instead of asking the candidate for its id, so the tests can
  // check that the two agree.
  static bool Listed(Npc* npc) {
    for (FatalityCandidate* c : FatalityMgr::GetCandidates())
      if (c->GetNpc() == npc) return true;
    return false;
  }

  StateMachineLibrary m_library;
  NPCDef m_def{nullptr};
  ViewDriver m_driver;
  ::Platform m_platform;
  ::Platform* m_savedPlatform = nullptr;
};

TEST_F(FatalityTest, AHitLeavingHealthInsideTheBandMakesACandidateAndBelowItRemovesIt) {
  npcs_test::ProbeNpc* npc = Victim(Vector3(0, 3, 0));
  Hit(npc, 60.0f);  // 40 left: above the band
  EXPECT_FALSE(Listed(npc));
  Hit(npc, 15.0f);  // 25
  EXPECT_TRUE(Listed(npc));
  // The id is the candidate's place in the manager's list, and -1 means it is not listed.
  EXPECT_EQ(npc->GetFatalityCandidate().GetId(), 0);
  EXPECT_TRUE(npc->Took(FatalityMgr::kCandidateLabel));
  EXPECT_TRUE(npc->GetShadows().IsEnabled(1)) << "the ring shows";
  Hit(npc, 21.0f);  // 4: below the band
  EXPECT_FALSE(Listed(npc));
  EXPECT_EQ(npc->GetFatalityCandidate().GetId(), -1);
  EXPECT_FALSE(npc->GetShadows().IsEnabled(1));

  npcs_test::ProbeNpc* other = Victim(Vector3(2, 3, 0));
  npcs_test::ProbeNpc* third = Victim(Vector3(-2, 3, 0));
  // Each hit leaves 25 health, inside the band. The list is empty by now, so the first of the two
  // gets place 0 and the second place 1.
  Hit(other, 75.0f);
  Hit(third, 75.0f);
  ASSERT_EQ(third->GetFatalityCandidate().GetId(), 1);
  // Takes the remaining 25 points. The entry at place 0 goes, and the last one moves into the gap,
  // so its id must change from 1 to 0 along with it.
  Hit(other, 25.0f);  // a killing hit: removed through the death
  EXPECT_TRUE(other->m_dead);
  EXPECT_FALSE(Listed(other));
  EXPECT_EQ(third->GetFatalityCandidate().GetId(), 0) << "the last entry took the freed place";
}

TEST_F(FatalityTest, AHitDuringAHurtStateAddsTheCandidateWhenTheHurtEnds) {
  npcs_test::ProbeNpc* npc = Victim(Vector3(0, 3, 0));
  // Label 3 is the hurt state of type 8. It must be entered before the hit, because the state at
  // that moment decides whether the candidate is added or only marked as pending.
  npc->SetStateByLabel(3, Character::kStateLabelTable);
  ASSERT_EQ(npc->GetStateType(), FatalityMgr::kHurtStateType);
  Hit(npc, 75.0f);
  EXPECT_FALSE(Listed(npc));
  EXPECT_TRUE(npc->IsFatalityPending());
  npc->OnHurtEnded();
  EXPECT_TRUE(Listed(npc));
  EXPECT_TRUE(npc->Took(FatalityMgr::kCandidateLabel));
  EXPECT_FALSE(npc->IsFatalityPending());
}

// No hit is dealt here, so health stays at 100, far above the band. Only the animation's window
// can open the candidate.
TEST_F(FatalityTest, AFrozenBrainStateLeavesTheCandidateRecordAsItIs) {
  npcs_test::ProbeNpc* npc = Victim(Vector3(0, 3, 0));
  FatalityCandidate& c = npc->GetFatalityCandidate();
  // Both states open a finishing-move window over their whole animation; the second freezes the
  // NPC's brain (state flag 0x100).
  npc->GetOwnStateMachine().ChangeState(5, true, false);
  ASSERT_NE(npc->GetCurrentStateInfo()->flags & Npc::kStateFrozenBrain, 0u);
  // Three steps make 120 ms, well inside the window of 0 to 1000, so time cannot be why the
  // candidate is missing.
  for (int i = 0; i < 3; ++i) npc->Update(40);
  EXPECT_LT(c.GetId(), 0) << "a frozen NPC does not become a candidate";
  npc->GetOwnStateMachine().ChangeState(4, true, false);
  for (int i = 0; i < 3; ++i) npc->Update(40);
  EXPECT_GE(c.GetId(), 0) << "the same window opens it once the brain runs";
}

// The margin is 0.25 in squared units on both sides. A shown candidate is held up to 5.28 + 0.25 =
// 5.53 and down to 1 - 0.25 = 0.75, which is why 5.4 and 0.8 hold while 5.6 and 0.7 do not.
TEST_F(FatalityTest, ACandidateShowsInReachAndStaysUntilAQuarterBeyond) {
  npcs_test::ProbeNpc* npc = Victim(Vector3(0, 3, 0));
  Hit(npc, 75.0f);
  FatalityCandidate& c = npc->GetFatalityCandidate();
  // Reach: 0.8^2 + 0.8^2 + MaxDistance^2 = 5.28 squared units; MinDistance^2 = 1.
  struct Case {
    float d2;
    bool visible;
    const char* why;
  } cases[] = {
      {5.4f, false, "beyond the reach"},       {5.2f, true, "inside the reach"},
      {5.4f, true, "held within the margin"},  {5.6f, false, "a quarter beyond"},
      {0.9f, false, "nearer than MinDistance"}, {2.0f, true, "inside again"},
      {0.8f, true, "the margin holds it"},     {0.7f, false, "a quarter nearer"},
  };
  // The cases run on one candidate and each starts from the visibility the previous one left. That
  // is how 5.4 can be hidden the first time and shown the second, so the order must be kept.
  for (const Case& k : cases) {
    MoveTo(npc, Vector3(0, 5 - std::sqrt(k.d2), 0));
    c.UpdateRange();
    EXPECT_EQ(c.IsVisible(), k.visible) << k.why << " at " << k.d2;
  }
  // At 1.5 units the squared distance is 2.25, well within reach, so only the side the hero faces
  // can hide the candidate.
  MoveTo(npc, Vector3(0, 6.5f, 0));
  c.UpdateRange();
  EXPECT_FALSE(c.IsVisible()) << "behind the hero";
}

TEST_F(FatalityTest, ATouchOnTheIconChoosesTheVictimAndDisarmsTheSelection) {
  npcs_test::ProbeNpc* npc = Victim(Vector3(0, 3, 0));
  Hit(npc, 75.0f);
  FatalityCandidate& c = npc->GetFatalityCandidate();
  c.UpdateRange();
  ASSERT_TRUE(c.IsVisible());
  // A camera behind the hero looking along -y at the pair.
  Quaternion look;
  DirectionToRotation(look, nullptr, nullptr, Vector3(0, -1, 0), Vector3(0, 0, 1));
  Camera camera(nullptr, Vector3(0, 12, 1.5f), look);
  camera.SetAspectRatio(1.5f);
  // The camera is updated after its aspect ratio is set and before the projection below uses it.
  camera.Update();
  m_driver.SetCamera(&camera);
  Vector3 icon = Vector3(0, 3, 0) + c.GetIconOffset();
  // The point is converted in place: afterwards x and y are screen pixels and no longer a world
  // position.
  ASSERT_TRUE(WorldToScreen(icon));
  const int32_t x = static_cast<int32_t>(icon.x), y = static_cast<int32_t>(icon.y);

  GamePlayUI* hud = GamePlayUI::GetInstance();
  FatalityTutorialSwitches::pending = true;
  FatalityTutorialSwitches::iconShown = false;
  FatalityMgr::DrawIcons();
  EXPECT_TRUE(hud->IsFatalitySignShown()) << "the weapon-set selector shows the sign";
  EXPECT_TRUE(FatalityTutorialSwitches::iconShown) << "the armed tutorial hears of it";
  hud->Draw();
  EXPECT_FALSE(hud->IsFatalitySignShown()) << "for one frame";

  EXPECT_EQ(c.HandleTouch(x + 40, y), 0) << "beside the icon";
  EXPECT_EQ(FatalityMgr::GetVictim(), nullptr);
  // The touch zone is larger than the 30 pixels tried here on both axes, yet ends before the 40
  // pixels to the side that missed above.
  EXPECT_EQ(c.HandleTouch(x + 30, y - 30), 1);
  EXPECT_EQ(FatalityMgr::GetVictim(), npc);
  EXPECT_FALSE(FatalityMgr::IsSelectionArmed());
  EXPECT_FALSE(FatalityMgr::CanChoose());
  EXPECT_FALSE(npc->GetShadows().IsEnabled(1)) << "the rings go with the choice";

  FatalityMgr::Update(nullptr, 40);  // no sequence started: the selection comes back
  EXPECT_TRUE(FatalityMgr::IsSelectionArmed());
  EXPECT_TRUE(npc->GetShadows().IsEnabled(1));
}

TEST_F(FatalityTest, WithoutZoomTimeThePairStandsOnItsTargetsAtTheStart) {
  npcs_test::ProbeNpc* npc = Victim(Vector3(1, 3, 0));
  FatalityMgr::SetVictim(npc);
  // Label 2 selects the hero's finish state, which sets no ZoomTransitionTime, so both are placed
  // within this call and no update is needed before the checks.
  FatalityMgr::StartFatality(2, 0);
  ASSERT_TRUE(FatalityMgr::IsActive());
  EXPECT_EQ(g_hero->GetStateType(), FatalityMgr::kFatalityStateType);
  EXPECT_EQ(npc->GetStateType(), FatalityMgr::kFatalityStateType);
  Vector3 h, v;
  g_hero->GetCharacterPosition(h);
  npc->GetCharacterPosition(v);
  EXPECT_EQ(h, FatalityMgr::GetHeroTarget());
  EXPECT_EQ(v, FatalityMgr::GetVictimTarget());
  // The hero was put on the victim's fatality spot, 1.5 in front of it towards the hero; the pair
  // then stands across the view from the camera (at the origin here) through their middle.
  const Vector3 v0(1, 3, 0), toHero = Vector3(-1, 2, 0) * (1.0f / std::sqrt(5.0f));
  // In numbers, the spot is about (0.329, 4.342) and the middle about (0.665, 3.671), halfway
  // between the victim and the spot.
  const Vector3 spot = v0 + toHero * 1.5f, middle = v0 + toHero * 0.75f;
  EXPECT_NEAR((h - v).Length(), 1.5f, 1e-3f);
  EXPECT_NEAR(((h + v) * 0.5f - middle).Length(), 0.0f, 1e-3f);
  Vector3 view = middle;
  view.Normalize();
  // A zero dot product means the line between the two is at right angles to the view, so neither
  // hides the other from the camera.
  EXPECT_NEAR((h - v).Dot(view), 0.0f, 1e-3f);
  EXPECT_LT((h - spot).LengthSquared(), (v - spot).LengthSquared()) << "the hero takes the nearer point";
  EXPECT_FALSE(g_hero->GetMovementController().IsSeparationEnabled());
  EXPECT_FALSE(IsAIEnabled());
  EXPECT_FALSE(g_hero->m_externalVelocityActive);
}

TEST_F(FatalityTest, WithZoomTimeBothWalkToTheirTargetsUnderForcedMoves) {
  npcs_test::ProbeNpc* npc = Victim(Vector3(1, 3, 0));
  FatalityMgr::SetVictim(npc);
  // Label 4 is the slide state, whose ZoomTransitionTime of 400 turns the instant placement into a
  // timed approach.
  FatalityMgr::StartFatality(4, 0);
  ASSERT_EQ(g_hero->GetStateType(), FatalityMgr::kFatalityStateType);
  EXPECT_TRUE(g_hero->m_externalVelocityActive);
  EXPECT_TRUE(npc->m_externalVelocityActive);
  // Ten steps of 40 ms use up exactly the 400 ms, after which the timer reads -1 and both forced
  // moves must be released.
  for (int i = 0; i < 10; ++i) FatalityMgr::UpdateActive(40);
  EXPECT_EQ(FatalityMgr::GetApproachTimer(), -1) << "400 ms of approach";
  EXPECT_FALSE(g_hero->m_externalVelocityActive);
  EXPECT_FALSE(npc->m_externalVelocityActive);
}

TEST_F(FatalityTest, AChordCompletedInItsWindowPostsOneInputAndTheHeldBackDamageLandsOnceAtTheEnd) {
  input_test::TouchSim touches;
  std::unique_ptr<Sprite> bank = LoadBank(PromptBank());
  MiniGame::Get()->Init(&touches.m_touches, nullptr, bank.get());
  npcs_test::ProbeNpc* npc = Victim(Vector3(0, 3, 0));
  FatalityMgr::SetVictim(npc);
  FatalityMgr::StartFatality(2, 0);
  // Passing -1 fetches the current state. Its transition "input 0 6 -> done value 9" is the first
  // one, hence index 0, and the value 9 has bits 0 and 3 set, the L1 and R1 buttons.
  FatalityMgr::OnHeroFatalityState(g_hero->GetStateMachine()->GetState(-1));
  EXPECT_EQ(FatalityMgr::GetChordTransition(), 0);
  MiniGame* prompt = MiniGame::Get();
  EXPECT_TRUE(prompt->IsShown());
  EXPECT_EQ(prompt->GetType(), 4);

  // The victim's states deal 30 and 45 while the sequence runs.
  FatalityMgr::AddVictimDamage(30.0f);
  // The sum of 75 is held by the manager, so the victim keeps its 100 health and cannot die in the
  // middle of the move.
  FatalityMgr::AddVictimDamage(45.0f);
  EXPECT_EQ(npc->m_health, 100.0f);

  touches.Step([&] { FatalityMgr::UpdateActive(40); });
  EXPECT_TRUE(FatalityMgr::IsChordShown()) << "the window is open at time 0";
  EXPECT_TRUE(prompt->IsRequired(0) && prompt->IsRequired(3));
  // L1 and R1 pressed in one step: the prompt completes the chord, the manager posts it.
  touches.Began(1, kChordX[0], kChordY[0]);
  touches.Began(2, kChordX[3], kChordY[3]);
  touches.Step([&] {
    // The prompt has to update before the manager: a completed chord can be read for one step
    // only, and in the other order the manager would look too early.
    prompt->Update(40);
    FatalityMgr::UpdateActive(40);
  });
  EXPECT_EQ(prompt->GetChordMask(), 9);
  EXPECT_EQ(g_hero->GetStateMachine()->GetState(-1)->GetSubLabel(), 3) << "the chord's branch";
  EXPECT_EQ(g_hero->GetStateMachine()->GetInput(FatalityMgr::kChordInputSlot), -1) << "the one input was used";
  // The fingers are still down in this extra step, which shows that holding the buttons does not
  // post the chord again.
  touches.Step([&] {
    prompt->Update(40);
    FatalityMgr::UpdateActive(40);
  });
  EXPECT_EQ(g_hero->GetStateMachine()->GetInput(FatalityMgr::kChordInputSlot), -1) << "nothing posted later";

  // Label 1 is the hero's idle state of type 0. Leaving the fatality type is what makes the next
  // UpdateActive end the sequence and apply the 75 points.
  g_hero->SetStateByLabel(1, Character::kStateLabelTable);  // the move's last state is left
  FatalityMgr::UpdateActive(40);
  EXPECT_FALSE(FatalityMgr::IsActive());
  EXPECT_FLOAT_EQ(npc->m_health, 25.0f) << "one hit of 75";
  EXPECT_EQ(FatalityMgr::GetVictimDamage(), 0.0f);
  EXPECT_FALSE(prompt->IsShown());
  EXPECT_TRUE(IsAIEnabled());
  EXPECT_TRUE(g_hero->GetMovementController().IsSeparationEnabled());
  // Ending a second time finds a held-back sum of zero, so health stays at 25.
  FatalityMgr::EndFatality();
  EXPECT_FLOAT_EQ(npc->m_health, 25.0f) << "nothing held back is applied twice";
  EXPECT_EQ(FatalityMgr::GetVictim(), npc) << "the victim stays set until a reset";
}

}  // namespace
}  // namespace prompts_test
