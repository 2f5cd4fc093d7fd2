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
#include "game/script/ScriptArgs.h"
#include "game/script/ScriptEntity.h"

namespace {

// The character the argument names, or null.
Character* CharacterArgument(ScriptArgs& args, int arg) { return dynamic_cast<Character*>(args.Entity(arg)); }

// The hero, or null with a log line naming the function.
MainCharacter* Hero(const char* function) {
  // This only logs. The caller still receives null and has to test for it before using the hero.
  if (!g_hero) Log("script: %s: the level has no hero; the call does nothing", function);
  return g_hero;
}

// A placement percent outside 1 to 100 means the whole range.
float Percent(int32_t value) { return value >= 1 && value <= 100 ? static_cast<float>(value) : 100.0f; }

}  // namespace

int Damage(lua_State* L) {
  ScriptArgs args(L, "Damage");
  Character* character = CharacterArgument(args, 1);
  const float amount = args.Float(2);
  // Done is asked before the character is tested, so a wrong argument type ends the call there and
  // is not also refused as a missing character. The other functions here keep the same order.
  if (!args.Done()) return 0;
  if (!character) return args.Refuse(1, "character");
  character->TakeHit(nullptr, amount, true);
  return 0;
}

int ExecuteAttack(lua_State* L) {
  ScriptArgs args(L, "ExecuteAttack");
  Character* character = CharacterArgument(args, 1);
  const int32_t label = args.Int(2);
  if (!args.Done()) return 0;
  if (!character) return args.Refuse(1, "character");
  // The label is passed on unchecked; what it starts is up to the character's weapon sets.
  character->GetWeaponSets().ExecuteAttack(label);
  return 0;
}

int StartClawPath(lua_State* L) {
  ScriptArgs args(L, "StartClawPath");
  Character* character = CharacterArgument(args, 1);
  LevelObject* clawPoint = args.Entity(2);
  // The dynamic_cast turns both an empty reference and an object that is not a path into null,
  // which the test below catches.
  Path* path = dynamic_cast<Path*>(args.Entity(3));
  const int32_t clawTime = args.Int(4);
  if (!args.Done()) return 0;
  if (!character) return args.Refuse(1, "character");
  ClawPathMover* mover = character->GetClawPathMover();
  // All four are needed: a character may have no claw mover, and a path object may exist without a
  // curve. If one is missing, no part of the move starts.
  if (mover && clawPoint && path && path->GetCurve()) mover->Start(clawPoint, path->GetCurve(), clawTime);
  else Log("script: StartClawPath: no claw mover, claw point or path; the call does nothing");
  return 0;
}

int StartNearestClawPath(lua_State* L) {
  ScriptArgs args(L, "StartNearestClawPath");
  Character* character = CharacterArgument(args, 1);
  if (!args.Done()) return 0;
  if (!character) return args.Refuse(1, "character");
  ClawPathMover* mover = character->GetClawPathMover();
  // A character without a claw mover ends the call silently, as does finding no claw path below.
  if (!mover) return 0;
  Vector3 at;
  character->GetCharacterPosition(at);
  // FindNearest takes three plain floats, so the vector is copied into an array first.
  const float position[3] = {at.x, at.y, at.z};
  // The claw point, path and time all come from the record found, which is why the script names
  // only the character.
  if (ClawPath* nearest = ClawPath::FindNearest(position))
    mover->Start(nearest->GetClawPoint(), nearest->GetPath(), nearest->GetClawTime());
  return 0;
}

int SetMCFlyParams(lua_State* L) {
  ScriptArgs args(L, "SetMCFlyParams");
  // The values are gathered in a local first, so a wrong type in one of the 14 arguments leaves
  // the hero's flight as it was.
  MainCharacter::FlyParams params;
  params.maxSpeed = args.Float(1);
  params.minAcceleration = args.Float(2);
  params.maxAcceleration = args.Float(3);
  params.deceleration = args.Float(4);
  params.maxRoll = args.Int(5);
  params.maxPitch = args.Int(6);
  // The two limits, like the two percents at the end, are not fields of the struct and go to
  // SetFlyParams separately. The reads must keep the script's argument numbers.
  const float sideLimit = args.Float(7);
  const float upLimit = args.Float(8);
  params.invertSide = args.Flag(9);
  params.dashAcceleration = args.Float(10);
  params.dashMaxSpeed = args.Float(11);
  params.dashDuration = args.Int(12);
  // 40 stays 40, while 0, -5 and 101 all become 100.
  const float sidePercent = Percent(args.Int(13));
  const float upPercent = Percent(args.Int(14));
  if (!args.Done()) return 0;
  // A level without a hero is passed over here without a log line.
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
  // The hero is tested first, so a level without one answers false.
  lua_pushboolean(L, g_hero && g_hero->GetMount() != nullptr);
  return 1;
}

