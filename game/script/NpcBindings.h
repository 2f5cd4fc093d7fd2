// The level script's orders to NPCs and spawn areas, and its questions about characters: spawning
// an NPC from the pool, the AI switches, death and hurt questions, warts, spawn areas and the
// hero's hurt count. An entity that names nothing it can act on makes the call do nothing and
// say so in the log.
#pragma once

struct lua_State;

// SpawnNPC (NPC definition id, spawn state label, object to spawn at): one NPC of the pool.
int SpawnNPC(lua_State* L);
// EnableAI (NPC, flag): that NPC's brain on or off.
int EnableAI(lua_State* L);
// PauseAI () / ResumeAI (): the global AI switch for every NPC brain.
int PauseAI(lua_State* L);
int ResumeAI(lua_State* L);
// IsDead (character or group) -> the hero's or an NPC's dead flag, whether every NPC of a group
// is dead; false for anything else.
int IsDead(lua_State* L);
// WasHit (character) -> whether its present state is a hurt state.
int WasHit(lua_State* L);
// AddWart (NPC) / ClearAllWarts (NPC).
int AddWart(lua_State* L);
int ClearAllWarts(lua_State* L);
// EnableSpawnArea (spawn area, enable, active now): starts or stops the area's spawner.
int EnableSpawnArea(lua_State* L);
// GetHurtCount () -> the hits the hero has taken in this level.
int GetHurtCount(lua_State* L);
