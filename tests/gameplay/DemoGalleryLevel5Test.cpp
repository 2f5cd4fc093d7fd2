// Demo level 5, the gallery of cameras, meshes and flight, played through the gameplay state: the
// zone triggers switch between the area, mesh-area and rail cameras (the last two sharing the
// camera-configuration record's offsets), the hero walking off the block's top hangs from its
// mesh ledge and climbs back up, jumping at the rock face takes to its wall and climbs it, the
// flying grunt keeps to the air
// inside its box, and the take-off puts the hero on the flight path behind the attached camera
// until the finish ends the level; the beast south of the start, weakened and finished, carries
// the hero where the stick points until the button gets him down or its death throws him off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>


#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/StateManager.h"
#include "game/characters/CharacterState.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/NpcBrain.h"
#include "game/collision/camera/CameraConfig.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/input/TouchButton.h"
#include "game/level/BoxVolume.h"
#include "game/level/CameraData.h"
#include "game/level/LevelObject.h"
#include "game/level/PlacementBlock.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {
namespace {

class DemoGalleryLevel5Test : public DemoScreensTest {
 protected:
  GameplayState* Play() {
    GameplayState* state = LoadAndPlay(5);
    EXPECT_TRUE(SkipTheOpening());
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    return state;
  }
  static int32_t HeroLabel() {
    const CharacterState* state = g_hero->GetStateMachine()->GetState(-1);
    return state ? state->GetStateLabel() : -1;
  }
  // The hero put on the ground at (x, y), stepped a few times.
  void WalkInto(float x, float y) {
    g_hero->GetModelInstance().SetPosition(Vector3(x, y, 0.0f));
    for (int i = 0; i < 5; ++i) Step();
  }
  // The eye the camera controller placed (no engine camera is drawn here).
  static Vector3 Eye() { return CameraMgr::GetInstance()->GetController()->m_eye; }
  static CameraConfig* Current() { return CameraMgr::GetInstance()->GetCurrentCamera(); }
  static CameraConfig* CameraOf(int32_t id) {
    LevelObject* object = GetLevelObjectById(id);
    return object && object->GetClassId() == CameraData::kRecordType ? &static_cast<CameraData*>(object)->GetConfig()
                                                                     : nullptr;
  }
  static TouchButton* Control(int32_t id) { return GamePlayUI::GetInstance()->GetControl(id); }
  // A finger laid on the stick and pushed 45 pixels to the right (a full push); where it rests.
  ScreenPoint PushStickRight() { return PushStick(1); }
  // The same to the right (1) or the left (-1).
  ScreenPoint PushStick(int side) {
    const TouchButton* stick = Control(GamePlayUI::kStick);
    const ScreenPoint at{stick->GetCenterX() + 45 * side, stick->GetCenterY()};
    m_app->OnTouchBegan(2, at.x - 45 * side, at.y);
    Step();
    m_app->OnTouchMoved(2, at.x - 25 * side, at.y);
    Step();
    m_app->OnTouchMoved(2, at.x, at.y);
    return at;
  }
  // A finger laid on the control's centre and lifted at once: a tap.
  void TapControl(int32_t id) {
    const TouchButton* control = Control(id);
    m_app->OnTouchBegan(3, control->GetCenterX(), control->GetCenterY());
    Step();

    m_app->OnTouchEnded(3, control->GetCenterX(), control->GetCenterY());
    Step();
  }
  static int32_t StateType(Character* character) {
    const CharacterState* state = character->GetStateMachine()->GetState(-1);
    return state ? state->GetStateType() : -1;
  }
  static int32_t RideLabel(Character* character) {
    const CharacterState* state = character->GetStateMachine()->GetState(-1);
    return state && state->GetStateType() == 19 ? state->GetSubLabel() : -1;
  }
  static Vector3 PositionOf(Character* character) {
    Vector3 p;
    character->GetCharacterPosition(p);
    return p;
  }
  // The beast south of the start, worn into its finishing band with the hero facing it from the
  // north; its icon shows, a tap on the finishing-move sign runs its "FatalityScript", and the
  // mount leap goes on into the ride. Null when it is not found.
  Npc* MountTheBeast(std::initializer_list<int> banks = {50, 52, 60}) {
    LoadScreens(banks);  // the HUD's controls take their places from its sprites
    Play();
    LevelObject* object = GetLevelObjectById(496);
    if (!object || object->GetClassId() != Npc::kRecordType) return nullptr;
    Npc* beast = static_cast<Npc*>(object);
    PutHero(Vector3(14.5f, -2.3f, 0.0f));
    g_hero->SetRotation(Quaternion());  // facing -y, the beast
    for (int i = 0; i < 3; ++i) Step();
    const float damage = beast->m_health - 40.0f;
    beast->CountHurt(g_hero, damage);
    beast->TakeHit(g_hero, damage, true);
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(beast->GetFatalityCandidate().IsVisible());
    TapControl(GamePlayUI::kWeaponSetButton);
    for (int i = 0; i < 60 && g_hero->GetMount() != beast; ++i) Step();
    return beast;
  }
  Npc* NpcById(int32_t id) {
    LevelObject* object = GetLevelObjectById(id);
    return object && object->GetClassId() == Npc::kRecordType ? static_cast<Npc*>(object) : nullptr;
  }
  // The ridden beast put down at once at that point, facing that way.
  void CarryTheBeast(Npc* beast, const Vector3& at, const Quaternion& facing) {
    beast->GetModelInstance().SetPosition(at);
    if (PlacementBlock* placement = beast->GetPlacement()) placement->m_position = placement->m_previousPosition = at;
    beast->SetRotation(facing);
    for (int i = 0; i < 3; ++i) Step();
  }
  // The hero standing south of the strider facing +y; by default 26 degrees off it. Null when it
  // is not found.
  Npc* StandByTheStrider(const Vector3& at = Vector3(12.78f, 5.57f, 0.0f)) {
    LoadScreens({50, 52, 60});
    Play();
    Npc* strider = NpcById(498);
    if (!strider) return nullptr;
    PutHero(at);
    g_hero->SetRotation(Quaternion(0, 0, 1, 0));
    for (int i = 0; i < 3; ++i) Step();
    return strider;
  }
  // The strider struck once and chosen: the hero on its trail. Null when it is not found.
  Npc* RideTheStrider() {
    Npc* strider = StandByTheStrider(Vector3(11.65f, 5.5f, 0.0f));
    if (!strider) return nullptr;
    TapControl(GamePlayUI::kSwipeArea);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_TRUE(strider->GetFatalityCandidate().IsVisible());
    TapControl(GamePlayUI::kWeaponSetButton);
    return strider;
  }
};

TEST_F(DemoGalleryLevel5Test, TheZonesSwitchBetweenTheAreaMeshAreaAndRailCameras) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  ASSERT_EQ(Current(), CameraOf(60));
  EXPECT_EQ(Current()->GetEffectiveType(), 2);

