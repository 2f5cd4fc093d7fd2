// Demo level 4, the gallery of gadgets, played through the gameplay state with the hero moved by
// hand: the face triggers fire one way (and the two-way one back), the lever answers the action
// button, the lift carries the hero up, the walkway holds him, the coals burn him, the sentry's
// beam on the target stone starts its cinematic, the room's cell shows only while he is in it, the
// caged flyer stays in its box volume, and the gem goes through the showcase into the counters;
// the lifting swing carries the sparring grunt up on its blade and drops it, and the claw point's
// chain pulls the hero up its claw path and lets him fly on.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/application/LevelLists.h"
#include "game/characters/CharacterState.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/WeaponInstance.h"
#include "game/characters/Npc.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/collision/collision/Collider.h"
#include "game/collision/movement/MovementController.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/interface/hud/TextBoxWidget.h"
#include "game/level/BoxVolume.h"
#include "game/level/CollisionObject.h"
#include "game/level/GameplayData.h"
#include "game/level/LevelProp.h"
#include "game/level/OrbMgr.h"
#include "game/level/SpatialCellMgr.h"
#include "tests/gameplay/PlayLoopFixture.h"

extern TextBoxWidget* g_scriptTextBox;

namespace gameplay_test {
namespace {

const Quaternion kFacingEast(0.0f, 0.0f, -0.70710677f, 0.70710677f);
const Quaternion kFacingWest(0.0f, 0.0f, 0.70710677f, 0.70710677f);
// A model faces its -y: the identity faces it south, half a turn north.
const Quaternion kFacingSouth(0.0f, 0.0f, 0.0f, 1.0f);
const Quaternion kFacingNorth(0.0f, 0.0f, 1.0f, 0.0f);

class DemoGalleryLevel4 : public PlayLoopTest {
 protected:
  // Level 4 running, the greeting done with, the hero steered by hand only.
  GameplayState* Play() {
    GameplayState* state = LoadAndPlay(4);
    EXPECT_TRUE(StepPastTheOpening());
    EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
    if (g_hero) g_hero->SetInputEnabled(false);
    m_state = state;
    return state;
  }
  void PlaceHero(const Vector3& at, const Quaternion& facing) {
    g_hero->GetModelInstance().SetPosition(at);
    g_hero->SetRotation(facing);
    g_hero->GetMovementController().DropToGround();
  }
  // Steps with the hero walking forward at 4 units a second.
  void Walk(int steps) {
    for (int i = 0; i < steps; ++i) {
      g_hero->GetMotionState().m_forwardSpeed = 4.0f;
      Step();
    }
  }
  // Walks until the hero's x passes the value in the direction of the walk (at most 60 steps).
  bool WalkPast(float x, bool east) {
    for (int i = 0; i < 60; ++i) {
      if (east ? HeroPosition().x > x : HeroPosition().x < x) return true;
      Walk(1);
    }
    return false;
  }
  // A number global of the level's scripts (0 when unset).
  double Global(const char* name) {
    lua_State* L = m_state->GetScriptHost()->GetState();
    lua_getglobal(L, name);
    const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    return value;
  }
  // A swipe-area input (0 a tap, 8 a swipe up) handed to the hero's machine as its HUD does it,
  // then a step (with his input on, the HUD's step hands queued inputs on when their time comes).
  void Press(int32_t event) {
    CharacterStateMachine* machine = g_hero->GetStateMachine();
    machine->QueueInput(event, 1, 0);
    machine->ProcessInputMarkers(false);
    Step();
  }
  // The StateLabel of the character's current state (-1 without one).
  static int32_t Label(Character* character) {
    const CharacterState* state = character->GetStateMachine()->GetState(-1);
    return state ? state->GetStateLabel() : -1;
  }
  int32_t ShownText() const { return g_scriptTextBox && g_scriptTextBox->IsVisible() ? g_scriptTextBox->GetTextId() : -1; }
  static Vector3 PropPosition(int32_t id) {
    auto* prop = static_cast<LevelProp*>(GetLevelObjectById(id));
    return prop ? prop->GetModelInstance().GetPosition() : Vector3(-99, -99, -99);
  }

