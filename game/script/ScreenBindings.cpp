// The level script's screen functions.
#include "game/script/ScreenBindings.h"

#include <lua.hpp>

#include "core/Platform.h"
#include "game/application/GameplayState.h"

namespace {

int32_t IntArgument(lua_State* L, int arg) { return static_cast<int32_t>(lua_tointeger(L, arg)); }

GameplayState* PlayedLevel(const char* function) {
  GameplayState* state = GetCurrentGameplayState();
  if (!state) Log("script: %s: no level is being played; the call does nothing", function);
  return state;
}

}  // namespace

int ShowTutorial(lua_State* L) {
  const int32_t text = IntArgument(L, 1);
  const int32_t duration = IntArgument(L, 2);
  const bool fade = lua_toboolean(L, 3) != 0;
  const int32_t control1 = IntArgument(L, 4), gesture1 = IntArgument(L, 5);
  const int32_t control2 = IntArgument(L, 6), gesture2 = IntArgument(L, 7);
  const int32_t hintKind = IntArgument(L, 8);
  lua_settop(L, 0);
  if (GameplayState* state = PlayedLevel("ShowTutorial"))
    state->ShowTutorial(text, duration, fade, control1, gesture1, control2, gesture2, hintKind);
  return 0;
}

int HideTutorial(lua_State* L) {
  lua_settop(L, 0);
  if (GameplayState* state = PlayedLevel("HideTutorial")) state->HideTutorial();
  return 0;
}

int ShowPresentation(lua_State* L) {
  const int32_t n = IntArgument(L, 1);
  lua_settop(L, 0);
  if (GameplayState* state = PlayedLevel("ShowPresentation")) state->ShowPresentation(n);
  return 0;
}

int ShowCredits(lua_State* L) {
  lua_settop(L, 0);
  if (GameplayState* state = PlayedLevel("ShowCredits")) state->ShowCredits();
  return 0;
}