  // By the block: the camera kept inside the model camera area (a disc of radius 14 round (6.5, 4.5)),
  // 9 north of the hero.
  WalkInto(6.5f, 2.0f);
  ASSERT_EQ(Current(), CameraOf(476));
  EXPECT_EQ(Current()->GetEffectiveType(), 3);
  ASSERT_NE(Current()->GetMeshShape(), nullptr);
  for (int i = 0; i < 30; ++i) Step();
  Vector3 eye = Eye();
  EXPECT_LT((Vector3(eye.x, eye.y, 0.0f) - Vector3(6.5f, 4.5f, 0)).Length(), 14.0f);
  EXPECT_NEAR(eye.y, HeroPosition().y + 9.0f, 0.1f);  // north of the hero, looking at him

  // Past it: the rail 7.5 north, 8 to 13 units from the hero.
  WalkInto(-3.0f, 2.0f);
  ASSERT_EQ(Current(), CameraOf(481));
  EXPECT_EQ(Current()->GetEffectiveType(), 1);
  for (int i = 0; i < 30; ++i) Step();
  eye = Eye();
  EXPECT_NEAR(eye.y, 7.5f, 0.1f);
  const float distance = (eye - (HeroPosition() + Vector3(0, 0, 1))).Length();
  EXPECT_GT(distance, 7.5f);
  EXPECT_LT(distance, 13.5f);