  GameplayState* m_state = nullptr;
};

TEST_F(DemoGalleryLevel4, TheFaceTriggersFireByTheirFacesAndTheLeverAnswersTheButton) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  CameraMgr* cameras = CameraMgr::GetInstance();
  CameraConfig* nearCamera = cameras->GetCurrentCamera();
  ASSERT_NE(nearCamera, nullptr);

  // Eastward through the one-way gate (x -12.5): its text.
  PlaceHero(Vector3(-14.0f, -6.0f, 0.0f), kFacingEast);
  ASSERT_TRUE(WalkPast(-11.5f, true));
  EXPECT_EQ(Global("oneWayGatePassed"), 1.0);
  EXPECT_EQ(ShownText(), 741);

  // Eastward through the camera gate (x -10): the wide camera, and the crate rises.
  ASSERT_TRUE(WalkPast(-9.0f, true));
  EXPECT_EQ(Global("cameraGate"), 1.0);
  EXPECT_NE(cameras->GetCurrentCamera(), nearCamera);
  for (int i = 0; i < 25; ++i) Step();
  EXPECT_NEAR(PropPosition(213).z, 3.4f, 0.05f);

  // Back westward through both: the camera gate's back face brings the near camera back, the
  // one-way gate stays silent.
  g_hero->SetRotation(kFacingWest);
  ASSERT_TRUE(WalkPast(-13.0f, false));
  EXPECT_EQ(Global("cameraGate"), 2.0);
  EXPECT_EQ(cameras->GetCurrentCamera(), nearCamera);
  EXPECT_EQ(Global("oneWayGatePassed"), 1.0);

