// The Manticore: its keys as the records spell them, its start, the approximate length and the
// ride's strike table, and the fight run phase by phase from the air to the ground, three tail
// strikes on floor tile C, the climb, the grab, the ride, the pull prompt, the fall and the win.
#include <gtest/gtest.h>

#include <cmath>

#include "game/application/LevelLists.h"
#include "core/Stream.h"
#include "game/characters/ManticoreBoss.h"
#include "tests/bosses/ManticoreFixture.h"

namespace bosses_test {
namespace {

const char* const kManticoreMachine = R"(
machine manticore 40
state start
  attr StateType 0
  attr StateLabel 0
  anim 2
state idle
  attr StateType 0
  attr StateLabel 1
  attr StateLoop 1
  anim 2
state takeoff
  attr StateType 0
  attr StateLabel 2
  auto -> idle
  anim 1
state landing
  attr StateType 0
  attr StateLabel 21
  auto -> idle
  anim 1
state back
  attr StateType 0
  attr StateLabel 50
  anim 2
state forward
  attr StateType 0
  attr StateLabel 51
  anim 2
state wave
  attr StateType 0
  attr StateLabel 53
  auto -> idle
  anim 1
state strike
  attr StateType 0
  attr StateLabel 54
  anim 2
state shoot
  attr StateType 0
  attr StateLabel 55
  auto -> idle
  anim 1
state hand
  attr StateType 0
  attr StateLabel 57
  auto -> idle
  anim 1
state fireball
  attr StateType 0
  attr StateLabel 58
  auto -> idle
  anim 1
state stuck
  attr StateType 0
  attr StateLabel 59
  anim 2
state lift
  attr StateType 0
  attr StateLabel 60
  anim 2
state ride
  attr StateType 0
  attr StateLabel 61
  attr StateLoop 1
  anim 2
)";

// The boss at (0, 10, 2); its air path ends at (0, 9, 3), its landing path at (0, 9, 0); tile C
// lies at (0, -3, 0) with the hero, A and B far away. Tail animations: strike 3, lift 4, stuck 2,
// raised 5, sway 6, hit 7, pull 8, rise 1; the boss's head turns play 7 and 8.
std::string ManticoreRecords(const std::string& extra = "") {
  const std::string keys =
      "  ManticorePath1 60\n  ManticorePath2 61\n  ProjectileTimer 100000\n  Weapon 999\n  FireballWeapon 998\n"
      "  SpawnArea1 70\n  SpawnArea2 71\n  SpawnArea3 72\n"
      "  TailModel { id 0\n    Model 2\n  }\n"
      "  TailAttackAnim 3\n  TailLiftAnim 4\n  TailIdleAnim 2\n  TailIdleUpAnim 5\n  TailMovementAnim 6\n"
      "  TailHitLeftAnim 7\n  TailHitRightAnim 7\n  TailHitCenterAnim 7\n"
      "  TailPullLeftAnim 8\n  TailPullRightAnim 8\n  TailPullCenterAnim 8\n"
      "  TailRiseLeftAnim 1\n  TailRiseRightAnim 1\n  TailRiseCenterAnim 1\n  TailLaunchMCAnim 4\n"
      "  ManticoreHeadLeftAnim 7\n  ManticoreHeadRightAnim 8\n  ManticoreHeadCenterAnim 6\n"
      "  BelinPushLeftAnim 3\n  BelinPushRightAnim 4\n  BelinPullAnim 5\n  BelinFailAnim 7\n"
      "  BelinTailAttackAnim 6\n  BelinTailIdleAnim 2\n"
      "  TailAttackTimmer 200\n  MinimumDistanceTailAttack 3\n  MaximumDistanceTailAttack 20\n"
      "  GroundFireballTimmer 100\n"
      "  TileAComplete 80\n  TileACraked 81\n  TileABroken 82\n  TileBComplete 83\n  TileBCraked 84\n"
      "  TileBBroken 85\n  TileCComplete 86\n  TileCCraked 87\n  TileCBroken 88\n";
  std::string tiles;
  for (int32_t i = 0; i < 9; ++i) tiles += BossRecord(80 + i, -2, 41, "", i >= 6 ? "0 -3 0" : "40 40 0");
  return BossRecord(50, 0, 40, keys + extra, "0 10 2") + PathRecord(60, "0 12 3", "0 9 3") +
         PathRecord(61, "0 12 0", "0 9 0") + tiles;
}

const char* const kTileMachine = R"(
machine tile 41
state idle
  attr StateType 0
  attr StateLabel 0
  anim 2
)";

