// The level script's arena question.
#include "game/script/ArenaBindings.h"

#include <lua.hpp>

#include "game/application/GameplayState.h"

// Hands the first argument to the gameplay state, if there is one; an argument Lua cannot read as
// an integer counts as 0.
int GoToArena(lua_State* L) {
  const int32_t level = static_cast<int32_t>(lua_tointeger(L, 1));
  lua_settop(L, 0);
  if (GameplayState* state = GetCurrentGameplayState()) state->GoToArena(level);
  return 0;
}