  // In the lever's box the action button lights; its press raises the beacon.
  PlaceHero(Vector3(-7.5f, -6.0f, 0.0f), kFacingEast);
  Step();
  Step();
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  ASSERT_NE(hud, nullptr);
  EXPECT_TRUE(hud->IsInteractHighlighted());
  EXPECT_EQ(Global("leverPulled"), 0.0);
  const TouchButton* action = hud->GetControl(GamePlayUI::kActionButton);
  ASSERT_NE(action, nullptr);
  m_app->OnTouchBegan(3, action->GetCenterX(), action->GetCenterY());
  Step();
  m_app->OnTouchEnded(3, action->GetCenterX(), action->GetCenterY());
  Step();
  EXPECT_EQ(Global("leverPulled"), 1.0);
  EXPECT_EQ(ShownText(), 744);
  for (int i = 0; i < 150 && PropPosition(222).z < 3.95f; ++i) Step();
  EXPECT_NEAR(PropPosition(222).z, 4.0f, 0.05f);
}

TEST_F(DemoGalleryLevel4, TheLiftCarriesTheCoalsBurnAndTheWalkwayHolds) {
  Play();
  ASSERT_NE(g_hero, nullptr);

  // The lift: on its deck at the bottom of its run, the hero rises with it.
  auto* deck = static_cast<CollisionObject*>(GetLevelObjectById(231));
  ASSERT_NE(deck, nullptr);
  for (int i = 0; i < 200 && deck->GetColliderPosition().z > 0.4f; ++i) Step();
  ASSERT_LT(deck->GetColliderPosition().z, 0.4f);
  const Vector3 onDeck = deck->GetColliderPosition();
  PlaceHero(Vector3(onDeck.x, onDeck.y, onDeck.z + 0.5f), kFacingEast);
  Step();
  // Standing still, he keeps his place on the deck all the way up, where it turns back, and down
  // again: the deck runs straight and stays level, and he never leaves its floor.
  const Vector3 standing = HeroPosition() - deck->GetColliderPosition();
  float highest = 0.0f, lowestAfterTop = 99.0f;
  for (int i = 0; i < 110; ++i) {
    Step();
    const Vector3 here = HeroPosition(), at = deck->GetColliderPosition();
    highest = std::max(highest, here.z);
    if (highest > 3.0f) lowestAfterTop = std::min(lowestAfterTop, here.z);
    ASSERT_NEAR(at.x, onDeck.x, 1e-3f) << i;
    ASSERT_NEAR(at.y, onDeck.y, 1e-3f) << i;
    ASSERT_LT((here - at - standing).Length(), 0.1f) << i << ": the hero at " << here.x << " " << here.y << " "
                                                     << here.z << ", the deck at " << at.z;
    const CharacterStateInfo* state = g_hero->GetCurrentStateInfo();
    ASSERT_TRUE(state && !(state->flags & MovementController::kStateAirborne)) << i;
    const Quaternion level = deck->GetCollider()->m_rotation;
    ASSERT_GT(std::fabs(level.w), 0.999f) << i << ": the deck stays level";
  }
  EXPECT_GT(highest, 3.4f);
  EXPECT_LT(lowestAfterTop, 1.2f);

  // The coals: walking across them burns by their slide definition's 3 a touch, not the death a
  // surface without one deals.
  const float before = g_hero->m_health;
  PlaceHero(Vector3(4.0f, -6.0f, 0.0f), kFacingEast);
  ASSERT_TRUE(WalkPast(7.5f, true));
  const float burnt = before - g_hero->m_health;
  EXPECT_GE(burnt, 3.0f);
  EXPECT_EQ(std::fmod(burnt, 3.0f), 0.0f);
  EXPECT_GT(g_hero->m_health, 0.0f);

  // The walkway: its slide definition is the hero's, and walking north off its side is refused.
  PlaceHero(Vector3(1.0f, -6.0f, 0.5f), kFacingNorth);
  Step();
  ObjectTable<SlideDef>* slides = ObjectTable<SlideDef>::Get();
  ASSERT_NE(slides, nullptr);
  EXPECT_EQ(g_hero->GetMovementController().GetSlideDef(), slides->Find(240));
  Walk(25);
  EXPECT_LT(HeroPosition().y, -6.0f + 0.75f + 0.01f);
  EXPECT_NEAR(HeroPosition().z, 0.12f, 0.02f);
}

TEST_F(DemoGalleryLevel4, TheSentryTheRoomTheCageAndTheGem) {
  GameplayState* state = Play();
  ASSERT_NE(g_hero, nullptr);

  // The sentry's beam on the target stone: once, the banner's cinematic.
  auto* banner = static_cast<LevelProp*>(GetLevelObjectById(253));
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->GetModelInstance().GetModel(), nullptr) << "a cinematic prop loads only when shown";
  PlaceHero(Vector3(9.5f, -6.0f, 0.0f), kFacingEast);
  bool bannerShown = false;
  for (int i = 0; i < 150 && Global("laserHits") < 1.0; ++i) Step();
  EXPECT_EQ(Global("laserHits"), 1.0);
  for (int i = 0; i < 20; ++i) {
    Step();
    bannerShown = bannerShown || (banner->GetModelInstance().GetModel() && banner->GetModelInstance().IsVisible());
  }
  EXPECT_TRUE(bannerShown);
  EXPECT_EQ(ShownText(), 745);

