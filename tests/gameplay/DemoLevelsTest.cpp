// The demo bundle's levels, built from their readable sources, load through every stage of the
// gameplay state: the menu level marks itself a menu level, plays its music track, ends in the
// main-menu sub-state and places its camera; level 1 ends in play with every record of a built
// kind in its list.
#include <gtest/gtest.h>

#include "game/application/LevelLists.h"
#include "game/collision/collision/Collider.h"
#include "game/level/Checkpoint.h"
#include "game/level/CollisionObject.h"
#include "game/level/Destructible.h"
#include "game/level/PTrigger.h"
#include "game/level/SoundEmitter.h"
#include "game/level/CameraData.h"
#include "game/level/LevelSettings.h"
#include "game/level/LevelProp.h"
#include "game/level/PlacementBlock.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

TEST_F(GameplayTest, DemoMenuLevelLoadsIntoTheMainMenu) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(100, true);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubMainMenu);
  ASSERT_NE(g_levelSettings, nullptr);
  EXPECT_TRUE(g_levelSettings->IsMenuLevelSettings());
  EXPECT_EQ(g_levelSettings->GetNormalTrack(), 1);
  EXPECT_EQ(g_levelSettings->GetMusicState(), LevelSettings::kMusicPlaying);
  // Settings, camera, light, floor and three models.
  EXPECT_EQ(LevelObjectList.size(), 7u);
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
  // Settings, four crates, camera, light, floor and the patrol path; two wall boxes with their two
  // crates, the trigger, the checkpoint, the breakable crate and the sound emitter. The spawn area
  // is a kind without a class yet, the sounds and gameplay data are definitions.
  EXPECT_EQ(LevelObjectList.size(), 17u);
  auto* wall = dynamic_cast<CollisionObject*>(GetLevelObjectById(110));
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(wall->GetCollider(), nullptr);
  EXPECT_EQ(wall->GetCollider()->m_size, Vector3(4, 1, 2));
  EXPECT_NE(dynamic_cast<Destructible*>(GetLevelObjectById(116)), nullptr);
  EXPECT_EQ(Checkpoint::Find(115), GetLevelObjectById(115));
  EXPECT_NE(dynamic_cast<PTrigger*>(GetLevelObjectById(114)), nullptr);
  auto* hum = dynamic_cast<SoundEmitter*>(GetLevelObjectById(117));
  ASSERT_NE(hum, nullptr);
  EXPECT_TRUE(hum->IsPlayingWanted());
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
  // The passenger crate is bound to the rider and rides 1.2 units above it.
  LevelObject* passenger = GetLevelObjectById(33);
  ASSERT_NE(passenger, nullptr);
  const PlacementBlock* bound = static_cast<LevelProp*>(passenger)->GetPlacement();
  EXPECT_EQ(bound->m_attachType, PlacementBlock::kBoundToObject);
  EXPECT_EQ(passenger->GetParent(), rider);
}

}  // namespace
}  // namespace gameplay_test
