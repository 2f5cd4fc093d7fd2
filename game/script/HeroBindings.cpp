// The level script's orders to the hero and to characters.
#include "game/script/HeroBindings.h"

#include <lua.hpp>

#include <cstdint>

#include "core/Platform.h"

#include "game/application/GameplayState.h"
#include "game/application/SaveFiles.h"
#include "game/characters/ClawPathMover.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/level/ClawPath.h"
#include "game/level/Path.h"
#include "game/script/ScriptEntity.h"

namespace {

// The character the argument names; a script naming anything else is told so in the log.
Character* CharacterArgument(lua_State* L, int arg, const char* function) {
  Character* character = dynamic_cast<Character*>(GetScriptEntity(L, arg));
  if (!character) LogScriptRefusal(function, arg, "character");
  return character;
}

// Only nil and false are false: the number 0 is true, as everywhere in Lua.
bool FlagArgument(lua_State* L, int arg) { return lua_toboolean(L, arg) != 0; }

float NumberArgument(lua_State* L, int arg) { return static_cast<float>(lua_tonumber(L, arg)); }
int32_t IntArgument(lua_State* L, int arg) { return static_cast<int32_t>(lua_tointeger(L, arg)); }

// A number truncated toward zero, held to the range of int32_t (NaN gives 0).
int32_t TruncatedArgument(lua_State* L, int arg) {
  const double v = lua_tonumber(L, arg);
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The hero, or null with a log line naming the function.
MainCharacter* Hero(const char* function) {
  if (!g_hero) Log("script: %s: the level has no hero; the call does nothing", function);
  return g_hero;
}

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
  params.maxRoll = TruncatedArgument(L, 5);
  params.maxPitch = TruncatedArgument(L, 6);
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

namespace {
// The hero's state labels that put the weapons away and take them out again.
constexpr int32_t kHideWeaponsLabel = 22;
constexpr int32_t kShowWeaponsLabel = 23;

template <int32_t kLabel>
int SwitchWeaponsShown(lua_State* L) {
  lua_settop(L, 0);
  if (MainCharacter* hero = Hero(kLabel == kHideWeaponsLabel ? "HideWeapons" : "ShowWeapons"))
    hero->SetStateByLabel(kLabel, Character::kStateLabelTable);
  return 0;
}
}  // namespace

int HideWeapons(lua_State* L) { return SwitchWeaponsShown<kHideWeaponsLabel>(L); }
int ShowWeapons(lua_State* L) { return SwitchWeaponsShown<kShowWeaponsLabel>(L); }

namespace {
// The available count after AddWeaponSet (n): at least n + 1 sets, never more than the hero has
// (the clamp is the caller's).
int32_t AddWeaponSetCount(int32_t available, int32_t total, int32_t n) {
  int64_t a = available < total ? available : total;
  if (static_cast<int64_t>(n) + 1 > a) a = static_cast<int64_t>(n) + 1;
  if (a <= 0) a = static_cast<int64_t>(total) - 1;
  return a > INT32_MAX ? INT32_MAX : static_cast<int32_t>(a);
}

// The set SetWeaponSet (n) selects: n when it is available, else the last available one, and
// always one the hero has.
int32_t SetWeaponSetIndex(int32_t n, int32_t available, int32_t total) {
  int32_t index = n < available ? n : available - 1;
  if (total > 0 && index > total - 1) index = total - 1;
  return index < 0 ? 0 : index;
}
}  // namespace

int AddWeaponSet(lua_State* L) {
  const int32_t n = IntArgument(L, 1);
  lua_settop(L, 0);
  const int32_t total = g_hero ? g_hero->GetWeaponSets().GetSetCount() : 0;
  g_weaponSetsAvailable = ClampWeaponSetsAvailable(AddWeaponSetCount(g_weaponSetsAvailable, total, n));
  return 0;
}

int SetWeaponSet(lua_State* L) {
  const int32_t n = IntArgument(L, 1);
  lua_settop(L, 0);
  MainCharacter* hero = Hero("SetWeaponSet");
  if (!hero) return 0;
  hero->SetWeaponSet(SetWeaponSetIndex(n, g_weaponSetsAvailable, hero->GetWeaponSets().GetSetCount()));
  return 0;
}

int StartFatalRide(lua_State* L) {
  const int32_t label = IntArgument(L, 1), value = IntArgument(L, 2);
  lua_settop(L, 0);
  MainCharacter* hero = Hero("StartFatalRide");
  if (!hero) return 0;
  Character* victim = FatalityMgr::GetVictim();
  if (!victim) {
    Log("script: StartFatalRide: no finishing-move victim to ride; the call does nothing");
    return 0;
  }
  hero->Mount(victim, label, value, nullptr, 2.0f, 1000.0f);
  return 0;
}

int StartRidePath(lua_State* L) {
  Character* mount = CharacterArgument(L, 1, "StartRidePath");
  const int32_t label = IntArgument(L, 2), value = IntArgument(L, 3);
  LevelObject* pathObject = GetScriptEntity(L, 4);
  const float speed = NumberArgument(L, 5);
  const int32_t time = IntArgument(L, 6);
  lua_settop(L, 0);
  MainCharacter* hero = mount ? Hero("StartRidePath") : nullptr;
  if (!hero) return 0;
  if (mount == hero) {
    Log("script: StartRidePath: the hero cannot ride itself; the call does nothing");
    return 0;
  }
  // Anything but a path, or nothing, rides without one.
  Path* path = pathObject && pathObject->GetClassId() == Path::kRecordType ? static_cast<Path*>(pathObject) : nullptr;
  hero->Mount(mount, label, value, path ? path->GetCurve() : nullptr, speed, static_cast<float>(time));
  return 0;
}