  // The room's cell: its bit is set only while the hero is in it. Until then its humming stone
  // is hidden by it and silent, from the level's start on.
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask() & 1u, 0u);
  auto* stone = static_cast<LevelProp*>(GetLevelObjectById(263));
  ASSERT_NE(stone, nullptr);
  ASSERT_TRUE(stone->HasSound());
  EXPECT_TRUE(stone->GetModelInstance().IsHiddenByCell());
  EXPECT_FALSE(stone->GetDefaultSound().IsPlaying());
  PlaceHero(Vector3(13.5f, 1.5f, 0.0f), kFacingNorth);
  Step();
  EXPECT_EQ(SpatialCellMgr::GetVisibleMask() & 1u, 1u);

  // The caged flyer, with the hero by its cage, never leaves the box volume.
  auto* hawk = static_cast<Npc*>(GetLevelObjectById(292));
  ASSERT_NE(hawk, nullptr);
  ObjectTable<BoxVolume>* volumes = ObjectTable<BoxVolume>::Get();
  ASSERT_NE(volumes, nullptr);
  const BoxVolume* cage = volumes->Find(290);
  ASSERT_NE(cage, nullptr);
  PlaceHero(Vector3(-1.0f, 8.0f, 0.0f), kFacingNorth);
  for (int i = 0; i < 100; ++i) {
    Step();
    float p[3];
    hawk->GetPosition(p);
    ASSERT_TRUE(cage->Contains(Vector3(p[0], p[1], p[2]))) << i << ": " << p[0] << " " << p[1] << " " << p[2];
  }

  // The gem: the showcase, then the health gems' counter.
  OrbMgr* orbs = OrbMgr::Get();
  const int32_t gems = orbs->GetCounter(OrbMgr::kHealthGems);
  PlaceHero(Vector3(11.0f, 8.0f, 0.0f), kFacingWest);
  ASSERT_TRUE(TapThroughTheShowcase(state));
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  EXPECT_EQ(orbs->GetCounter(OrbMgr::kHealthGems), gems + 1);
  EXPECT_EQ(orbs->IsPickedUp(40), 1);
}

TEST_F(DemoGalleryLevel4, TheLiftingSwingCarriesTheGruntUpOnItsBladeAndDropsIt) {
  // As a level left while its tutorial showed leaves it: the new level clears it.
  Character::SetTutorialInvulnerable(true);
  Play();
  EXPECT_FALSE(Character::IsTutorialInvulnerable());
  ASSERT_NE(g_hero, nullptr);
  g_hero->SetInputEnabled(true);
  auto* grunt = static_cast<Npc*>(GetLevelObjectById(312));
  ASSERT_NE(grunt, nullptr);
  float p[3];
  grunt->GetPosition(p);
  const float ground = p[2];

  // A tap swings; a swipe up during that swing becomes the lifting swing. It strikes in front,
  // and a swing turns the hero to his target: with his back to the grunt he turns round to it.
  PlaceHero(Vector3(p[0], p[1] - 1.6f, 0.0f), kFacingSouth);
  Step();
  Press(0);
  ASSERT_EQ(Label(g_hero), 43);
  Quaternion turned;
  g_hero->GetRotation(turned);
  EXPECT_GT(MainCharacter::FacingVector(turned).y, 0.99f) << "turned to the grunt";
  Press(8);
  ASSERT_TRUE(StepUntil([] { return Label(g_hero) == 46; }, 10));

  // The thrust throws the grunt up into its lifted state; the heave's second swing catches it in
  // the air and carries it on the blade: it rises with the weapon well above where the throw
  // alone takes it (1.5, its lift height).
  float highest = ground, caught = -1.0f;
  int carried = 0;
  WeaponInstance* blade = nullptr;
  for (int i = 0; i < 30; ++i) {
    Step();
    grunt->GetPosition(p);
    if (!grunt->m_carryingWeapon) continue;
    ++carried;
    blade = grunt->m_carryingWeapon;
    if (caught < 0.0f) caught = p[2];
    highest = std::max(highest, p[2]);
    EXPECT_EQ(Label(grunt), 7) << "lifted";
  }
  ASSERT_NE(blade, nullptr) << "the swing never linked the grunt to its weapon";
  EXPECT_EQ(blade->GetWeaponId(), 140);
  EXPECT_GE(carried, 10);
  EXPECT_GT(caught, ground + 0.3f) << "caught in the air";
  EXPECT_GT(highest - caught, 1.0f);
  EXPECT_GT(highest, ground + 1.9f);
  EXPECT_LT(grunt->m_health, grunt->GetMaxHealth());
  EXPECT_EQ(Global("sparringLifts"), 1.0) << "the ring's log line";

  // Once the window has passed the blade lets go: the grunt falls back to the ground and stands.
  EXPECT_TRUE(StepUntil([&] {
    grunt->GetPosition(p);
    return !grunt->m_carryingWeapon && grunt->GetMovementController().HasFooting() && Label(grunt) == 1;
  }, 150));
  EXPECT_FALSE(blade->IsCarrying());
  EXPECT_NEAR(p[2], ground, 0.05f);
}