  // Both take their offsets from the shared camera-configuration record, not from their own.
  EXPECT_EQ(CameraOf(476)->GetOffsets(), CameraOf(481)->GetOffsets());
  EXPECT_FLOAT_EQ(CameraOf(481)->GetCameraSpeed(), 0.5f);

  // The strip east of the block brings the default camera back.
  WalkInto(10.75f, 2.0f);
  EXPECT_EQ(Current(), CameraOf(60));
}

TEST_F(DemoGalleryLevel5Test, WalkingOffTheBlocksTopTheHeroHangsFromItsMeshLedgeAndClimbsBackUp) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  // On the block (x 4..8, y -5..-1, 2.2 high) near its north edge, facing north (+y).
  g_hero->GetModelInstance().SetPosition(Vector3(6.0f, -1.5f, 2.2f));
  g_hero->SetRotation(Quaternion(0, 0, 1, 0));
  g_hero->SetInputEnabled(false);
  MovementController& mc = g_hero->GetMovementController();
  mc.DropToGround();
  ASSERT_TRUE(mc.IsGrounded());
  EXPECT_NEAR(HeroPosition().z, 2.2f, 1e-3f);
  for (int i = 0; i < 40 && mc.GetMode() != MovementController::kModeHanging; ++i) {
    g_hero->GetMotionState().m_forwardSpeed = 2.0f;
    Step();
  }
  ASSERT_EQ(mc.GetMode(), MovementController::kModeHanging);
  ASSERT_TRUE(mc.HasHeldEdge());
  // The edge held is the block mesh's north top edge, a ledge (class 2).
  const CollisionContact& edge = mc.GetHeldEdge();
  EXPECT_EQ(edge.m_sourceEdge->m_class, 2u);
  EXPECT_NEAR(edge.m_start.y, -1.0f, 1e-3f);
  EXPECT_NEAR(edge.m_start.z, 2.2f, 1e-3f);
  EXPECT_LT(HeroPosition().z, 2.2f);

  // With room on the top he pulls himself up and stands on it, inside the edge.
  for (int i = 0; i < 80 && !(mc.GetMode() == MovementController::kModeGround && HeroLabel() == 1);
       ++i)
    Step();
  ASSERT_EQ(mc.GetMode(), MovementController::kModeGround);
  EXPECT_EQ(HeroLabel(), 1);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_TRUE(mc.IsGrounded());
  EXPECT_NEAR(HeroPosition().z, 2.2f, 0.05f);
  EXPECT_LT(HeroPosition().y, -1.2f);
}

