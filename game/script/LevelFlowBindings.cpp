// The level script's level flow functions.
#include "game/script/LevelFlowBindings.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameplayState.h"
#include "game/level/Checkpoint.h"
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptEntity.h"

namespace {

// Carries out the script's orders to end a level, offer an arena or unlock an achievement, and
// serves the level's counters. Both endings share one template whose flag picks the name in the
// log and the last argument of EndLevel. The endings and GoToArena only log when no gameplay state
// is current.
template <bool kArena>
int EndTheLevel(lua_State* L) {
  ScriptArgs args(L, kArena ? "FinishArena" : "FinishLevel");
  const int32_t value = args.Int(1);
  if (!args.Done()) return 0;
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
  ScriptArgs args(L, "GoToArena");
  const int32_t arena = args.Int(1);
  if (!args.Done()) return 0;
  GameplayState* state = GetCurrentGameplayState();
  if (state) state->GoToArena(arena);
  else Log("script: GoToArena: no level is being played; the call does nothing");
  return 0;
}

int UnlockAchievement(lua_State* L) {
  ScriptArgs args(L, "UnlockAchievement");
  const int32_t id = args.DefinitionId(1);
  if (!args.Done()) return 0;
  bool known = false;
  // The id is checked against the list before the unlock, so an unknown one is refused. Null
  // entries and negative ids never match.
  for (const AchievementDef* def : GetAchievementList()) known = known || (def && id >= 0 && def->id == id);
  if (!known) return args.Refuse(1, "achievement");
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
  // The count is read from the checkpoint class itself, so no checkpoint object is needed.
  lua_pushinteger(L, Checkpoint::GetRetryCount());
  return 1;
}
