// The boss orders of the level script API.
#include "game/script/BossBindings.h"

#include <lua.hpp>

#include "game/characters/ColossusBoss.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/level/LaserTurret.h"
#include "game/script/ScriptEntity.h"

namespace {

// Only nil and false are false: the number 0 is true, as everywhere in Lua.
bool FlagArgument(lua_State* L, int arg) { return lua_toboolean(L, arg) != 0; }

}  // namespace

int CollossusFire(lua_State* L) {
  ColossusBoss* boss = ColossusBoss::FromObject(GetScriptEntity(L, 1));
  int32_t cells[ColossusBoss::kCells];
  for (int32_t i = 0; i < ColossusBoss::kCells; ++i) cells[i] = static_cast<int32_t>(lua_tointeger(L, 2 + i));
  const bool recover = FlagArgument(L, 2 + ColossusBoss::kCells);
  lua_settop(L, 0);
  if (boss) boss->StartFire(cells, recover);
  else LogScriptRefusal("CollossusFire", 1, "Colossus boss");
  return 0;
}

int KhronosEndVulnerable(lua_State* L) {
  InvulnerableBoss* boss = InvulnerableBoss::FromObject(GetScriptEntity(L, 1));
  lua_settop(L, 0);
  if (boss) boss->SetState(InvulnerableBoss::kMove);
  else LogScriptRefusal("KhronosEndVulnerable", 1, "invulnerable boss");
  return 0;
}

int ForceSphynxAttack(lua_State* L) {
  LevelObject* object = GetScriptEntity(L, 1);
  const int32_t time = static_cast<int32_t>(lua_tointeger(L, 2));
  lua_settop(L, 0);
  if (object && object->GetClassId() == LaserTurret::kRecordType) static_cast<LaserTurret*>(object)->ForceAttack(time);
  else LogScriptRefusal("ForceSphynxAttack", 1, "laser turret");
  return 0;
}