class ManticoreTest : public ScriptedBossTest {
 protected:
  ManticoreBoss* StartBoss(const std::string& extra = "") {
    RunLevel(std::string(kManticoreMachine) + kTileMachine, ManticoreRecords(extra));
    for (int32_t id = 80; id <= 88; ++id) Started<Boss>(id);
    ManticoreBoss* boss = Started<ManticoreBoss>(50);
    if (!boss) return nullptr;
    // What the level script does to begin the fight.
    boss->SetVisible(true);
    boss->SetEnabled(true);
    return boss;
  }
  // Steps until the boss reaches the phase; false after the limit.
  bool StepUntil(ManticoreBoss* boss, int32_t phase, int32_t limit = 400) {
    for (int32_t i = 0; i < limit && boss->GetPhase() != phase; ++i) Step(boss);
    return boss->GetPhase() == phase;
  }
  static ManticoreBoss::HudInput s_input;
  static ManticoreBoss::HudInput Input() { return s_input; }
  void TearDown() override {
    ManticoreBoss::SetInputSource(nullptr);
    s_input = {};
    ScriptedBossTest::TearDown();
  }
};
ManticoreBoss::HudInput ManticoreTest::s_input;

TEST_F(ManticoreTest, ReadsItsKeysAsTheRecordsSpellThemAndStartsHiddenAndDisabled) {
  RunLevel(std::string(kManticoreMachine) + kTileMachine, ManticoreRecords());
  for (int32_t id = 80; id <= 88; ++id) Started<Boss>(id);
  ManticoreBoss* boss = Started<ManticoreBoss>(50);
  ASSERT_NE(boss, nullptr);
  EXPECT_EQ(boss->GetKind(), Character::kKindBoss);
  const struct {
    const char* key;
    int32_t got, want;
  } keys[] = {
      {"TailAttackAnim", boss->GetTailAnim(ManticoreBoss::kTailAttack), 3},
      {"TailLiftAnim", boss->GetTailAnim(ManticoreBoss::kTailLift), 4},
      {"TailIdleUpAnim", boss->GetTailAnim(ManticoreBoss::kTailIdleUp), 5},
      {"TailMovementAnim", boss->GetTailAnim(ManticoreBoss::kTailMovement), 6},
      {"TailPullCenterAnim", boss->GetTailAnim(ManticoreBoss::kTailPullCenter), 8},
      {"TailLaunchMCAnim", boss->GetTailAnim(ManticoreBoss::kTailLaunchMC), 4},
      {"ManticoreHeadRightAnim", boss->GetHeadAnim(ManticoreBoss::kZoneRight), 8},
      {"ManticoreHeadCenterAnim", boss->GetHeadAnim(ManticoreBoss::kZoneCenter), 6},
      {"BelinFailAnim", boss->GetHeroAnim(ManticoreBoss::kBelinFail), 7},
      {"BelinTailIdleAnim", boss->GetHeroAnim(ManticoreBoss::kBelinTailIdle), 2},
      {"TileACraked", boss->GetTileId(ManticoreBoss::kTileACracked), 81},
      {"TileCBroken", boss->GetTileId(ManticoreBoss::kTileCBroken), 88},
      {"ProjectileTimer", boss->GetProjectileTimerKey(), 100000},
      {"MinimumDistanceTailAttack", boss->GetMinimumTailDistance(), 3},
      {"MaximumDistanceTailAttack", boss->GetMaximumTailDistance(), 20},
  };
  for (const auto& k : keys) EXPECT_EQ(k.got, k.want) << k.key;
  // Definitions that do not exist give no projectile weapons.
  EXPECT_EQ(boss->GetProjectileWeapon(), nullptr);
  EXPECT_EQ(boss->GetFireballWeapon(), nullptr);
  // The tiles: A, B and C complete up, every cracked and broken one down.
  for (int32_t t = 0; t < ManticoreBoss::kTileCount; ++t) {
    const bool complete = t == ManticoreBoss::kTileAComplete || t == ManticoreBoss::kTileBComplete ||
                          t == ManticoreBoss::kTileCComplete;
    EXPECT_EQ(boss->GetTileObject(t)->IsEnabled(), complete) << t;
  }
  ASSERT_NE(boss->GetTail(), nullptr);
  EXPECT_FALSE(boss->GetTail()->IsVisible());
  EXPECT_FALSE(boss->GetModelInstance().IsVisible());
  EXPECT_FALSE(boss->IsEnabled());
  EXPECT_EQ(boss->GetPhase(), -1);
}

