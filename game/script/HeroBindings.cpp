// The level script's orders to the hero and to characters.
#include "game/script/HeroBindings.h"

#include <lua.hpp>

#include "core/Platform.h"

#include "game/application/GameplayState.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/MainCharacter.h"
#include "game/level/ClawPath.h"
#include "game/level/Path.h"
#include "game/script/ScriptEntity.h"

namespace {

// The character the argument names; a script naming anything else is told so in the log.
Character* CharacterArgument(lua_State* L, int arg, const char* function) {
  Character* character = dynamic_cast<Character*>(GetScriptEntity(L, arg));
  if (!character) Log("script: %s: argument %d names no character; the call does nothing", function, arg);
  return character;
}

// Scripts pass flags as booleans or as numbers (0 is false).
bool FlagArgument(lua_State* L, int arg) {
  if (lua_type(L, arg) == LUA_TNUMBER) return lua_tonumber(L, arg) != 0;
  return lua_toboolean(L, arg) != 0;
}

float NumberArgument(lua_State* L, int arg) { return static_cast<float>(lua_tonumber(L, arg)); }
int32_t IntArgument(lua_State* L, int arg) { return static_cast<int32_t>(lua_tointeger(L, arg)); }

// A placement percent outside 1 to 100 means the whole range.
float Percent(int32_t value) { return value >= 1 && value <= 100 ? static_cast<float>(value) : 100.0f; }

}  // namespace

int Damage(lua_State* L) {
  Character* character = CharacterArgument(L, 1, "Damage");
  const float amount = NumberArgument(L, 2);
  lua_settop(L, 0);
  if (character) character->TakeHit(nullptr, amount, true);
  return 0;
}

int ExecuteAttack(lua_State* L) {
  Character* character = CharacterArgument(L, 1, "ExecuteAttack");
  const int32_t label = IntArgument(L, 2);
  lua_settop(L, 0);
  if (character) character->GetWeaponSets().ExecuteAttack(label);
  return 0;
}

int StartClawPath(lua_State* L) {
  Character* character = CharacterArgument(L, 1, "StartClawPath");
  LevelObject* clawPoint = GetScriptEntity(L, 2);
  Path* path = dynamic_cast<Path*>(GetScriptEntity(L, 3));
  const int32_t clawTime = IntArgument(L, 4);
  lua_settop(L, 0);
  ClawPathMover* mover = character ? character->GetClawPathMover() : nullptr;
  if (mover && clawPoint && path && path->GetCurve()) mover->Start(clawPoint, path->GetCurve(), clawTime);
  else if (character) Log("script: StartClawPath: no claw mover, claw point or path; the call does nothing");
  return 0;
}

int StartNearestClawPath(lua_State* L) {
  Character* character = CharacterArgument(L, 1, "StartNearestClawPath");
  lua_settop(L, 0);
  ClawPathMover* mover = character ? character->GetClawPathMover() : nullptr;
  if (!mover) return 0;
  Vector3 at;
  character->GetCharacterPosition(at);
  const float position[3] = {at.x, at.y, at.z};
  if (ClawPath* nearest = ClawPath::FindNearest(position))
    mover->Start(nearest->GetClawPoint(), nearest->GetPath(), nearest->GetClawTime());
  return 0;
}

int SetMCFlyParams(lua_State* L) {
  MainCharacter::FlyParams params;
  params.maxSpeed = NumberArgument(L, 1);
  params.minAcceleration = NumberArgument(L, 2);
  params.maxAcceleration = NumberArgument(L, 3);
  params.deceleration = NumberArgument(L, 4);
  params.maxRoll = static_cast<int32_t>(NumberArgument(L, 5));
  params.maxPitch = static_cast<int32_t>(NumberArgument(L, 6));
  const float sideLimit = NumberArgument(L, 7);
  const float upLimit = NumberArgument(L, 8);
  params.invertSide = FlagArgument(L, 9);
  params.dashAcceleration = NumberArgument(L, 10);
  params.dashMaxSpeed = NumberArgument(L, 11);
  params.dashDuration = IntArgument(L, 12);
  const float sidePercent = Percent(IntArgument(L, 13));
  const float upPercent = Percent(IntArgument(L, 14));
  lua_settop(L, 0);
  if (g_hero) g_hero->SetFlyParams(params, sideLimit, upLimit, sidePercent, upPercent);
  return 0;
}

int KillMCMount(lua_State* L) {
  lua_settop(L, 0);
  if (g_hero) g_hero->KillMount();
  return 0;
}

int IsMcRiding(lua_State* L) {
  lua_settop(L, 0);
  lua_pushboolean(L, g_hero && g_hero->GetMount() != nullptr);
  return 1;
}

int SetSpecialEnabled(lua_State* L) {
  g_specialAttacksEnabled = FlagArgument(L, 1) ? 1 : 0;
  lua_settop(L, 0);
  return 0;
}
