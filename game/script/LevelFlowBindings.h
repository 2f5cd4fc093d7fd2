// The level script's level flow: ending the level or the arena, offering the arena, unlocking an
// achievement, and the level's counters (water damage, checkpoint retries).
#pragma once

struct lua_State;

// FinishLevel (next level) / FinishArena (value): the level ends (EndLevel without and with the
// arena flag).
int FinishLevel(lua_State* L);
int FinishArena(lua_State* L);
// GoToArena (arena level): the arena entry screen.
int GoToArena(lua_State* L);
// UnlockAchievement (achievement record id).
int UnlockAchievement(lua_State* L);
// SetWaterDamage (): the hero took water damage in this level.
int SetWaterDamage(lua_State* L);
// GetCPSpawnCount () -> how often the hero has been put back at the present checkpoint.
int GetCPSpawnCount(lua_State* L);