TEST_F(ManticoreTest, ApproximateLengthsAndTheStrikeTable) {
  // Halving the exponent: exact at powers of four, a little long in between.
  EXPECT_FLOAT_EQ(ManticoreBoss::ApproxLength(Vector3(0, 4, 0)), 4.0f);
  EXPECT_FLOAT_EQ(ManticoreBoss::ApproxLength(Vector3(1, 0, 0)), 1.0f);
  EXPECT_FLOAT_EQ(ManticoreBoss::ApproxLength(Vector3(3, 0, 0)), 3.125f);  // q = 9
  EXPECT_FLOAT_EQ(ManticoreBoss::ApproxLength(Vector3(0, 0, 2)), 2.0f);
  EXPECT_NEAR(ManticoreBoss::ApproxLength(Vector3(2, 0, 0) * std::sqrt(2.0f)), 3.0f, 1e-5f);  // true length 2.83
  const struct {
    float tail;
    int32_t head, zone;
  } strikes[] = {
      {20, 50, -1}, {20, 20, ManticoreBoss::kZoneLeft}, {20, 34, ManticoreBoss::kZoneLeft}, {20, 35, -1},
      {45, 34, ManticoreBoss::kZoneCenter}, {45, 64, ManticoreBoss::kZoneCenter}, {45, 33, -1}, {45, 65, -1},
      {30, 17, -1}, {60, 79, -1}, {60, 80, ManticoreBoss::kZoneCenter}, {30, 50, ManticoreBoss::kZoneCenter},
      {61, 15, -1}, {61, 81, -1}, {61, 16, ManticoreBoss::kZoneRight}, {95, 80, ManticoreBoss::kZoneRight},
  };
  for (const auto& s : strikes)
    EXPECT_EQ(ManticoreBoss::StrikeZone(s.tail, s.head), s.zone) << "tail " << s.tail << " head " << s.head;
}

TEST_F(ManticoreTest, TheFirstUpdateOnlyArmsTheFightAndLongStepsAreIgnored) {
  ManticoreBoss* boss = StartBoss();
  ASSERT_NE(boss, nullptr);
  MakeHero(Vector3(0, -3, 0));
  const Vector3 start = boss->GetModelInstance().GetPosition();
  boss->Update(40);
  EXPECT_EQ(boss->GetPhase(), ManticoreBoss::kPhaseAir);
  EXPECT_EQ(CameraMgr::PeekInstance(), nullptr) << "phase 0's entry actions do not run";
  boss->Update(1200);
  EXPECT_EQ(boss->GetModelInstance().GetPosition(), start);
  EXPECT_EQ(Label(boss), 0);
  boss->Update(40);  // the first wave: no spawner runs, so it starts one and waits
  EXPECT_EQ(Label(boss), 53);
  // A checkpoint restore: phase 0's camera is set, then the next update arms the fight again.
  MemoryStream none;
  EXPECT_TRUE(boss->LoadState(none));
  EXPECT_EQ(boss->GetPhase(), -1);
  ASSERT_NE(CameraMgr::PeekInstance(), nullptr);
  EXPECT_EQ(CameraMgr::PeekInstance()->GetCurrentCamera(), &boss->GetCamera(ManticoreBoss::kCamera1));
  boss->Update(40);
  EXPECT_EQ(boss->GetPhase(), ManticoreBoss::kPhaseAir);
  EXPECT_EQ(CameraMgr::PeekInstance()->GetCurrentCamera(), &boss->GetCamera(ManticoreBoss::kCamera1));
}

