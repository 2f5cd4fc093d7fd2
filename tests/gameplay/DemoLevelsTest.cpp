// The demo bundle's levels, built from their readable sources, load through every stage of the
// gameplay state: the menu level marks itself a menu level, plays its music track, ends in the
// main-menu sub-state and places its camera; level 1 ends in play with every record of a built
// kind in its list.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/application/LevelLists.h"
#include "game/level/Orb.h"
#include "game/level/OrbMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraController.h"
#include "game/collision/camera/CameraTarget.h"
#include "game/collision/collision/Collider.h"
#include "game/level/Checkpoint.h"
#include "game/level/CollisionObject.h"
#include "game/level/Destructible.h"
#include "game/level/PTrigger.h"
#include "game/level/SoundEmitter.h"
#include "game/level/CameraData.h"
#include "game/level/LevelSettings.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelProp.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/MaterialMgr.h"
#include "game/level/PlacementBlock.h"
#include "game/level/NPCSpawnMgr.h"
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
  // Settings, camera, its two targets, fog volume, light, floor, three models, the fire, two
  // materials, and the carousel: ten entry models, their floor, two cameras and three targets;
  // the practice hero with his floor, its collision box, and his camera with its two targets.
  EXPECT_EQ(LevelObjectList.size(), 35u);
  ASSERT_NE(MaterialMgr::Peek(), nullptr);
  EXPECT_EQ(MaterialMgr::Peek()->GetCount(), 2);
  ASSERT_NE(CameraData::Find(g_levelSettings->GetMainMenuCamera()), nullptr);
  EXPECT_EQ(CameraData::First(), CameraData::Find(2));
  int props = 0;
  for (LevelObject* object : LevelObjectList) props += object->GetClassId() == LevelProp::kRecordType;
  EXPECT_EQ(props, 16);
  EXPECT_EQ(ActorList.size(), 19u) << "the light, the sixteen props, the fire and the practice hero";
}

TEST_F(GameplayTest, DemoLevelOneLoadsIntoPlay) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(1);
  EXPECT_EQ(state->GetSubState(), GameplayState::kSubPlaying);
  // Settings, four crates, camera, its target, light, floor, fog volume, the patrol path, the fire, the torch's spark
  // template, its light, two materials, the hero, the floor box, two wall boxes with their two
  // crates, the trigger, the checkpoint, the breakable crate and the sound emitter; the spawn area, the sounds, gameplay
  // data, the torch prop, camera area and shake are definitions. Then three orbs, the laser turret, the statue,
  // the sparker, the opening cinematic's eye, camera, banner and dock, the arena gate, and the
  // road's fire pit with its flames, the finish trigger and its post. The world
  // around the field: two materials, the sky, the hills' mesh, sixteen wall sections and their four
  // boxes, the climbing block and the rock face with their meshes, fourteen pines, four boulders.
  // The road's fire pit, its flames, the finish and its post; the hint and the lookout triggers
  // and two signs to pick up; the arena gate's two posts; the road's three hints and the
  // gauntlet's gate. The first crate's box.
  EXPECT_EQ(LevelObjectList.size(), 37u + 4u + 46u + 4u + 2u + 4u + 1u);
  EXPECT_EQ(GetLevelObjectById(181)->GetClassId(), 194);
  EXPECT_EQ(GetLevelObjectById(184)->GetClassId(), 209);
  EXPECT_EQ(GetLevelObjectById(185)->GetClassId(), 243);
  ASSERT_EQ(CharacterList.size(), 2u + NPCSpawnMgr::kNpcCount)
      << "the hero, the sparker, then the spawn manager's pooled NPCs";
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
  auto* wall = dynamic_cast<CollisionObject*>(GetLevelObjectById(220));
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(wall->GetCollider(), nullptr);
  EXPECT_EQ(wall->GetCollider()->m_size, Vector3(4, 1, 1));
  EXPECT_NE(dynamic_cast<Destructible*>(GetLevelObjectById(226)), nullptr);
  EXPECT_EQ(Checkpoint::Find(225), GetLevelObjectById(225));
  EXPECT_NE(dynamic_cast<PTrigger*>(GetLevelObjectById(224)), nullptr);
  EXPECT_NE(dynamic_cast<PTrigger*>(GetLevelObjectById(650)), nullptr);
  auto* hum = dynamic_cast<SoundEmitter*>(GetLevelObjectById(227));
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
  // The orb nearest the hero flies to him in the running level and is remembered (where the
  // turret aims needs the models: DemoArena has it).
  // Meanwhile the rider runs on east to the patrol's end, all the way outside the north wall
  // (its inner face at y 16.5; the crate reaches a unit each side), where the hero never is.
  float farthest = placement->m_position.x, nearest = placement->m_position.y;
  for (int i = 0; i < 125; ++i) {
    Step();
    farthest = std::max(farthest, placement->m_position.x);
    nearest = std::min(nearest, placement->m_position.y);
  }
  EXPECT_GT(farthest, 11.5f);
  EXPECT_GT(nearest, 17.5f);
  EXPECT_EQ(static_cast<Orb*>(GetLevelObjectById(181))->GetState(), Orb::kCollected);
  EXPECT_EQ(OrbMgr::Get()->IsPickedUp(0), 1);
  EXPECT_EQ(static_cast<Orb*>(GetLevelObjectById(183))->GetState(), Orb::kIdle);
}

TEST_F(GameplayTest, DemoLevelOnesCameraFollowsTheHeroFromBehind) {
  WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
  GameplayState* state = LoadAndPlay(1);
  CameraMgr* cameras = CameraMgr::GetInstance();
  CameraData* start = CameraData::Find(60);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(cameras->GetDefaultCamera(), &start->GetConfig());
  // The level opens on its intro camera; without the opening script the default one is back.
  EXPECT_EQ(cameras->GetCurrentCamera(), &CameraData::Find(401)->GetConfig());
  state->GetScriptHost()->StopAll();
  cameras->SetCamera(cameras->GetDefaultCamera(), 0, true);
  EXPECT_EQ(cameras->GetCurrentCamera(), &start->GetConfig());
  auto* focus = static_cast<CameraTarget*>(GetLevelObjectById(67));
  ASSERT_NE(focus, nullptr);
  ASSERT_NE(focus->GetPlacement(), nullptr);
  EXPECT_EQ(focus->GetPlacement()->m_boundObject, static_cast<LevelObject*>(g_hero)) << "the focus rides with the hero";
  CameraController* controller = cameras->GetController();
  ASSERT_NE(controller, nullptr);
  for (int i = 0; i < 30; ++i) {
    Step();
    // The eye stands 8 behind the focus (south: the hero's way is north) inside the area
    // (the walled field) and looks 1 ahead of it and 0.8 up.
    const Vector3 target = focus->GetCentroid();
    const Vector3 look = controller->m_lookAtTarget;
    EXPECT_NEAR(look.x, target.x, 1e-3f);
    EXPECT_NEAR(look.y, target.y + 1.0f, 1e-3f);
    EXPECT_NEAR(look.z, target.z + 0.8f, 1e-3f);
    EXPECT_NEAR(controller->m_eye.x, target.x, 1e-3f);
    EXPECT_NEAR(controller->m_eye.y, target.y - 8.0f, 1e-3f);
    EXPECT_GE(controller->m_eye.y, -16.401f);
  }
}

}  // namespace
}  // namespace gameplay_test