// The rock face's east side is a SpiderWalk mesh: a hero jumping at it (more than a unit above
// the ground) takes to the wall and climbs it.
TEST_F(DemoGalleryLevel5Test, JumpingAtTheRockFaceTheHeroTakesToItsWallAndWalksUpIt) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  // Facing west (-x), towards the face (x -0.5..0.5, y -12..-4), in the air beside it.
  g_hero->GetModelInstance().SetPosition(Vector3(1.3f, -8.0f, 1.5f));
  g_hero->SetRotation(Quaternion(0, 0, 0.70710677f, 0.70710677f));
  g_hero->SetInputEnabled(false);
  g_hero->SetStateByLabel(8, Character::kStateLabelTable);
  MovementController& mc = g_hero->GetMovementController();
  for (int i = 0; i < 10 && mc.GetMode() != MovementController::kModeWallWalk; ++i) Step();
  ASSERT_EQ(mc.GetMode(), MovementController::kModeWallWalk);
  EXPECT_NEAR(g_hero->GetMotionState().m_axis[0].x, -1.0f, 1e-3f);  // facing into the wall
  EXPECT_GT(HeroPosition().z, 0.5f);

  // On the wall he climbs, up into the "RockFaceHigh" trigger (its script prints to stdout).
  testing::internal::CaptureStdout();
  const float start = HeroPosition().z;
  float top = start;
  for (int i = 0; i < 80; ++i) {
    Step();
    top = std::max(top, HeroPosition().z);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(mc.GetMode(), MovementController::kModeWallWalk);
  EXPECT_NE(printed.find("gallery5: the hero walks up the rock face"), std::string::npos) << printed;
  EXPECT_GT(top, start + 1.0f);
}

TEST_F(DemoGalleryLevel5Test, TheFlyingGruntKeepsToTheAirInsideItsBox) {
  Play();
  Npc* flyer = nullptr;
  for (LevelObject* object : LevelObjectList) {
    if (object && object->GetClassId() == Npc::kRecordType && static_cast<Npc*>(object)->IsFlying())
      flyer = static_cast<Npc*>(object);
  }
  ASSERT_NE(flyer, nullptr);
  ASSERT_NE(flyer->GetFlyingArea(), nullptr);
  // The hero close by, so that it comes for him.
  g_hero->GetModelInstance().SetPosition(Vector3(-3.0f, 0.0f, 0.0f));
  for (int i = 0; i < 100; ++i) {
    Step();
    Vector3 p;
    flyer->GetCharacterPosition(p);
    ASSERT_EQ(flyer->GetMovementController().GetMode(), MovementController::kModeFlying) << i;
    ASSERT_GT(p.z, 0.5f) << i;
    ASSERT_TRUE(flyer->GetFlyingArea()->Contains(p)) << i;
  }
}

TEST_F(DemoGalleryLevel5Test, TheTakeOffFliesTheHeroAlongThePathBehindTheAttachedCameraToTheFinish) {
  GameplayState* state = Play();
  WalkInto(-12.0f, 0.0f);
  ASSERT_TRUE(g_hero->IsOnPath());
  ASSERT_EQ(Current(), CameraOf(488));
  EXPECT_TRUE(CameraMgr::GetInstance()->GetController()->IsAttachedPositionCamera());
  // At the path's speed, 3 units a second: the character step alone moves him along it.
  Vector3 last = HeroPosition();
  float travelled = 0.0f;
  for (int i = 0; i < 25; ++i) {
    Step();
    travelled += (HeroPosition() - last).Length();
    last = HeroPosition();
  }
  EXPECT_NEAR(travelled, 3.0f, 0.3f);
  // The camera rides the path 6 behind him (1.5 above the path): farther from the path's
  // second point, where both are heading.
  const Vector3 eye = Eye();
  EXPECT_GT((eye - HeroPosition()).Length(), 5.0f);
  EXPECT_LT((eye - HeroPosition()).Length(), 7.5f);
  EXPECT_GT((eye - Vector3(-14, -6, 3)).Length(), (HeroPosition() - Vector3(-14, -6, 3)).Length());
  float highest = 0.0f;
  for (int i = 0; i < 600 && state->GetSubState() == GameplayState::kSubPlaying; ++i) {
    Step();
    highest = std::max(highest, HeroPosition().z);
  }
  EXPECT_GT(highest, 4.0f);
  // Come down into the finish, the game's end: the credits roll.
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubCredits);
  EXPECT_GT(HeroPosition().x, 5.5f);
}

