// The boss orders of the level script API.
#include "game/script/BossBindings.h"

#include <lua.hpp>

#include "game/characters/ColossusBoss.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/script/ScriptEntity.h"

namespace {

// Scripts pass flags as booleans or as numbers (0 is false).
bool FlagArgument(lua_State* L, int arg) {
  if (lua_type(L, arg) == LUA_TNUMBER) return lua_tonumber(L, arg) != 0;
  return lua_toboolean(L, arg) != 0;
}

}  // namespace

int CollossusFire(lua_State* L) {
  ColossusBoss* boss = ColossusBoss::FromObject(GetScriptEntity(L, 1));
  int32_t cells[ColossusBoss::kCells];
  for (int32_t i = 0; i < ColossusBoss::kCells; ++i) cells[i] = static_cast<int32_t>(lua_tointeger(L, 2 + i));
  const bool recover = FlagArgument(L, 2 + ColossusBoss::kCells);
  lua_settop(L, 0);
  if (boss) boss->StartFire(cells, recover);
  return 0;
}

int KhronosEndVulnerable(lua_State* L) {
  InvulnerableBoss* boss = InvulnerableBoss::FromObject(GetScriptEntity(L, 1));
  lua_settop(L, 0);
  if (boss) boss->SetState(InvulnerableBoss::kMove);
  return 0;
}
