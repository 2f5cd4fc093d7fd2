// The level script's arena question.
#pragma once

struct lua_State;

// GoToArena (arena level): the gameplay state asks the player whether to enter the arena level.
int GoToArena(lua_State* L);
