// The level script's orders to the hero and to characters: damage, attacks, claw moves, the
// hero's flight parameters, weapons, rides and mount, and the special-attack switch. An entity
// that names no character (or a level without a hero) makes the call do nothing and say so.
#pragma once

struct lua_State;

// Damage (character, amount): the character takes the hit with no attacker and may die.
int Damage(lua_State* L);
// ExecuteAttack (character, attack label): its weapon sets start the attack.
int ExecuteAttack(lua_State* L);
// StartClawPath (character, claw point, path object, claw time ms).
int StartClawPath(lua_State* L);
// StartNearestClawPath (character): toward the claw path nearest to it.
int StartNearestClawPath(lua_State* L);
// SetMCFlyParams (14 values; see MainCharacter::SetFlyParams for their order).
int SetMCFlyParams(lua_State* L);
// KillMCMount (): the hero's mount dies.
int KillMCMount(lua_State* L);
// IsMcRiding () -> whether the hero exists and rides a mount.
int IsMcRiding(lua_State* L);
// SetSpecialEnabled (flag): the game-wide switch of the hero's special attacks.
int SetSpecialEnabled(lua_State* L);
// HideWeapons () / ShowWeapons (): the hero's state labels 22 / 23.
int HideWeapons(lua_State* L);
int ShowWeapons(lua_State* L);
// AddWeaponSet (n): at least n + 1 weapon sets available, never more than the hero has.
int AddWeaponSet(lua_State* L);
// SetWeaponSet (n): the hero takes set n, or the last available one when n is not available.
int SetWeaponSet(lua_State* L);
// StartFatalRide (label, ride value): the hero mounts the present finishing-move victim.
int StartFatalRide(lua_State* L);
// StartRidePath (mount, label, ride value, path object or nothing, speed, ramp time ms).
int StartRidePath(lua_State* L);