TEST_F(DemoGalleryLevel4, TheClawPointsChainPullsTheHeroUpItsPathAndLetsHimFlyOn) {
  Play();
  ASSERT_NE(g_hero, nullptr);
  ClawPathMover* mover = g_hero->GetClawPathMover();
  ASSERT_NE(mover, nullptr) << "the hero holds no claw weapons";
  g_hero->SetInputEnabled(true);

  // A leap in the claw point, the action button pressed in the air and held.
  PlaceHero(Vector3(3.0f, 8.0f, 0.0f), kFacingNorth);
  Step();
  Press(8);
  ASSERT_TRUE(StepUntil([] { return HeroPosition().z > 1.0f; }, 10));
  Step();
  GamePlayUI* hud = GamePlayUI::PeekInstance();
  ASSERT_NE(hud, nullptr);
  EXPECT_TRUE(hud->IsInteractHighlighted());
  const TouchButton* action = hud->GetControl(GamePlayUI::kActionButton);
  ASSERT_NE(action, nullptr);
  m_app->OnTouchBegan(3, action->GetCenterX(), action->GetCenterY());
  ASSERT_TRUE(StepUntil([&] { return mover->GetState() != ClawPathMover::kIdle; }, 5));
  EXPECT_EQ(Label(g_hero), 40);
  EXPECT_EQ(Global("clawUsed"), 1.0);
  const Vector3 hook = PropPosition(284);
  EXPECT_EQ(mover->GetRightClawEnd(), hook);

  // The claw flies to the hook and grips; the chain pulls the hero along the path, up beside it.
  ASSERT_TRUE(StepUntil([&] { return mover->GetState() == ClawPathMover::kPulled; }, 40));
  EXPECT_EQ(g_hero->GetStateType(), 17);
  WeaponInstance* claw = g_hero->GetWeaponSets().GetWeapon(1);
  ASSERT_NE(claw, nullptr);
  EXPECT_EQ(claw->GetWeaponId(), 143);
  EXPECT_LT((Vector3(claw->GetModel().GetPosition()) - hook).Length(), 0.01f) << "the claw grips the hook";
  EXPECT_TRUE(mover->AreChainsShown());
  ASSERT_TRUE(StepUntil([&] { return mover->GetState() != ClawPathMover::kPulled; }, 60));
  EXPECT_LT((HeroPosition() - Vector3(3.0f, 10.0f, 3.5f)).Length(), 0.3f) << "at the path's end";

  // The path's end lets him go with its speed, no faster than "MaxInertiaLength": he flies on
  // into his fall while the claws come back, and lands beyond the post.
  EXPECT_EQ(mover->GetState(), ClawPathMover::kReturning);
  const Vector3 release = mover->GetReleaseVelocity();
  EXPECT_GT(release.y, 1.0f);
  EXPECT_LE(release.Length(), GameplayData::Get()->m_maxInertiaLength + 1e-4f);
  Step();
  EXPECT_EQ(Label(g_hero), 11);
  m_app->OnTouchEnded(3, action->GetCenterX(), action->GetCenterY());
  EXPECT_TRUE(StepUntil([&] { return mover->GetState() == ClawPathMover::kIdle && g_hero->GetMovementController().HasFooting(); }, 100));
  EXPECT_GT(HeroPosition().y, 10.5f);
  EXPECT_NEAR(HeroPosition().z, 0.0f, 0.05f);
  EXPECT_TRUE(claw->IsModelAttached()) << "back at the wrist";
}

}  // namespace
}  // namespace gameplay_test