TEST_F(DemoGalleryLevel5Test, TheFinishedBeastCarriesTheHeroWhereTheStickPointsUntilTheButtonGetsHimDown) {
  Npc* beast = MountTheBeast();
  ASSERT_NE(beast, nullptr);
  ASSERT_EQ(g_hero->GetMount(), beast);
  EXPECT_EQ(beast->GetRider(), g_hero);
  EXPECT_FALSE(FatalityMgr::IsActive());
  EXPECT_EQ(RideLabel(g_hero), 0);
  EXPECT_EQ(RideLabel(beast), 0);
  EXPECT_FALSE(beast->GetBrain()->IsEnabled());
  // The hero's body sits on the beast's "Dummy_Ride", on its shoulders.
  Step();
  const Vector3 seat = beast->GetModelInstance().GetDummyWorldPosition(15, 0);
  EXPECT_LT((g_hero->GetModelInstance().GetModel()->GetNode(0)->GetWorldPosition() - seat).Length(), 1e-3f);
  EXPECT_GT(seat.z, 0.6f);

  // The stick held to the right, towards the open field (west): the beast turns to where it
  // points and walks there, the rider's ride state leading its own.
  const ScreenPoint finger = PushStickRight();
  Vector3 from;
  for (int i = 0; i < 75; ++i) {
    Step();
    ASSERT_EQ(RideLabel(beast), RideLabel(g_hero)) << i;
    if (i == 49) from = PositionOf(beast);
  }
  EXPECT_EQ(RideLabel(g_hero), 6);
  Quaternion wanted, facing;
  g_hero->GetStickRotation(wanted);
  beast->GetRotation(facing);
  EXPECT_GT(MainCharacter::FacingVector(wanted).Dot(MainCharacter::FacingVector(facing)), 0.99f);
  // 2 units a second, straight ahead, carrying the rider.
  const Vector3 moved = PositionOf(beast) - from;
  EXPECT_NEAR(moved.Length(), 2.0f, 0.2f);
  EXPECT_GT(MainCharacter::FacingVector(facing).Dot(moved) / moved.Length(), 0.95f);
  EXPECT_LT((PositionOf(g_hero) - PositionOf(beast)).Length(), 1e-3f);
  m_app->OnTouchEnded(2, finger.x, finger.y);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(RideLabel(g_hero), 0);

  // The block button gets him down from the seat, running (label 2); the beast lives, its
  // brain takes it out of the ride and it comes for him again.
  const Vector3 seatNow = beast->GetModelInstance().GetDummyWorldPosition(15, 0);
  const TouchButton* button = Control(GamePlayUI::kButton);
  m_app->OnTouchBegan(3, button->GetCenterX(), button->GetCenterY());
  Step();
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  EXPECT_EQ(beast->GetRider(), nullptr);
  EXPECT_EQ(HeroLabel(), 2);
  const Vector3 down = g_hero->GetModelInstance().GetPosition();
  EXPECT_LT(Vector3(down.x - seatNow.x, down.y - seatNow.y, 0.0f).Length(), 0.2f);
  m_app->OnTouchEnded(3, button->GetCenterX(), button->GetCenterY());
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_LT(HeroPosition().z, 0.15f);
  EXPECT_FALSE(beast->m_dead);
  EXPECT_TRUE(beast->GetBrain()->IsEnabled());
  EXPECT_EQ(beast->GetTarget(), g_hero);
  for (int i = 0; i < 60 && StateType(beast) == 19; ++i) Step();
  EXPECT_NE(StateType(beast), 19);
}