int SetSpecialEnabled(lua_State* L) {
  ScriptArgs args(L, "SetSpecialEnabled");
  const bool on = args.Flag(1);
  if (!args.Done()) return 0;
  // The switch is a global and not part of the hero, so it can be set when no hero exists.
  g_specialAttacksEnabled = on ? 1 : 0;
  return 0;
}

namespace {
// The hero's state labels that put the weapons away and take them out again.
constexpr int32_t kHideWeaponsLabel = 22;
constexpr int32_t kShowWeaponsLabel = 23;

// The label is a template argument, so each binding is its own plain Lua function without
// arguments. The label also picks the name written to the log.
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
  // Start from what is available, cut to what the hero has: 7 available of 5 gives 5.
  int64_t a = available < total ? available : total;
  // The sum is made in 64 bits so that the largest n cannot overflow. With 2 available of 5, n = 3
  // raises the count to 4, while n = 0 leaves it at 2.
  if (static_cast<int64_t>(n) + 1 > a) a = static_cast<int64_t>(n) + 1;
  // Reached only when nothing is available and n is negative: 0 available of 5 with n = -1 gives
  // 4.
  if (a <= 0) a = static_cast<int64_t>(total) - 1;
  // Only the upper end is cut here. With no sets at all and n = -1 the result is -1, so it must go
  // through the caller's clamp before it is stored.
  return a > INT32_MAX ? INT32_MAX : static_cast<int32_t>(a);
}

// The set SetWeaponSet (n) selects: n when it is available, else the last available one, and
// always one the hero has.
int32_t SetWeaponSetIndex(int32_t n, int32_t available, int32_t total) {
  // With 3 sets available, n = 4 selects index 2.
  int32_t index = n < available ? n : available - 1;
  // The available count can exceed what this hero owns: if he has only 2 sets, that index 2
  // becomes 1.
  if (total > 0 && index > total - 1) index = total - 1;
  // A negative n, or an available count of 0, ends up as set 0.
  return index < 0 ? 0 : index;
}
}  // namespace

int AddWeaponSet(lua_State* L) {
  ScriptArgs args(L, "AddWeaponSet");
  const int32_t n = args.Int(1);
  if (!args.Done()) return 0;
  // The count is global and can change without a hero. The total is then 0, and n = 2 asks for 3
  // sets before the clamp.
  const int32_t total = g_hero ? g_hero->GetWeaponSets().GetSetCount() : 0;
  g_weaponSetsAvailable = ClampWeaponSetsAvailable(AddWeaponSetCount(g_weaponSetsAvailable, total, n));
  return 0;
}

int SetWeaponSet(lua_State* L) {
  ScriptArgs args(L, "SetWeaponSet");
  const int32_t n = args.Int(1);
  if (!args.Done()) return 0;
  MainCharacter* hero = Hero("SetWeaponSet");
  if (!hero) return 0;
  hero->SetWeaponSet(SetWeaponSetIndex(n, g_weaponSetsAvailable, hero->GetWeaponSets().GetSetCount()));
  return 0;
}

int StartFatalRide(lua_State* L) {
  ScriptArgs args(L, "StartFatalRide");
  const int32_t label = args.Int(1), value = args.Int(2);
  if (!args.Done()) return 0;
  MainCharacter* hero = Hero("StartFatalRide");
  if (!hero) return 0;
  Character* victim = FatalityMgr::GetVictim();
  // The victim belongs to a finishing move in progress, so the call only has an effect while there
  // is one.
  if (!victim) {
    Log("script: StartFatalRide: no finishing-move victim to ride; the call does nothing");
    return 0;
  }
  // This ride has no path. The fixed 2.0 and 1000 stand where StartRidePath passes the script's
  // speed and ramp time.
  hero->Mount(victim, label, value, nullptr, 2.0f, 1000.0f);
  return 0;
}

int StartRidePath(lua_State* L) {
  ScriptArgs args(L, "StartRidePath");
  Character* mount = CharacterArgument(args, 1);
  const int32_t label = args.Int(2), value = args.Int(3);
  LevelObject* pathObject = args.Entity(4);
  const float speed = args.Float(5);
  const int32_t time = args.Int(6);
  if (!args.Done()) return 0;
  if (!mount) return args.Refuse(1, "character");
  MainCharacter* hero = Hero("StartRidePath");
  if (!hero) return 0;
  // The mount argument can name any character, the hero included, so this case has to be stopped
  // before Mount.
  if (mount == hero) {
    Log("script: StartRidePath: the hero cannot ride itself; the call does nothing");
    return 0;
  }
  // Anything but a path, or nothing, rides without one.
  Path* path = pathObject && pathObject->GetClassId() == Path::kRecordType ? static_cast<Path*>(pathObject) : nullptr;
  // A path object without a curve also rides without a path. The time is read as an integer and
  // converted because Mount is given it as a float.
  hero->Mount(mount, label, value, path ? path->GetCurve() : nullptr, speed, static_cast<float>(time));
  return 0;
}
