// Test fixture: the demo level 1 loaded and playing (level 2 is a copy of it, for level ends),
// with the log captured so that tests can count the lines the script functions print.
#pragma once
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/script/ScriptHost.h"
#include "tests/gameplay/GameplayFixture.h"

namespace gameplay_test {

inline std::vector<std::string>& PrintedLines() {
  static std::vector<std::string> lines;
  return lines;
}

// How many captured lines contain the text.
inline int CountPrinted(const std::string& part) {
  int n = 0;
  for (const std::string& line : PrintedLines()) n += line.find(part) != std::string::npos;
  return n;
}

// A script entity of a level object by record id, and an object group by index.
inline std::string Entity(int record) { return std::to_string(record * 16 + 1); }
inline std::string Group(int index) { return std::to_string(index * 16 + 2); }

class LevelOneScriptTest : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    WriteLevels({{1, DemoSource(1)}, {2, DemoSource(1)}, {100, DemoSource(100)}});
    m_state = LoadAndPlay(1);
    ASSERT_EQ(m_state->GetSubState(), GameplayState::kSubPlaying);
    ASSERT_NE(g_hero, nullptr);
    m_host = m_state->GetScriptHost();
    PrintedLines().clear();
    SetPrintSink([](const char* text, bool) { PrintedLines().push_back(text); });
  }
  void TearDown() override {
    SetPrintSink(nullptr);
    GameplayTest::TearDown();
  }
  // Runs the code in the level's own script host.
  void Run(const std::string& code) { ASSERT_TRUE(m_host->RunString(code.c_str())) << code; }
  int GlobalType(const char* name) {
    lua_State* L = m_host->GetState();
    lua_getglobal(L, name);
    const int type = lua_type(L, -1);
    lua_pop(L, 1);
    return type;
  }
  lua_Integer GlobalInteger(const char* name) {
    lua_State* L = m_host->GetState();
    lua_getglobal(L, name);
    const lua_Integer value = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return value;
  }
  bool GlobalBoolean(const char* name) {
    lua_State* L = m_host->GetState();
    lua_getglobal(L, name);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
  }

  GameplayState* m_state = nullptr;
  ScriptHost* m_host = nullptr;
};

}  // namespace gameplay_test
