// Reference numbers of level scripts: (index << 4) | kind, kind 1 a level object by record id,
// every value from 0xFFFFFFF0 up with kind 1 the script's own object, kind 2 an object group,
// anything else nothing; and the definition ids taken from them.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "game/application/LevelLists.h"
#include "game/level/LevelDataFile.h"
#include "game/level/LevelObject.h"
#include "game/level/ObjectGroups.h"
#include "game/script/ScriptEntity.h"
#include "game/script/ScriptHost.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

class ScriptEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t id : {1, 2, 0x0FFFFFFE, 0x0FFFFFFF}) {
      auto* object = new LevelObject();
      object->SetId(id);
      LevelObjectList.push_back(object);
    }
    ClearLevelLookups();
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource("group First 1\ngroup Second 2\n", bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ObjectGroups::Load(m_file);
    ASSERT_EQ(ObjectGroups::GetCount(), 2);
    m_host.SetGlobalPointer("this", &m_self);
  }
  void TearDown() override {
    DeleteLevelObjects();
    ObjectGroups::Destroy();
  }

  LevelObject* Object(int32_t id) {
    for (LevelObject* object : LevelObjectList)
      if (object->GetId() == id) return object;
    return nullptr;
  }

  ScriptHost m_host;
  LevelDataFile m_file;
  LevelObject m_self;
};

TEST_F(ScriptEntityTest, NumbersNameObjectsGroupsThisOrNothing) {
  struct Case {
    double number;
    int32_t object;  // record id, 0 this, -1 none
    int32_t group;
    int32_t definition;
  };
  const std::vector<Case> cases = {
      {17, 1, -1, 1},                   // kind 1, record id 1
      {33, 2, -1, 2},                   // record id 2
      {17.9, 1, -1, 1},                 // rounded toward zero
      {49, -1, -1, 3},                  // no object with id 3, but a definition id
      {4294967281.0, 0, -1, -1},        // "this" (not the object with id 0x0FFFFFFF), no definition id
      {4294967281.0 - 16, 0x0FFFFFFE, -1, 0x0FFFFFFE},  // 0xFFFFFFE1 is below "this": an ordinary id
      {4294967295.0, -1, -1, -1},       // kind 15
      {4294967296.0, -1, -1, -1},       // 2^32 and more become 0xFFFFFFFF
      {1e20, -1, -1, -1},
      {4294967280.0, -1, -1, -1},       // 0xFFFFFFF0 has kind 0
      {4294967282.0, -1, -1, 0x0FFFFFFF},  // kind 2: group 0x0FFFFFFF, which does not exist
      {2, -1, 0, 0},                    // group 0
      {18, -1, 1, 1},                   // group 1
      {34, -1, -1, 2},                  // beyond the level's two groups
      {-17, -1, -1, -1},                // negative numbers are 0: nothing
      {16, -1, -1, -1},                 // kind 0
      {0, -1, -1, -1},
  };
  lua_State* L = m_host.GetState();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number));
    lua_pushnumber(L, c.number);
    LevelObject* expected = c.object == 0 ? &m_self : c.object > 0 ? Object(c.object) : nullptr;
    if (c.object > 0) {
      ASSERT_NE(expected, nullptr);
    }
    EXPECT_EQ(GetScriptEntity(L, 1), expected);
    EXPECT_EQ(GetScriptGroup(L, 1), c.group);
    EXPECT_EQ(GetScriptDefinitionId(L, 1), c.definition);
    lua_settop(L, 0);
  }
}

TEST_F(ScriptEntityTest, ThisThatNamesNoObjectNamesNothing) {
  lua_State* L = m_host.GetState();
  m_host.SetGlobalPointer("this", nullptr);
  lua_pushnumber(L, 4294967281.0);
  EXPECT_EQ(GetScriptEntity(L, 1), nullptr);
  lua_settop(L, 0);
  lua_pushnil(L);  // a missing argument reads as 0
  EXPECT_EQ(GetScriptEntity(L, 1), nullptr);
  EXPECT_EQ(GetScriptDefinitionId(L, 2), -1);
  lua_settop(L, 0);
}

// Only the host makes light user data; whatever else a script puts in "this" names nothing.
TEST_F(ScriptEntityTest, ThisHoldingAnythingButLightUserDataNamesNothing) {
  lua_State* L = m_host.GetState();
  lua_newuserdata(L, 64);
  lua_setglobal(L, "this");
  lua_pushnumber(L, 4294967281.0);
  EXPECT_EQ(GetScriptEntity(L, 1), nullptr);
  EXPECT_EQ(GetScriptThis(L), nullptr);
  lua_settop(L, 0);
  ASSERT_TRUE(m_host.RunString("this = 1 * 16 + 1"));
  EXPECT_EQ(GetScriptThis(L), nullptr);
  m_host.SetGlobalPointer("this", &m_self);
  EXPECT_EQ(GetScriptThis(L), &m_self);
}

TEST(ScriptRefs, MakeAndSplit) {
  EXPECT_EQ(ScriptRef::Make(5, ScriptRef::kLevelObject), 81.0);
  EXPECT_EQ(ScriptRef::Make(0x0FFFFFFF, ScriptRef::kLevelObject), 4294967281.0);
  ScriptRef ref = ScriptRef::FromNumber(4294967282.0);
  EXPECT_EQ(ref.kind, ScriptRef::kGroup);
  EXPECT_EQ(ref.index, 0x0FFFFFFFu);
  EXPECT_FALSE(ref.IsThis());
  EXPECT_TRUE(ScriptRef::FromNumber(4294967295.0 - 14).IsThis());
}

}  // namespace
