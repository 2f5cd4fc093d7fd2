// The level script's boss and trap orders: the Colossus's volley, the end of the invulnerable
// boss's vulnerable phase and a laser turret's forced attack. An entity that names no such
// object makes the call do nothing and say so.
#pragma once

struct lua_State;

// CollossusFire (boss, nine cells, recover flag): the boss's StartFire.
int CollossusFire(lua_State* L);
// KhronosEndVulnerable (boss): the boss moves to its point and then approaches again.
int KhronosEndVulnerable(lua_State* L);
// ForceSphynxAttack (laser turret, ms): the turret attacks for that long.
int ForceSphynxAttack(lua_State* L);
