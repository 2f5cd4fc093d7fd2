// The demo's boss levels as the baker makes them, played through the gameplay state: the
// Manticore's tail ride in level 3 from the first strike to the win, Selene's air attacks from
// her route there, level 3's pests (a clinging leech, a coral ring, warts bursting into leeches)
// and level 2's flight up the Colossus's lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/ObjectTable.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ColossusBoss.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ManticoreBoss.h"
#include "game/characters/MiniGame.h"
#include "game/characters/Npc.h"
#include "game/characters/Projectile.h"
#include "game/characters/ProjectilePool.h"
#include "game/characters/SeleneBoss.h"
#include "game/characters/WeaponInstance.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/PlacementBlock.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

int32_t Label(Character* c) {
  const CharacterStateInfo* state = c->GetCurrentStateInfo();
  return state ? state->stateLabel : -1;
}


// The tail plays that animation of the boss's record.
bool Plays(ManticoreBoss* boss, int32_t which) {
  ModelInstance* tail = boss->GetTail();
  return tail && tail->GetAnimationId() == boss->GetTailAnim(which);
}


class DemoCreatures : public DemoLevelTest {
 protected:
  void SetUp() override {
    DemoLevelTest::SetUp();
    s_input = {};
    ManticoreBoss::SetInputSource(&Input);
  }
  void TearDown() override {
    ManticoreBoss::SetInputSource(nullptr);
    DemoLevelTest::TearDown();
  }
  static ManticoreBoss::HudInput Input() { return s_input; }
  static inline ManticoreBoss::HudInput s_input;
};

// The hero waits by floor tile C within the tail's reach and steps aside from each strike: the
// first cracks the tile, the second breaks it, the third sticks in it. Within its 4 s he climbs
// on (the run, label 2, to the tail's grip), hangs on while it lifts him (label 30; the chord it
// asks is left unanswered, so he hangs on, 34), rides it
// and strikes when the swaying tail and the head line up: the win drops him to the fall (label
// 11) and the win script ends the level, leading on to level 4.
TEST_F(DemoCreatures, TheHeroRidesTheManticoresTailToItsWin) {
  GameplayState* state = LoadAndPlay(3);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  ASSERT_NE(g_hero, nullptr);
  auto* manticore = static_cast<ManticoreBoss*>(GetLevelObjectById(300));
  ModelInstance* tail = manticore->GetTail();
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->GetDummyCount(0), 1) << "the grip";
  EXPECT_EQ(tail->GetDummyCount(15), 1) << "the ride";

  const Vector3 wait(4.0f, 3.0f, 0.0f), aside(8.5f, 3.0f, 0.0f);
  std::set<int32_t> tileDamage, heroLabels;
  bool stepAside = false, climbed = false, chordAsked = false;
  int32_t strikes = 0;
  PutHero(wait);
  for (int32_t i = 0; i < 2500 && manticore->GetPhase() != ManticoreBoss::kPhaseRide; ++i) {
    s_input = {};
    const bool striking = manticore->IsTailAttacking() && Plays(manticore, ManticoreBoss::kTailAttack);
    if (striking && !stepAside) {
      ++strikes;
      PutHero(aside);
    } else if (!striking && stepAside) {
      PutHero(wait);
    }
    stepAside = striking;
    if (manticore->GetPhase() == ManticoreBoss::kPhaseGround && Plays(manticore, ManticoreBoss::kTailIdle) &&
        !manticore->IsClimbing() && !climbed) {
      // Stuck: the hero comes up beside it and presses the action button.
      PutHero(manticore->GetTailPosition() + Vector3(1.5f, -1.5f, 0.0f));
      s_input.actionEvents = 2;
      climbed = true;
    }
    const bool wasClimbing = manticore->IsClimbing();
    Step();
    tileDamage.insert(manticore->GetTileDamage());
    if (manticore->IsClimbing() || manticore->GetPhase() == ManticoreBoss::kPhaseTailGrab) heroLabels.insert(Label(g_hero));
    if (manticore->GetPhase() == ManticoreBoss::kPhaseTailGrab && MiniGame::Get()->GetRequiredChord() == 9) chordAsked = true;
    if (wasClimbing && manticore->GetPhase() == ManticoreBoss::kPhaseTailGrab) {
      ModelInstance* grippedTail = manticore->GetTail();
      grippedTail->GetDummyNode(0, 0);
      EXPECT_LT((HeroPosition() - grippedTail->GetDummyWorldPosition(0, 0)).Length(), 0.5f) << "he climbed to the grip";
      EXPECT_GT((grippedTail->GetDummyWorldPosition(0, 0) - grippedTail->GetPosition()).Length(), 1.0f)
          << "the grip is beside the sting, where the tail stands now";
    }
  }
  ASSERT_EQ(manticore->GetPhase(), ManticoreBoss::kPhaseRide);
  EXPECT_EQ(strikes, 3);
  EXPECT_EQ(tileDamage, (std::set<int32_t>{0, 1, 2}));
  EXPECT_TRUE(manticore->GetTileObject(ManticoreBoss::kTileCBroken)->IsEnabled());
  EXPECT_EQ(heroLabels, (std::set<int32_t>{2, 30, 34})) << "the climb runs, the lift hangs, the chord unanswered";
  EXPECT_TRUE(chordAsked) << "the lift asks for L1 and R1 together";
  EXPECT_GT(g_hero->m_health, 0.0f) << "no strike fell on him";

  // On the tail: the hero sits on its ride dummy, swaying with it.
  tail = manticore->GetTail();
  std::set<int32_t> percents;
  for (int32_t i = 0; i < 25; ++i) {
    Step();
    percents.insert(static_cast<int32_t>(manticore->GetTailPercent()));
    EXPECT_LT((g_hero->GetModelInstance().GetPosition() - tail->GetDummyWorldPosition(15, 0)).Length(), 0.01f);
  }
  EXPECT_GT(percents.size(), 5u) << "it sways";
  EXPECT_GT(tail->GetDummyWorldPosition(15, 0).z, 2.0f) << "high on the arch";

  // The strike when the head comes round over the tail.
  for (int32_t i = 0; i < 200 && manticore->GetPhase() == ManticoreBoss::kPhaseRide; ++i) {
    s_input = {};
    if (ManticoreBoss::StrikeZone(manticore->GetTailPercent(), manticore->GetModelInstance().GetAnimPercent()) < 0) s_input.swipeEvents = 2;
    Step();
  }
  s_input = {};
  EXPECT_EQ(manticore->GetPhase(), ManticoreBoss::kPhaseWin);
  EXPECT_EQ(Label(g_hero), 11) << "the win drops him";
  for (int32_t i = 0; i < 20 && state->GetSubState() != GameplayState::kSubLevelEnd; ++i) Step();
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubLevelEnd) << "the win script ends the level";
  EXPECT_EQ(state->GetLevelEndNext(), 4);
  EXPECT_GT(g_hero->m_health, 0.0f);
}


