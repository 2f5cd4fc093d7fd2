// The level script's screens over the level: the tutorial pause with its hint, the still
// presentation and the closing credits.
#pragma once

struct lua_State;

// ShowTutorial (text id, duration ms, fade flag, control 1, gesture 1, control 2, gesture 2,
// hint kind) / HideTutorial ().
int ShowTutorial(lua_State* L);
int HideTutorial(lua_State* L);
// ShowPresentation (presentation number).
int ShowPresentation(lua_State* L);
// ShowCredits (): the credits over the running level; the saved game is gone once they close.
int ShowCredits(lua_State* L);