TEST_F(DemoGalleryLevel5Test, RiddenTheBeastWearsDownAndItsDeathThrowsTheHeroOff) {
  Npc* beast = MountTheBeast();
  ASSERT_NE(beast, nullptr);
  ASSERT_EQ(g_hero->GetMount(), beast);
  // 4 health a second while ridden: from 0.3 it dies within the second step, in its ride
  // table's death, and the hero comes down where he sat.
  beast->m_health = 0.3f;
  Vector3 seat;
  for (int i = 0; i < 5 && !beast->m_dead; ++i) {
    seat = beast->GetModelInstance().GetDummyWorldPosition(15, 0);
    Step();
  }
  EXPECT_TRUE(beast->m_dead);
  EXPECT_EQ(RideLabel(beast), 15);
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  EXPECT_EQ(beast->GetRider(), nullptr);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_FALSE(g_hero->m_dead);
  EXPECT_NE(StateType(g_hero), 19);
  const Vector3 down = HeroPosition();
  EXPECT_LT(Vector3(down.x - seat.x, down.y - seat.y, 0.0f).Length(), 0.3f);
  EXPECT_LT(down.z, 0.15f);
}

// Killed in the saddle, the hero falls from the beast where he sat and dies on the ground; the
// beast, freed, goes back to its brain, and the retry brings him back on his own feet.
TEST_F(DemoGalleryLevel5Test, KilledInTheSaddleTheHeroFallsOffAndTheRetryRevivesHimOnHisOwnFeet) {
  Npc* beast = MountTheBeast({50, 52, 60, 62});  // and the dialogs' bank, for the retry
  ASSERT_NE(beast, nullptr);
  ASSERT_EQ(g_hero->GetMount(), beast);
  auto* state = static_cast<GameplayState*>(StateManager::GetCurrentState());
  for (int i = 0; i < 25; ++i) Step();  // the button dismount's second has passed
  const Vector3 seat = beast->GetModelInstance().GetDummyWorldPosition(15, 0);
  g_hero->TakeHit(beast, g_hero->m_health, true);
  EXPECT_TRUE(g_hero->m_dead);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubDying);
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  EXPECT_EQ(beast->GetRider(), nullptr);
  EXPECT_EQ(HeroLabel(), 3) << "the death, not the ride's seat";
  EXPECT_EQ(GamePlayUI::GetInstance()->GetGaugeMode(), 0);
  EXPECT_FALSE(beast->m_dead);
  EXPECT_TRUE(beast->GetBrain()->IsEnabled());
  EXPECT_FALSE(beast->m_aiPaused);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_EQ(HeroLabel(), 3);
  const Vector3 fallen = HeroPosition();
  EXPECT_LT(Vector3(fallen.x - seat.x, fallen.y - seat.y, 0.0f).Length(), 0.3f);
  EXPECT_LT(fallen.z, 0.15f) << "on the ground, not in the saddle";

  for (int i = 0; i < 300 && state->GetSubState() != GameplayState::kSubDeathScreen; ++i) Step();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubDeathScreen);
  const auto dialogUp = [this] { return Top() && Top()->GetState() == MenuScreen::kActive; };
  for (int i = 0; i < 200 && !dialogUp(); ++i) Step();
  ASSERT_TRUE(dialogUp());
  EXPECT_EQ(state->GetDeathMenu(), 1);
  SpriteButton* retry = TopScreenRowButton(6);
  ASSERT_NE(retry, nullptr);
  Press({retry->GetCenterX(), retry->GetCenterY()});
  for (int i = 0; i < 100 && state->GetSubState() != GameplayState::kSubPlaying; ++i) Step();
  ASSERT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_FALSE(g_hero->m_dead);
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  EXPECT_EQ(beast->GetRider(), nullptr);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_NE(StateType(g_hero), 19);
  EXPECT_EQ(g_hero->GetMovementController().GetBodyCollider()->m_active, 1);
  EXPECT_LT(HeroPosition().z, 0.15f);
  EXPECT_FALSE(g_hero->GetShadows().m_held);
}

