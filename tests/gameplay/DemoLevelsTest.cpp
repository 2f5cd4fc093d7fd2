// The demo bundle's levels, built from their readable sources, load through every stage of the
// gameplay state: the menu level marks itself a menu level, plays its music track, ends in the
// main-menu sub-state and places its camera; level 1 ends in play with every record of a built
// kind in its list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/application/LevelLists.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/level/CameraData.h"
#include "game/level/LevelSettings.h"
#include "game/level/LevelProp.h"
#include "game/level/PlacementBlock.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

std::string DemoSource(int level) {
  std::ifstream in(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level" + std::to_string(level) + ".txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(GameplayTest, DemoMenuLevelLoadsIntoTheMainMenu) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(100, true);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubMainMenu);
  ASSERT_NE(g_levelSettings, nullptr);
  EXPECT_TRUE(g_levelSettings->IsMenuLevelSettings());
  EXPECT_EQ(g_levelSettings->GetNormalTrack(), 1);
  EXPECT_EQ(g_levelSettings->GetMusicState(), LevelSettings::kMusicPlaying);
  // Settings, camera, its two targets, light, floor and three models.
  EXPECT_EQ(LevelObjectList.size(), 9u);
  ASSERT_NE(CameraData::Find(g_levelSettings->GetMainMenuCamera()), nullptr);
  EXPECT_EQ(CameraData::First(), CameraData::Find(2));
  int props = 0;
  for (LevelObject* object : LevelObjectList) props += object->GetClassId() == LevelProp::kRecordType;
  EXPECT_EQ(props, 4);
  EXPECT_EQ(ActorList.size(), 5u) << "the light and the four props";
}

TEST_F(GameplayTest, DemoLevelOneLoadsIntoPlay) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(1);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  // Settings, three crates, camera, its target, light, floor and the patrol path; the spawn area
  // is a kind without a class yet; the sounds, gameplay data, camera area and shake are
  // definitions.
  EXPECT_EQ(LevelObjectList.size(), 9u);
  EXPECT_NE(ObjectTable<SoundDef>::Get()->Find(19), nullptr);
  EXPECT_NE(ObjectTable<SoundDef>::Get()->Find(20), nullptr);
  EXPECT_EQ(g_weaponSetsAvailable, 2);
  // The rider crate runs along the patrol path (its placement: the test bundle has no models).
  LevelObject* rider = GetLevelObjectById(32);
  ASSERT_NE(rider, nullptr);
  ASSERT_EQ(rider->GetClassId(), LevelProp::kRecordType);
  const PlacementBlock* placement = static_cast<LevelProp*>(rider)->GetPlacement();
  ASSERT_TRUE(placement->IsOnPath());
  const float before = placement->m_position.x;
  for (int i = 0; i < 25; ++i) Step();
  EXPECT_EQ(g_playTimeMs, 25 * 40);
  EXPECT_GT(placement->m_position.x - before, 2.0f) << "4 units a second along +x for a second";
}

TEST_F(GameplayTest, DemoLevelOnesCameraFollowsItsTargetFromInsideItsArea) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  LoadAndPlay(1);
  CameraMgr* cameras = CameraMgr::GetInstance();
  CameraData* start = CameraData::Find(60);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(cameras->GetDefaultCamera(), &start->GetConfig());
  EXPECT_EQ(cameras->GetCurrentCamera(), &start->GetConfig());
  auto* focus = static_cast<CameraTarget*>(GetLevelObjectById(64));
  ASSERT_NE(focus, nullptr);
  CameraController* controller = cameras->GetController();
  ASSERT_NE(controller, nullptr);
  for (int i = 0; i < 30; ++i) {
    Step();
    // The eye stays in the area (x -10..20, y 11..21) and looks at the target, half a unit down.
    const Vector3 target = focus->GetCentroid();
    const Vector3 look = controller->m_lookAtTarget;
    EXPECT_NEAR(look.x, target.x, 1e-3f);
    EXPECT_NEAR(look.y, target.y, 1e-3f);
    EXPECT_NEAR(look.z, target.z - 0.5f, 1e-3f);
    EXPECT_GE(controller->m_eye.y, 10.999f);
    EXPECT_LE(controller->m_eye.y, 21.001f);
    EXPECT_NEAR(controller->m_eye.y, target.y + 13.0f, 1e-3f);
  }
  EXPECT_GT(focus->GetCentroid().x, 3.0f) << "the target rides the patrol path";
}

}  // namespace
}  // namespace gameplay_test