// After her two titan hits the script puts Selene on her route and orders air attacks on the
// hero's quarter of the screen for 10 s: she leaves her hover to follow the route and swoops on
// quarters of the view (labels 68 to 71, kind 0), until the script calls the attacks off. (Which
// quarter the hero stands in needs the drawn view: the headless run of tailride.txt shows the
// attacks landing.)
TEST_F(DemoCreatures, SeleneAttacksFromHerRouteUntilTheScriptCallsItOff) {
  GameplayState* state = LoadAndPlay(3);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  auto* selene = static_cast<SeleneBoss*>(GetLevelObjectById(301));
  ASSERT_NE(selene, nullptr);
  std::set<int32_t> airLabels;
  Vector3 first;
  bool onRoute = false;
  float travelled = 0.0f;
  for (int32_t i = 0; i < 700; ++i) {
    Step();
    if (selene->GetMode() != SeleneBoss::kModeAirAttacks) continue;
    const Vector3 at = selene->GetModelInstance().GetPosition();
    if (!onRoute) first = at;
    onRoute = true;
    travelled = std::max(travelled, (at - first).Length());
    const int32_t label = Label(selene);
    if (label >= 68 && label <= 75) airLabels.insert(label);
  }
  ASSERT_TRUE(onRoute);
  EXPECT_GT(travelled, 3.0f) << "she follows her route";
  EXPECT_FALSE(airLabels.empty());
  for (int32_t label : airLabels) EXPECT_LE(label, 71) << "kind 0 attacks a quarter's sub-quarter";
  EXPECT_EQ(selene->GetAirAttackKind(), -1) << "the script called them off";
  EXPECT_FALSE(selene->IsAttacking());
}

Vector3 PositionOf(Character* c) {
  Vector3 p;
  c->GetCharacterPosition(p);
  return p;
}

