// Test fixture: demo level 1 loaded and playing (the demo bundle's models and animations), with
// its script host and helpers that run Lua in it and read its globals back.
#pragma once
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "game/application/GameplayState.h"
#include "game/script/ScriptHost.h"
#include "tests/gameplay/DemoLevelFixture.h"

namespace gameplay_test {

class DemoScriptTest : public DemoLevelTest {
 protected:
  void SetUp() override {
    DemoLevelTest::SetUp();
    WriteLevels({{1, DemoSource(1)}, {100, DemoSource(100)}});
    m_state = LoadAndPlay(1);
    ASSERT_EQ(m_state->GetSubState(), GameplayState::kSubPlaying);
    m_host = m_state->GetScriptHost();
  }
  void Run(const std::string& lua) { ASSERT_TRUE(m_host->RunString(lua.c_str())) << lua; }
  // The global's Lua type; its value as a number, a truth value or a text ("(nil)" for none).
  int Type(const char* name) {
    lua_State* L = m_host->GetState();
    lua_getglobal(L, name);
    const int type = lua_type(L, -1);
    lua_pop(L, 1);
    return type;
  }
  double Number(const char* name) {
    lua_State* L = m_host->GetState();
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
  bool Flag(const char* name) {
    lua_State* L = m_host->GetState();
    lua_getglobal(L, name);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
  }
  std::string Text(const char* name) {
    lua_State* L = m_host->GetState();
    lua_getglobal(L, name);
    const char* text = lua_tostring(L, -1);
    std::string value = text ? text : "(nil)";
    lua_pop(L, 1);
    return value;
  }

  GameplayState* m_state = nullptr;
  ScriptHost* m_host = nullptr;
};

}  // namespace gameplay_test
