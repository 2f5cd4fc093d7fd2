// The level script's boss orders: the Colossus's volley and the end of the invulnerable boss's
// vulnerable phase. An entity that names no such boss makes the call do nothing.
#pragma once

struct lua_State;

// CollossusFire (boss, nine cells, recover flag): the boss's StartFire.
int CollossusFire(lua_State* L);
// KhronosEndVulnerable (boss): the boss moves to its point and then approaches again.
int KhronosEndVulnerable(lua_State* L);