float Flat(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The leech west of the hero's start bites him when he comes beside it and clings to his back
// (label 29, on one of his "Dummy_Parasite" dummies): he moves at half speed and loses its 2
// health each second. A sideways swipe twists him (label 76), whose marker lets it go, and the
// leech let go dies.
TEST_F(DemoCreatures, ALeechClingsToTheHeroUntilASidewaysSwipeShakesItOff) {
  GameplayState* state = LoadAndPlay(3);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  auto* leech = static_cast<Npc*>(GetLevelObjectById(352));
  ASSERT_NE(leech, nullptr);
  EXPECT_EQ(g_hero->GetModelInstance().GetDummyCount(Npc::kParasiteDummyGroup), 2);
  PutHero(PositionOf(leech) + Vector3(1.2f, 0.0f, 0.0f));
  for (int32_t i = 0; i < 100 && g_hero->m_parasites.empty(); ++i) Step();
  ASSERT_EQ(g_hero->m_parasites.size(), 1u) << "the bite makes it cling";
  EXPECT_EQ(leech->GetHost(), g_hero);
  EXPECT_EQ(Label(leech), 29);
  // Turned to face north, his back (and the leech on it) is to the south; the leech follows his
  // dummy as the last step posed it.
  g_hero->SetRotation(Quaternion(0.0f, 0.0f, 1.0f, 0.0f));
  for (int32_t i = 0; i < 3; ++i) Step();
  const Vector3 back = PositionOf(leech) - HeroPosition();
  EXPECT_LT(Flat(back), 0.5f) << "on his back";
  EXPECT_GT(back.z, 0.5f);
  g_hero->GetModelInstance().GetDummyNode(Npc::kParasiteDummyGroup, leech->GetHostDummy());
  const Vector3 dummy = g_hero->GetModelInstance().GetDummyWorldPosition(Npc::kParasiteDummyGroup, leech->GetHostDummy());
  EXPECT_LT((PositionOf(leech) - dummy).Length(), 0.05f) << "at his parasite dummy";
  EXPECT_LT(back.y, -0.1f) << "behind him";

  const float health = g_hero->m_health;
  for (int32_t i = 0; i < 51; ++i) Step();
  EXPECT_FLOAT_EQ(g_hero->m_health, health - 4.0f) << "2 each second, 2 s";
  EXPECT_FLOAT_EQ(g_hero->GetMotionState().m_speedFactor, 0.5f);
  EXPECT_EQ(g_hero->m_parasites.size(), 1u);

  // What a sideways swipe over the HUD's swipe area queues (the level's touch script swipes).
  std::set<int32_t> heroLabels;
  g_hero->GetStateMachine()->QueueInput(10, MainCharacter::kSlotSwipe, 0);
  for (int32_t i = 0; i < 30 && !g_hero->m_parasites.empty(); ++i) {
    Step();
    heroLabels.insert(Label(g_hero));
  }
  EXPECT_TRUE(heroLabels.count(76)) << "the twist";
  EXPECT_TRUE(g_hero->m_parasites.empty()) << "shaken off";
  EXPECT_EQ(leech->GetHost(), nullptr);
  EXPECT_TRUE(leech->m_dead) << "letting go kills it";
  for (int32_t i = 0; i < 10; ++i) Step();
  EXPECT_FLOAT_EQ(g_hero->GetMotionState().m_speedFactor, 1.0f);
}

// The coral caller south-west of the hero throws its ring when he stands within its reach: the
// ring grows from the caller and stuns him once it has grown past him (on the ground, not
// flinching), and not before.
TEST_F(DemoCreatures, TheCoralCallersRingStunsTheHeroOnceItReachesHim) {
  GameplayState* state = LoadAndPlay(3);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  auto* caller = static_cast<Npc*>(GetLevelObjectById(357));
  ASSERT_NE(caller, nullptr);
  const float distance = 3.0f;
  PutHero(PositionOf(caller) + Vector3(distance, 0.0f, 0.0f));
  float before = 0.0f;
  bool ringed = false;
  for (int32_t i = 0; i < 150 && g_hero->m_stunTime <= 0; ++i) {
    before = caller->m_coralState >= 0 ? caller->m_coralRadius : 0.0f;
    ringed = ringed || caller->m_coralState >= 0;
    Step();
  }
  ASSERT_TRUE(ringed) << "the caller threw its ring";
  ASSERT_GT(g_hero->m_stunTime, 0) << "the ring stunned him";
  EXPECT_LT(before, distance) << "not before it reached him";
  EXPECT_GE(caller->m_coralRadius, distance);
  EXPECT_GE(caller->m_coralEffect.emitterIndex, 0) << "the ring's glitter";
  // Stunned, he stays where he is whatever the stick says.
  const Vector3 at = HeroPosition();
  m_app->OnTouchBegan(5, 100, 210);
  m_app->OnTouchMoved(5, 100, 175);
  for (int32_t i = 0; i < 5; ++i) Step();
  EXPECT_GT(g_hero->m_stunTime, 0);
  EXPECT_LT((HeroPosition() - at).Length(), 0.01f);
  m_app->OnTouchEnded(5, 100, 175);
  // The ring ends with its hold: the stun with it.
  for (int32_t i = 0; i < 120 && caller->m_coralState >= 0; ++i) Step();
  EXPECT_EQ(caller->m_coralState, -1);
  Step();
  EXPECT_LE(g_hero->m_stunTime, 0);
}

// The wart carrier to the south grows its three warts (one on each "DummyWart_" dummy) when the
// hero enters its patch; 1.5 s on it shudders (label 28) and from 2 s it bursts them one by one
// into leeches from the NPC pool (label 7), launched from the wart.
TEST_F(DemoCreatures, TheWartCarriersWartsBurstIntoLeeches) {
  GameplayState* state = LoadAndPlay(3);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  auto* carrier = static_cast<Npc*>(GetLevelObjectById(362));
  ASSERT_NE(carrier, nullptr);
  ASSERT_EQ(carrier->GetModelInstance().GetDummyCount(Npc::kWartDummyGroup), 3);
  EXPECT_EQ(carrier->GetWartCount(), 0);
  PutHero(PositionOf(carrier) + Vector3(0.0f, 3.5f, 0.0f));
  for (int32_t i = 0; i < 10 && carrier->GetWartCount() == 0; ++i) Step();
  ASSERT_EQ(carrier->GetWartCount(), 3) << "the patch grows them";
  NPCSpawnMgr* spawns = NPCSpawnMgr::Peek();
  ASSERT_NE(spawns, nullptr);
  std::set<Npc*> brood;
  std::set<int32_t> carrierLabels, broodLabels;
  for (int32_t i = 0; i < 100 && carrier->GetWartCount() > 0; ++i) {
    Step();
    carrierLabels.insert(Label(carrier));
    auto& pool = spawns->GetNpcPool();
    for (int32_t n = 0; n < pool.GetCapacity(); ++n) {
      Npc* npc = pool.Item(n);
      if (!pool.IsUsed(n) || !npc->IsSpawnedFromWart() || brood.count(npc)) continue;
      brood.insert(npc);
      broodLabels.insert(Label(npc));
      EXPECT_LT((PositionOf(npc) - PositionOf(carrier)).Length(), 2.5f) << "out of a wart";
      EXPECT_EQ(npc->GetDefinition(), ObjectTable<CharacterDef>::Get()->Find(351)) << "a leech";
    }
  }
  EXPECT_EQ(carrier->GetWartCount(), 0);
  EXPECT_EQ(brood.size(), 3u);
  EXPECT_TRUE(carrierLabels.count(28)) << "it shudders first";
  EXPECT_EQ(broodLabels, (std::set<int32_t>{7}));
  for (int32_t i = 0; i < 30; ++i) Step();
  for (Npc* npc : brood) {
    EXPECT_TRUE(npc->IsEnabled());
    EXPECT_GT((PositionOf(npc) - PositionOf(carrier)).Length(), 2.0f) << "launched away from it";
  }
}

// Level 3's sword has the lifting swing too: facing the coral caller, a tap swings and a swipe up
// during that swing becomes the lifting swing (label 46), which throws the caller up into its
// lifted state (label 7) and carries it on the blade well above its lift height (1.5); once the
// window has passed it drops back to the ground and stands again.
TEST_F(DemoCreatures, TheLiftingSwingCarriesTheCoralCallerUpOnTheSword) {
  GameplayState* state = LoadAndPlay(3);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  auto* caller = static_cast<Npc*>(GetLevelObjectById(357));
  ASSERT_NE(caller, nullptr);
  const float ground = PositionOf(caller).z;
  // South of it, facing north, with the sword hand (his right, to the west) in line with it.
  PutHero(PositionOf(caller) + Vector3(0.4f, -1.6f, 0.0f));
  g_hero->FaceTowards(PositionOf(caller) + Vector3(0.4f, 0.0f, 0.0f));
  Step();
  CharacterStateMachine* machine = g_hero->GetStateMachine();
  for (const int32_t swipe : {0, 8}) {  // a tap, then a swipe up, as the HUD's swipe area queues them
    machine->QueueInput(swipe, MainCharacter::kSlotSwipe, 0);
    machine->ProcessInputMarkers(false);
    Step();
  }
  for (int32_t i = 0; i < 10 && Label(g_hero) != 46; ++i) Step();
  ASSERT_EQ(Label(g_hero), 46) << "the lifting swing";

  float highest = ground, caught = -1.0f;
  int32_t carried = 0;
  WeaponInstance* blade = nullptr;
  for (int32_t i = 0; i < 30; ++i) {
    Step();
    if (!caller->m_carryingWeapon) continue;
    ++carried;
    blade = caller->m_carryingWeapon;
    if (caught < 0.0f) caught = PositionOf(caller).z;
    highest = std::max(highest, PositionOf(caller).z);
    EXPECT_EQ(Label(caller), 7) << "lifted";
  }
  ASSERT_NE(blade, nullptr) << "the swing never linked the caller to the sword";
  EXPECT_EQ(blade->GetWeaponId(), 140);
  EXPECT_GE(carried, 10);
  EXPECT_GT(caught, ground + 0.3f) << "caught in the air";
  EXPECT_GT(highest, ground + 1.9f) << "carried above its lift height";
  EXPECT_LT(caller->m_health, caller->GetMaxHealth());

  bool down = false;
  for (int32_t i = 0; i < 150 && !down; ++i) {
    Step();
    down = !caller->m_carryingWeapon && caller->GetMovementController().HasFooting() && Label(caller) == 1;
  }
  EXPECT_TRUE(down) << "dropped, it lands and stands";
  EXPECT_FALSE(blade->IsCarrying());
  EXPECT_NEAR(PositionOf(caller).z, ground, 0.05f);
}

// The pad in level 2's south-east corner puts the hero on the flight path with a flight area of
// 3 by 2: he flies up the Colossus's lanes, and its volleys spread over the area's lanes, the
// centre, top-left and bottom-right cells apart. At the path's end he is let go and lands.
TEST_F(DemoCreatures, TheHeroFliesUpTheColossusLanes) {
  GameplayState* state = LoadAndPlay(2);
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  PutHero(Vector3(9.0f, -11.0f, 0.0f));
  PlacementBlock* placement = g_hero->GetPlacement();
  ASSERT_NE(placement, nullptr);
  bool flew = false;
  std::set<std::pair<int32_t, int32_t>> lanes;
  float highest = 0.0f;
  for (int32_t i = 0; i < 250; ++i) {
    Step();
    if (!placement->IsOnPath()) continue;
    flew = true;
    highest = std::max(highest, HeroPosition().z);
    ProjectilePool* pool = ProjectilePool::Peek();
    for (int32_t p = 0; pool && p < ProjectilePool::kSize; ++p) {
      Projectile* boulder = pool->GetProjectile(p);
      if (boulder->IsFree() || !boulder->IsOnPath()) continue;
      const Vector3& lane = boulder->GetPathOffset();
      lanes.insert({static_cast<int32_t>(std::lround(lane.x)), static_cast<int32_t>(std::lround(lane.z * 3.0f))});
    }
  }
  ASSERT_TRUE(flew);
  EXPECT_EQ(placement->m_offsetLimits, Vector3(3.0f, 0.0f, 2.0f)) << "the flight area";
  EXPECT_GT(highest, 2.0f);
  // Cells 5, 1 and 9 of a 3 x 2 area: (0, 0), (-2, 4/3) and (2, -4/3).
  EXPECT_TRUE(lanes.count({0, 0})) << lanes.size();
  EXPECT_TRUE(lanes.count({-2, 4}));
  EXPECT_TRUE(lanes.count({2, -4}));
  EXPECT_FALSE(placement->IsOnPath()) << "let go at the path's end";
  for (int32_t i = 0; i < 75; ++i) Step();
  EXPECT_LT(HeroPosition().z, 0.5f) << "he came down to the floor";
}

}  // namespace
}  // namespace gameplay_test
