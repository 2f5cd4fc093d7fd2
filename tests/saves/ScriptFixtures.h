// Script helpers shared by the save tests: a game state that owns a script host (what the
// checkpoint and the restore talk to), and a number global read back from Lua.
#pragma once
#include <lua.hpp>

#include "game/application/GameState.h"
#include "game/script/ScriptHost.h"

namespace saves_test {

class ScriptedState : public GameState {
 public:
  void Update(int32_t) override {}
  void Render() override {}
  ScriptHost* GetScriptHost() override { return &m_host; }
  ScriptHost m_host;
};

// The global's value, or -1 when it is not a number.
inline double NumberGlobal(ScriptHost& host, const char* name) {
  lua_State* L = host.GetState();
  lua_getglobal(L, name);
  double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
  lua_pop(L, 1);
  return v;
}

}  // namespace saves_test