// Walked up to the strider, the hero stops where the two bodies keep each other apart (1.65
// between their centres), here 26 degrees off his facing: his first swing turns him to it and
// lands from there.
TEST_F(DemoGalleryLevel5Test, TheHerosSwingTurnsHimToTheStriderAndLandsFromWhereTheirBodiesKeepApart) {
  Npc* strider = StandByTheStrider();
  ASSERT_NE(strider, nullptr);
  const float health = strider->m_health;
  TapControl(GamePlayUI::kSwipeArea);
  for (int i = 0; i < 10; ++i) Step();
  Quaternion rotation;
  g_hero->GetRotation(rotation);
  Vector3 to = PositionOf(strider) - HeroPosition();
  to.z = 0.0f;
  EXPECT_GT(MainCharacter::FacingVector(rotation).Dot(to) / to.Length(), 0.99f);
  EXPECT_LT(strider->m_health, health);
  EXPECT_TRUE(strider->GetFatalityCandidate().IsVisible());
}

// Worn to nothing by a strike that could not kill (as an electric chain's strikes leave their
// victims until the chain ends), the strider is as good as dead and no target: the hero's swing
// goes straight ahead, not round to it.
TEST_F(DemoGalleryLevel5Test, TheHerosSwingDoesNotTurnHimToAStriderWornToNothing) {
  Npc* strider = StandByTheStrider();
  ASSERT_NE(strider, nullptr);
  strider->TakeHit(nullptr, strider->m_health, false);
  ASSERT_FALSE(strider->m_dead);
  TapControl(GamePlayUI::kSwipeArea);
  EXPECT_EQ(g_hero->m_target, nullptr);
  for (int i = 0; i < 10; ++i) Step();
  Quaternion rotation;
  g_hero->GetRotation(rotation);
  EXPECT_GT(MainCharacter::FacingVector(rotation).y, 0.99f);
}

TEST_F(DemoGalleryLevel5Test, TheStriderCarriesTheHeroAlongItsTrailUntilItsEndKillsItUnderHim) {
  // Any blow makes it ready: the hero south of it, facing it (+y), swings once.
  Npc* strider = RideTheStrider();
  ASSERT_NE(strider, nullptr);
  ASSERT_EQ(g_hero->GetMount(), strider);
  EXPECT_TRUE(g_hero->IsRidingMount());  // on its trail
  EXPECT_EQ(RideLabel(g_hero), 6);
  EXPECT_EQ(RideLabel(strider), 6);

  // Its pace ramps from 1 to 2 over half a second: 2 units a second, then 4, along the trail.
  Vector3 last = PositionOf(strider);
  for (int i = 0; i < 25; ++i) Step();
  const Vector3 later = PositionOf(strider);
  EXPECT_LT(later.x, last.x - 2.5f);
  last = later;
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_NEAR((PositionOf(strider) - last).Length(), 1.6f, 0.25f);

  // The stick held right leans it right (label 9 at full push), both keeping the gait's phase.
  const ScreenPoint finger = PushStickRight();
  Step();
  Step();
  EXPECT_EQ(RideLabel(g_hero), 9);
  EXPECT_EQ(RideLabel(strider), 9);
  // The switch carried the gait's time over to both: they stay within the step between their
  // updates, and not back at the new animations' start.
  const int32_t riderTime = g_hero->GetModelInstance().GetAnimationTime();
  EXPECT_LE(std::abs(strider->GetModelInstance().GetAnimationTime() - riderTime), 40);
  EXPECT_GT(riderTime, 120);
  m_app->OnTouchEnded(2, finger.x, finger.y);
  Step();
  Step();
  EXPECT_EQ(RideLabel(g_hero), 6);

  // The trail's end kills it under him and throws him off.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 150 && !strider->m_dead; ++i) Step();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(strider->m_dead);
  EXPECT_EQ(RideLabel(strider), 15);
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  EXPECT_NE(printed.find("gallery5: the trail's end; the strider falls"), std::string::npos) << printed;
  EXPECT_LT(PositionOf(strider).x, -3.0f);
}