TEST_F(ManticoreTest, FromTheAirToTheGroundAndOntoTheTail) {
  ManticoreBoss* boss = StartBoss();
  ASSERT_NE(boss, nullptr);
  MainCharacter* hero = MakeHero(Vector3(0, -3, 0));
  GamePlayUI* hud = GamePlayUI::GetInstance();
  ManticoreBoss::SetInputSource(&ManticoreTest::Input);
  // Three rounds: each wave ends at once (no spawner runs), the boss lands, strikes tile C with
  // its tail beside the hero, and flies back up; the third strike finds the tile broken.
  const int32_t tileAfter[3] = {ManticoreBoss::kTileCCracked, ManticoreBoss::kTileCBroken, ManticoreBoss::kTileCBroken};
  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseLanding));
    ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseGround));
    EXPECT_EQ(Label(boss), 1);
    EXPECT_EQ(CameraMgr::PeekInstance()->GetCurrentCamera(), &boss->GetCamera(ManticoreBoss::kCamera2));
    for (int32_t i = 0; i < 100 && !boss->IsTailAttacking(); ++i) Step(boss);
    ASSERT_TRUE(boss->IsTailAttacking());
    EXPECT_EQ(Label(boss), 54);
    EXPECT_TRUE(boss->GetTail()->IsVisible());
    const float health = hero->m_health;
    for (int32_t i = 0; i < 20 && boss->GetTailAnim(ManticoreBoss::kTailAttack) == boss->GetTail()->GetAnimationId(); ++i)
      Step(boss);
    EXPECT_EQ(hero->m_health, health - 100.0f) << "the tail came down within 2 of the hero";
    EXPECT_TRUE(boss->GetTileObject(tileAfter[round])->IsEnabled());
    EXPECT_FALSE(boss->GetTileObject(ManticoreBoss::kTileCComplete)->IsEnabled());
    EXPECT_EQ(boss->GetTileDamage(), round == 0 ? 1 : 2);
    if (round == 2) break;
    EXPECT_EQ(Label(boss), 60);
    ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseBackToAir));
    EXPECT_FALSE(boss->GetTail()->IsVisible());
    ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseAir));
  }
  // Stuck in the broken tile: the hero beside it sees the highlight and climbs on.
  EXPECT_EQ(Label(boss), 59);
  EXPECT_EQ(boss->GetTail()->GetAnimationId(), boss->GetTailAnim(ManticoreBoss::kTailIdle));
  Step(boss);
  EXPECT_TRUE(hud->IsInteractHighlighted());
  EXPECT_FALSE(boss->IsClimbing());
  s_input.actionEvents = 0x2;
  Step(boss);
  s_input.actionEvents = 0;
  EXPECT_TRUE(boss->IsClimbing());
  EXPECT_EQ(hud->GetCinematicState(), 1);
  EXPECT_TRUE(hud->IsCinematicUnskippable());
  // The grab: the hero's lifted state has no chord left, so its end starts the lift script.
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseTailGrab, 100));
  EXPECT_EQ(Label(hero), 30);
  EXPECT_EQ(hud->GetCinematicState(), 5) << "cinematic mode left at once";
  EXPECT_EQ(CameraMgr::PeekInstance()->GetCurrentCamera(), &boss->GetCamera(ManticoreBoss::kCameraLiftTail));
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseLift, 20));
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseRide, 3));
  // The ride: a strike at the head's first positions with the tail in the middle misses.
  EXPECT_TRUE(hud->IsSwipeOnly());
  EXPECT_TRUE(hero->m_movementSuspended);
  EXPECT_EQ(Label(hero), 4);
  EXPECT_EQ(Label(boss), 61);
  EXPECT_FLOAT_EQ(boss->GetTailPercent(), 50.0f);
  EXPECT_EQ(CameraMgr::PeekInstance()->GetCurrentCamera(), &boss->GetCamera(ManticoreBoss::kCamera3));
  s_input.swipeEvents = 0x2;
  Step(boss);
  s_input.swipeEvents = 0;
  EXPECT_TRUE(boss->GetHit(ManticoreBoss::kZoneCenter));
  EXPECT_EQ(boss->GetModelInstance().GetAnimationId(), boss->GetHeadAnim(ManticoreBoss::kZoneLeft));
  const Vector3 ride = boss->GetTail()->GetDummyWorldPosition(15, 0);
  EXPECT_EQ(hero->GetModelInstance().GetPosition(), ride) << "the hero rides the tail's Dummy_Ride";
  // The hit throws the hero off: the pull prompt, filled, brings it back onto the tail.
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhasePull, 20));
  MiniGame* prompt = MiniGame::Get();
  EXPECT_TRUE(prompt->IsShown());
  EXPECT_EQ(prompt->GetType(), 0);
  prompt->Complete();
  Step(boss);
  EXPECT_EQ(boss->GetTail()->GetAnimationId(), boss->GetTailAnim(ManticoreBoss::kTailRiseCenter));
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseRide, 20));
  // A second miss, and this time the prompt runs out: the fall, then back to the air.
  s_input.swipeEvents = 0x2;
  Step(boss);
  s_input.swipeEvents = 0;
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhasePull, 20));
  for (int32_t i = 0; i < 124; ++i) Step(boss);
  EXPECT_EQ(boss->GetPhase(), ManticoreBoss::kPhasePull) << "4960 ms: the prompt still runs";
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseFall, 3));
  EXPECT_FALSE(hud->IsSwipeOnly());
  EXPECT_FALSE(hero->m_movementSuspended);
  Step(boss);
  EXPECT_EQ(boss->GetPhase(), ManticoreBoss::kPhaseBackToAir);
  EXPECT_EQ(Label(boss), 2);
}

