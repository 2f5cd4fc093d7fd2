// The demo bundle's levels, built from their readable sources, load through every stage of the
// gameplay state: the menu level marks itself a menu level, plays its music track, ends in the
// main-menu sub-state and places its camera; level 1 ends in play with every record of a built
// kind in its list.
#include <gtest/gtest.h>

#include "game/application/LevelLists.h"
#include "game/characters/MainCharacter.h"
#include "game/level/CameraData.h"
#include "game/level/LevelSettings.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelProp.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/MaterialMgr.h"
#include "game/level/PlacementBlock.h"
#include "game/level/PropDef.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {
namespace {

TEST_F(GameplayTest, DemoMenuLevelLoadsIntoTheMainMenu) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(100, true);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubMainMenu);
  ASSERT_NE(g_levelSettings, nullptr);
  EXPECT_TRUE(g_levelSettings->IsMenuLevelSettings());
  EXPECT_EQ(g_levelSettings->GetNormalTrack(), 4);
  EXPECT_EQ(g_levelSettings->GetMusicState(), LevelSettings::kMusicPlaying);
  // Settings, camera, fog volume, light, floor, three models, the level-select marker, the fire and
  // two materials.
  EXPECT_EQ(LevelObjectList.size(), 12u);
  ASSERT_NE(MaterialMgr::Peek(), nullptr);
  EXPECT_EQ(MaterialMgr::Peek()->GetCount(), 2);
  ASSERT_NE(CameraData::Find(g_levelSettings->GetMainMenuCamera()), nullptr);
  EXPECT_EQ(CameraData::First(), CameraData::Find(2));
  int props = 0;
  for (LevelObject* object : LevelObjectList) props += object->GetClassId() == LevelProp::kRecordType;
  EXPECT_EQ(props, 5);
  EXPECT_EQ(ActorList.size(), 7u) << "the light, the five props and the fire";
}

TEST_F(GameplayTest, DemoLevelOneLoadsIntoPlay) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(1);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  // Settings, four crates, camera, light, floor, fog volume, the patrol path, the fire, the torch's spark
  // template, its light, two materials and the hero; the spawn area is a kind without a class yet, the sounds, gameplay
  // data and the torch prop are definitions.
  EXPECT_EQ(LevelObjectList.size(), 16u);
  ASSERT_EQ(CharacterList.size(), 1u);
  EXPECT_EQ(static_cast<LevelObject*>(g_hero), CharacterList[0]);
  ASSERT_NE(ObjectTable<PropDef>::Get(), nullptr);
  const PropDef* torch = ObjectTable<PropDef>::Get()->Find(93);
  ASSERT_NE(torch, nullptr);
  EXPECT_EQ(torch->m_emitter, static_cast<ParticleEmitterObject*>(GetLevelObjectById(91)));
  EXPECT_EQ(torch->m_light, static_cast<LevelLight*>(GetLevelObjectById(92)));
  // The fire runs in the emitter manager for the whole level.
  auto* fire = static_cast<ParticleEmitterObject*>(GetLevelObjectById(90));
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(EmmiterMgr::Peek()->GetEmitter(0), fire->GetTemplate());
  EXPECT_EQ(fire->GetDefinition(0)->m_keys.size(), 24u) << "1200 ms of size and alpha keys";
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
