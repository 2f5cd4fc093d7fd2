// The boss orders of the level script API.
#include "game/script/BossBindings.h"

#include <lua.hpp>

#include "game/characters/ColossusBoss.h"
#include "game/characters/InvulnerableBoss.h"
#include "game/level/LaserTurret.h"
#include "game/script/ScriptArgs.h"

// Turns three script calls into orders to a boss or a laser turret. Each reads its arguments
// before acting, gives up when Done reports a bad one, and refuses an entity of the wrong kind.
int CollossusFire(lua_State* L) {
  ScriptArgs args(L, "CollossusFire");
  ColossusBoss* boss = ColossusBoss::FromObject(args.Entity(1));
  int32_t cells[ColossusBoss::kCells];
  for (int32_t i = 0; i < ColossusBoss::kCells; ++i) cells[i] = args.Int(2 + i);
  // The flag follows the cells: with the nine the header names, they are arguments 2 to 10 and the
  // flag is 11.
  const bool recover = args.Flag(2 + ColossusBoss::kCells);
  if (!args.Done()) return 0;
  if (!boss) return args.Refuse(1, "Colossus boss");
  boss->StartFire(cells, recover);
  return 0;
}

int KhronosEndVulnerable(lua_State* L) {
  ScriptArgs args(L, "KhronosEndVulnerable");
  InvulnerableBoss* boss = InvulnerableBoss::FromObject(args.Entity(1));
  if (!args.Done()) return 0;
  if (!boss) return args.Refuse(1, "invulnerable boss");
  boss->SetState(InvulnerableBoss::kMove);
  return 0;
}

int ForceSphynxAttack(lua_State* L) {
  ScriptArgs args(L, "ForceSphynxAttack");
  LevelObject* object = args.Entity(1);
  const int32_t time = args.Int(2);
  if (!args.Done()) return 0;
  // The record type must be checked first, because the static_cast below checks nothing itself.
  if (!object || object->GetClassId() != LaserTurret::kRecordType) return args.Refuse(1, "laser turret");
  static_cast<LaserTurret*>(object)->ForceAttack(time);
  return 0;
}