TEST_F(ManticoreTest, TheStickSwaysTheTailAndAStrikeAtTheRightHeadPositionWins) {
  ManticoreBoss* boss = StartBoss();
  ASSERT_NE(boss, nullptr);
  MainCharacter* hero = MakeHero(Vector3(0, -3, 0));
  ManticoreBoss::SetInputSource(&ManticoreTest::Input);
  Step(boss);
  boss->SetPhase(ManticoreBoss::kPhaseRide);
  // Held right at full deflection: 3 more each step than the sway alone, up to the clamp.
  s_input.stickEvents = 0x008 | 0x040;
  s_input.stickLevel = 2;
  for (int32_t i = 0; i < 3; ++i) {
    const float balance = boss->GetBalance();
    const float percent = boss->GetTailPercent();
    const int32_t t = boss->GetTimer() + 40;
    Step(boss);
    const float expected = balance * 0.8f + std::sin(static_cast<float>(t) * 0.0033333334f) * 0.5f + 3.0f;
    EXPECT_NEAR(boss->GetBalance(), expected, 1e-4f);
    EXPECT_NEAR(boss->GetTailPercent(), std::min(percent + expected, 95.0f), 1e-3f);
    EXPECT_EQ(hero->GetModelInstance().GetAnimationId(), boss->GetHeroAnim(ManticoreBoss::kBelinPushLeft));
  }
  s_input = {};
  // Strike once the head's position (4% a step through its 1000 ms loop) is inside the window
  // the tail's zone wins with.
  bool struck = false;
  for (int32_t i = 0; i < 60 && !struck; ++i) {
    const int32_t next = boss->GetModelInstance().GetAnimPercent() + 4;
    const float t = boss->GetTailPercent();
    if (ManticoreBoss::StrikeZone(t, next - 1) < 0 && ManticoreBoss::StrikeZone(t, next) < 0 &&
        ManticoreBoss::StrikeZone(t, next + 1) < 0) {
      s_input.swipeEvents = 0x2;
      struck = true;
    }
    Step(boss);
    s_input = {};
    if (!struck) ASSERT_EQ(boss->GetPhase(), ManticoreBoss::kPhaseRide);
  }
  ASSERT_TRUE(struck);
  EXPECT_EQ(boss->GetPhase(), ManticoreBoss::kPhaseWin);
  EXPECT_EQ(Label(hero), 11);
  EXPECT_FALSE(hero->m_movementSuspended);
  EXPECT_FALSE(boss->GetTail()->IsVisible());
  // Without a win script bound the boss disappears at the next step.
  Step(boss);
  EXPECT_FALSE(boss->GetModelInstance().IsVisible());
}

