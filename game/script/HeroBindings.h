// The level script's orders to the hero and to characters: damage, attacks, claw moves, the
// hero's flight parameters, its mount and the special-attack switch. An entity that names no
// character makes the call do nothing.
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
