// The level script's screen functions.
#include "game/script/ScreenBindings.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/script/ScriptArgs.h"

namespace {

// Logs under the calling function's name when no level is running. The callers clear the Lua stack
// first, so their null path can simply return without results.
GameplayState* PlayedLevel(const char* function) {
  GameplayState* state = GetCurrentGameplayState();
  if (!state) Log("script: %s: no level is being played; the call does nothing", function);
  return state;
}

}  // namespace

int ShowTutorial(lua_State* L) {
  // All eight arguments are read before Done empties the stack. Missing ones arrive as 0 or false,
  // so a script may leave out the second control and gesture.
  ScriptArgs args(L, "ShowTutorial");
  const int32_t text = args.Int(1);
  const int32_t duration = args.Int(2);
  const bool fade = args.Flag(3);
  const int32_t control1 = args.Int(4), gesture1 = args.Int(5);
  const int32_t control2 = args.Int(6), gesture2 = args.Int(7);
  const int32_t hintKind = args.Int(8);
  if (!args.Done()) return 0;
  if (GameplayState* state = PlayedLevel("ShowTutorial"))
    state->ShowTutorial(text, duration, fade, control1, gesture1, control2, gesture2, hintKind);
  return 0;
}

// Takes no arguments; any that a script passes are dropped.
int HideTutorial(lua_State* L) {
  lua_settop(L, 0);
  if (GameplayState* state = PlayedLevel("HideTutorial")) state->HideTutorial();
  return 0;
}

int ShowPresentation(lua_State* L) {
  ScriptArgs args(L, "ShowPresentation");
  const int32_t n = args.Int(1);
  if (!args.Done()) return 0;
  // The number is passed on as it is, with no range check here.
  if (GameplayState* state = PlayedLevel("ShowPresentation")) state->ShowPresentation(n);
  return 0;
}

int ShowCredits(lua_State* L) {
  lua_settop(L, 0);
  if (GameplayState* state = PlayedLevel("ShowCredits")) state->ShowCredits();
  return 0;
}
