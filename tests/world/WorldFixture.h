// Shared set-up of the world-object tests: the model bundle of the object tests, a script host
// whose globals record the events, a hero that walks where a test puts him, and levels read
// from the level source through the real reader and factory, started as the loader starts them.
#pragma once
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "core/Stream.h"

#include "game/application/GameplayState.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/Checkpoint.h"
#include "game/level/HitBitPool.h"
#include "game/level/LaserTrigger.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/level/SpatialCellMgr.h"
#include "game/script/ScriptHost.h"
#include "objects/ModelFixture.h"

namespace world_test {

// The hero as the world objects see him: a position a test moves him along.
class WalkingHero : public MainCharacter {
 public:
  void GetPosition(float (&out)[3]) const override {
    out[0] = m_at.x;
    out[1] = m_at.y;
    out[2] = m_at.z;
  }
  Vector3 m_at;
};

class WorldFixture : public objects_test::ModelObjectFixture {
 protected:
  void SetUp() override {
    ModelObjectFixture::SetUp();
    CollisionWorld::DestroyInstance();
    SpatialCellMgr::Destroy();
  }
  void TearDown() override {
    g_hero = nullptr;
    OrbMgr::Destroy();
    ModelObjectFixture::TearDown();
    Checkpoint::ClearList();
    Checkpoint::SetCurrent(-1, 0);
    LaserTrigger::ClearList();
    SpatialCellMgr::Destroy();
    CollisionWorld::DestroyInstance();
    NPCSpawnMgr::Destroy();
  }

  // Reads the level, creates its objects, makes the hero the level's hero, then starts, resets
  // and begins every object (the loader's order).
  void Load(const char* source, bool withHero = true) {
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(source, bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    LevelFactoryContext context;
    context.scriptHost = &m_host;
    LevelObjectFactory::Run(m_file, context);
    SpatialCellMgr::ResetIndexCounter();
    g_hero = withHero ? &m_hero : nullptr;
    for (LevelObject* object : LevelObjectList) {
      if (object) object->Start();
    }
    for (LevelObject* object : LevelObjectList) {
      if (object) object->Reset();
    }
    for (LevelObject* object : LevelObjectList) {
      if (object) object->Begin();
    }
    if (CollisionWorld* world = CollisionWorld::Peek()) world->Build();
  }

  // One 40 ms level step of every enabled object.
  void Step() {
    for (LevelObject* object : LevelObjectList) {
      if (object && object->IsEnabled() && object->WantsUpdate()) object->Update(40);
    }
  }
  void WalkTo(float x, float y, float z) {
    m_hero.m_at = Vector3(x, y, z);
    Step();
  }

  // An object's checkpoint state, and that state read back into an object.
  static std::vector<uint8_t> SaveOf(LevelObject& object) {
    MemoryStream out;
    out.Open(MemoryStream::kModeWrite, 0, nullptr);
    EXPECT_TRUE(object.SaveState(out));
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Tell());
  }
  static bool LoadInto(LevelObject& object, std::vector<uint8_t> state) {
    MemoryStream in;
    in.Open(MemoryStream::kModeRead, static_cast<int32_t>(state.size()), state.data());
    return object.LoadState(in);
  }

  std::string Global(const char* name) {
    lua_State* L = m_host.GetState();
    lua_getglobal(L, name);
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return value;
  }

  LevelDataFile m_file;
  ScriptHost m_host;
  WalkingHero m_hero;
};

}  // namespace world_test