TEST_F(ManticoreTest, TheGrabShowsTheChordInItsWindowAndAMissedChordDropsTheHero) {
  ManticoreBoss* boss = StartBoss();
  ASSERT_NE(boss, nullptr);
  MainCharacter* hero = MakeHero(Vector3(0, -3, 0));
  Step(boss);
  boss->SetPhase(ManticoreBoss::kPhaseTailGrab);
  hero->SetStateByLabel(31, Character::kStateLabelTable);
  MiniGame* prompt = MiniGame::Get();
  Step(boss);
  EXPECT_TRUE(prompt->IsShown());
  EXPECT_EQ(prompt->GetType(), 4);
  EXPECT_EQ(prompt->GetRequiredChord(), 0) << "before the window";
  for (int32_t i = 0; i < 3; ++i) Step(boss);
  EXPECT_EQ(prompt->GetRequiredChord(), 5) << "the transition's compare value, inside the window";
  // The hero leaves the lifted states with the chord unplayed: the miss effect, then the ground.
  hero->SetStateByLabel(0, Character::kStateLabelTable);
  Step(boss);
  EXPECT_EQ(prompt->GetRequiredChord(), 0);
  EXPECT_FALSE(prompt->IsChordEffectFinished());
  EXPECT_EQ(hero->GetModelInstance().GetPosition(), boss->GetTail()->GetDummyWorldPosition(0, 0));
  EXPECT_EQ(boss->GetPhase(), ManticoreBoss::kPhaseTailGrab);
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseGround, 20));
  EXPECT_FALSE(prompt->IsShown());
}

TEST_F(ManticoreTest, TenFireballsOutOfTailRangeSendTheBossBackToTheAirOnTheEleventh) {
  ManticoreBoss* boss = StartBoss();
  ASSERT_NE(boss, nullptr);
  MakeHero(Vector3(0, -40, 0));  // beyond the tail's reach of 20
  ASSERT_TRUE(StepUntil(boss, ManticoreBoss::kPhaseGround));
  int32_t fired = 0;
  for (int32_t i = 0; i < 400 && boss->GetPhase() == ManticoreBoss::kPhaseGround; ++i) {
    const int32_t before = boss->GetFireballCount();
    Step(boss);
    if (boss->GetFireballCount() == before + 1) {
      ++fired;
      EXPECT_EQ(Label(boss), 58);
    }
  }
  EXPECT_EQ(fired, 10);
  EXPECT_EQ(boss->GetPhase(), ManticoreBoss::kPhaseBackToAir);
  EXPECT_EQ(boss->GetFireballCount(), 0);
}

}  // namespace
}  // namespace bosses_test