// The strider dies when the hero gets off it by the button before its trail's end, counted as a
// kill by riding.
TEST_F(DemoGalleryLevel5Test, GettingOffTheStriderBeforeItsTrailsEndKillsIt) {
  auto* riding = new AchievementDef();  // the achievement list owns it
  riding->type = 2;
  riding->npcDef = -1;
  riding->counter = 5;
  Npc* strider = RideTheStrider();
  ASSERT_NE(strider, nullptr);
  ASSERT_EQ(g_hero->GetMount(), strider);
  for (int i = 0; i < 30; ++i) Step();  // past the first second of the ride
  const TouchButton* button = Control(GamePlayUI::kButton);
  m_app->OnTouchBegan(3, button->GetCenterX(), button->GetCenterY());
  Step();
  m_app->OnTouchEnded(3, button->GetCenterX(), button->GetCenterY());
  Step();
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  EXPECT_TRUE(strider->m_dead);
  EXPECT_FALSE(g_hero->m_dead);
  EXPECT_EQ(riding->progress, 1);
  EXPECT_GT(PositionOf(strider).x, -3.0f);  // well before the trail's end
}

// Ridden, the beast strikes at a tap: its ride-label 13 state picks the nearest foe in front of it
// within its club's reach, turns to it and hits it, and the rider hears of the hit.
TEST_F(DemoGalleryLevel5Test, RiddenTheBeastStrikesTheNearestFoeInFrontOfItAtATap) {
  Npc* beast = MountTheBeast();
  ASSERT_NE(beast, nullptr);
  ASSERT_EQ(g_hero->GetMount(), beast);
  Npc* strider = NpcById(498);
  ASSERT_NE(strider, nullptr);
  // Carried up to the strider, 1.8 south of it and a little east, facing north.
  CarryTheBeast(beast, Vector3(12.4f, 5.25f, 0.0f), Quaternion(0, 0, 1, 0));
  const float health = strider->m_health;
  TapControl(GamePlayUI::kSwipeArea);
  EXPECT_EQ(RideLabel(g_hero), 13);
  EXPECT_EQ(RideLabel(beast), 13);
  Step();
  EXPECT_EQ(beast->GetCombatTarget(), strider);
  for (int i = 0; i < 10 && strider->m_health == health; ++i) Step();
  EXPECT_LT(strider->m_health, health);
  EXPECT_EQ(g_hero->GetMount(), beast);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(RideLabel(g_hero), 0);
  EXPECT_EQ(RideLabel(beast), 0);
}

// Walked head-on into the block's east face, the beast throws the hero off: he reels (label 79)
// beside it, the ride over, and it lives.
TEST_F(DemoGalleryLevel5Test, WalkedHeadOnIntoTheBlockTheBeastThrowsTheHeroOff) {
  Npc* beast = MountTheBeast();
  ASSERT_NE(beast, nullptr);
  ASSERT_EQ(g_hero->GetMount(), beast);
  // Carried east of the block (x 4..8, y -5..-1), facing west; the stick held to the right walks
  // it into the block.
  CarryTheBeast(beast, Vector3(10.5f, -3.0f, 0.0f), Quaternion(0, 0, 0.70710677f, 0.70710677f));
  const ScreenPoint finger = PushStickRight();
  for (int i = 0; i < 100 && g_hero->GetMount(); ++i) Step();
  EXPECT_EQ(g_hero->GetMount(), nullptr);
  EXPECT_EQ(beast->GetRider(), nullptr);
  EXPECT_EQ(HeroLabel(), 79);
  EXPECT_LT(PositionOf(beast).x, 9.0f);
  EXPECT_FALSE(beast->m_dead);
  EXPECT_FALSE(g_hero->m_dead);
  m_app->OnTouchEnded(2, finger.x, finger.y);
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_LT(HeroPosition().z, 0.15f);
  EXPECT_NE(StateType(g_hero), 19);
}

}  // namespace
}  // namespace gameplay_test
