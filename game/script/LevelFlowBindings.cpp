// The level script's level flow functions.
#include "game/script/LevelFlowBindings.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/level/Checkpoint.h"
#include "game/script/ScriptEntity.h"

namespace {

int32_t IntArgument(lua_State* L, int arg) { return static_cast<int32_t>(lua_tointeger(L, arg)); }

template <bool kArena>
int EndTheLevel(lua_State* L) {
  const int32_t value = IntArgument(L, 1);
  lua_settop(L, 0);
  if (!GetCurrentGameplayState()) {
    Log("script: %s: no level is being played; the call does nothing", kArena ? "FinishArena" : "FinishLevel");
    return 0;
  }
  EndLevel(value, kArena);
  return 0;
}

}  // namespace

int FinishLevel(lua_State* L) { return EndTheLevel<false>(L); }
int FinishArena(lua_State* L) { return EndTheLevel<true>(L); }

int GoToArena(lua_State* L) {
  const int32_t arena = IntArgument(L, 1);
  lua_settop(L, 0);
  GameplayState* state = GetCurrentGameplayState();
  if (state) state->GoToArena(arena);
  else Log("script: GoToArena: no level is being played; the call does nothing");
  return 0;
}

int UnlockAchievement(lua_State* L) {
  const int32_t id = GetScriptDefinitionId(L, 1);
  lua_settop(L, 0);
  bool known = false;
  for (const AchievementDef* def : GetAchievementList()) known = known || (def && id >= 0 && def->id == id);
  if (!known) {
    LogScriptRefusal("UnlockAchievement", 1, "achievement");
    return 0;
  }
  UnlockAchievementById(id);
  return 0;
}

int SetWaterDamage(lua_State* L) {
  lua_settop(L, 0);
  SetWaterDamageTaken();
  return 0;
}

int GetCPSpawnCount(lua_State* L) {
  lua_settop(L, 0);
  lua_pushinteger(L, Checkpoint::GetRetryCount());
  return 1;
}
