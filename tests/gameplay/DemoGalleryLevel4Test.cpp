// Demo level 4, the gallery of gadgets, played through the gameplay state with the hero moved by
// hand: the face triggers fire one way (and the two-way one back), the lever answers the action
// button, the lift carries the hero up, the walkway holds him, the coals burn him, the sentry's
// beam on the target stone starts its cinematic, the room's cell shows only while he is in it, the
// caged flyer stays in its box volume, and the gem goes through the showcase into the counters.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/application/LevelLists.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/collision/camera/CameraMgr.h"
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
const Quaternion kFacingNorth(0.0f, 0.0f, 0.0f, 1.0f);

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
  float highest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    Step();
    highest = std::max(highest, HeroPosition().z);
  }
  EXPECT_GT(highest, 2.5f);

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

}  // namespace
}  // namespace gameplay_test
