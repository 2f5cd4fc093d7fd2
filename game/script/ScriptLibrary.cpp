// The libraries of level scripts: Lua 5.1's safe libraries with what scripts have no use for
// taken out, and our bounded forms of the functions that work long in C (table and stack
// functions, string.rep, collectgarbage), of xpcall (whose handler Lua 5.1 runs with the count
// hook off), of the environment functions (level 0 would swap the globals the host reads) and of
// print (cut and capped per call).
//
// Errors are raised with luaL_error, which unwinds past these frames: nothing here may own
// anything with a destructor.
#include "game/script/ScriptLibrary.h"

#include <lua.hpp>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/Platform.h"
#include "game/script/ScriptHost.h"

namespace {

constexpr int kMaxPrintLine = 1024;
// Batches of cheap steps (one table slot moved) charged at once.
constexpr int64_t kStepsPerCharge = 256;

int64_t CheckInteger(lua_State* L, int arg) {
  luaL_checknumber(L, arg);
  return OptScriptInteger(L, arg, 0);
}

void ChargeBytes(lua_State* L, size_t bytes) {
  ScriptHost::Charge(L, static_cast<int64_t>(bytes / ScriptHost::kBytesPerInstruction));
}

// Counts one step of a loop in C; charged in batches.
void Step(lua_State* L, int64_t& steps) {
  if (++steps % kStepsPerCharge == 0) ScriptHost::Charge(L, kStepsPerCharge);
}

// t[i] of the table at index 1, raw: any whole number, also past the int range.
void RawGetAt(lua_State* L, int64_t i) {
  lua_pushnumber(L, static_cast<lua_Number>(i));
  lua_rawget(L, 1);
}

// t[i] := the value at the top (popped).
void RawSetAt(lua_State* L, int64_t i) {
  lua_pushnumber(L, static_cast<lua_Number>(i));
  lua_insert(L, -2);
  lua_rawset(L, 1);
}

int64_t Length(lua_State* L, int index) { return static_cast<int64_t>(lua_objlen(L, index)); }

// ---- base library ----

// Lua 5.1's print to standard output (the run's log): the values through the global tostring,
// tab-separated, one line cut at kMaxPrintLine bytes; past kPrintLinesPerCall lines in one call
// the rest are dropped, said once.
int Print(lua_State* L) {
  const int n = lua_gettop(L);
  const int32_t line = ScriptHost::CountPrintLine(L);
  if (line > ScriptHost::kPrintLinesPerCall) {
    if (line == ScriptHost::kPrintLinesPerCall + 1)
      Log("script: more than %d lines printed in one call; the rest of them are dropped", ScriptHost::kPrintLinesPerCall);
    return 0;
  }
  char text[kMaxPrintLine + 5];
  size_t used = 0;
  bool cut = false;
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t length = 0;
    const char* s = lua_tolstring(L, -1, &length);
    if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
    ChargeBytes(L, length);
    if (i > 1 && used < kMaxPrintLine) text[used++] = '\t';
    for (size_t k = 0; k < length && !cut; k++) {
      if (used == kMaxPrintLine) {
        cut = true;
        break;
      }
      text[used++] = s[k];
    }
    lua_pop(L, 1);
  }
  if (cut) {
    std::memcpy(text + used, "...", 3);
    used += 3;
  }
  text[used++] = '\n';
  std::fwrite(text, 1, used, stdout);
  return 0;
}

// Lua 5.1's unpack with the count checked against the stack in 64 bits (Lua's int arithmetic
// overflows on a range of 2^31 and writes past the stack).
int Unpack(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int64_t first = OptScriptInteger(L, 2, 1);
  const int64_t last = lua_isnoneornil(L, 3) ? Length(L, 1) : CheckInteger(L, 3);
  if (first > last) return 0;
  const int64_t n = last - first + 1;
  if (n >= INT_MAX || !lua_checkstack(L, static_cast<int>(n))) return luaL_error(L, "too many results to unpack");
  ScriptHost::Charge(L, n);
  for (int64_t i = first; i <= last; i++) RawGetAt(L, i);
  return static_cast<int>(n);
}

// xpcall as a pcall of the function and, on an error, a fresh protected call of the handler with
// the error: the handler runs under the call's budget like any script code. A call stopped by
// its budget is not handled; its error goes on up. The handler cannot look at the stack of the
// error (there is no debug library to do so); one that fails gives "error in error handling".
int Xpcall(lua_State* L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_pushvalue(L, 1);
  const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status != 0 && ScriptHost::IsStopped(L)) return lua_error(L);
  if (status == 0) {
    lua_pushboolean(L, 1);
    lua_replace(L, 2);
    return lua_gettop(L) - 1;
  }
  if (status != LUA_ERRMEM) {
    lua_pushvalue(L, 2);
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 1, 0) != 0) {
      if (ScriptHost::IsStopped(L)) return lua_error(L);
      lua_pop(L, 1);
      lua_pushliteral(L, "error in error handling");
    }
  }
  lua_pushboolean(L, 0);
  lua_insert(L, -2);
  return 2;
}

// collectgarbage with the options a script may want: "collect", "count" and "step"; a full cycle
// or a step is charged by the heap it walks. Stopping the collector or changing its pace is the
// game's business.
int CollectGarbage(lua_State* L) {
  static const char* const kOptions[] = {"collect", "count", "step", "stop", "restart", "setpause", "setstepmul", nullptr};
  const int option = luaL_checkoption(L, 1, "collect", kOptions);
  const size_t heap = static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024;
  switch (option) {
    case 0:
      lua_gc(L, LUA_GCCOLLECT, 0);
      ChargeBytes(L, heap);
      lua_pushnumber(L, 0);
      return 1;
    case 1:
      lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
      return 1;
    case 2: {
      const int64_t kb = OptScriptInteger(L, 2, 0);
      const int finished = lua_gc(L, LUA_GCSTEP, kb < 0 ? 0 : kb > (1 << 20) ? (1 << 20) : static_cast<int>(kb));
      ChargeBytes(L, heap);
      lua_pushboolean(L, finished);
      return 1;
    }
    default:
      return luaL_error(L, "collectgarbage(\"%s\") is not open to level scripts", kOptions[option]);
  }
}

// The function a getfenv or setfenv argument names: itself, or the one running at that level.
// Level 0, the thread's own globals, is refused: the host reads its globals from its threads.
void PushFunctionAt(lua_State* L, bool optional, const char* name) {
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
    return;
  }
  const int64_t level = optional ? OptScriptInteger(L, 1, 1) : CheckInteger(L, 1);
  if (level == 0) luaL_error(L, "%s: level 0 (the thread's globals) is not open to level scripts", name);
  luaL_argcheck(L, level > 0, 1, "level must be non-negative");
  lua_Debug ar;
  if (level > INT_MAX || lua_getstack(L, static_cast<int>(level), &ar) == 0) luaL_argerror(L, 1, "invalid level");
  lua_getinfo(L, "f", &ar);
  if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", static_cast<int>(level));
}

int Getfenv(lua_State* L) {
  PushFunctionAt(L, true, "getfenv");
  if (lua_iscfunction(L, -1))
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  else
    lua_getfenv(L, -1);
  return 1;
}

int Setfenv(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  PushFunctionAt(L, false, "setfenv");
  lua_pushvalue(L, 2);
  if (lua_iscfunction(L, -2) || lua_setfenv(L, -2) == 0) return luaL_error(L, "'setfenv' cannot change environment of given object");
  return 0;
}

// coroutine.resume, except of the game's coroutine slots: a script that resumed another's slot
// would run it to its end under the host's feet.
int Resume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  if (ScriptHost::IsSlotThread(L, co)) {
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "cannot resume a coroutine the game runs");
    return 2;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// ---- string library ----

// string.rep whose result must fit the memory cap before any of it is built: an empty text
// repeated 2^50 times would otherwise loop in C for ever without allocating a byte.
int Rep(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const lua_Number times = luaL_checknumber(L, 2);
  if (!(times >= 1.0) || length == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  const size_t cap = ScriptHost::GetMemoryCap();
  const double total = static_cast<double>(length) * times;
  if ((cap > 0 && total > static_cast<double>(cap)) || total > static_cast<double>(INT32_MAX))
    return luaL_error(L, "string.rep: the result would not fit the script memory cap");
  const size_t size = length * static_cast<size_t>(times);
  ChargeBytes(L, size);
  // Built whole in a scratch block (Lua's buffer would join it from pieces of a few KiB), the
  // copies doubling.
  char* out = static_cast<char*>(lua_newuserdata(L, size));
  std::memcpy(out, text, length);
  for (size_t filled = length; filled < size;) {
    const size_t n = filled < size - filled ? filled : size - filled;
    std::memcpy(out + filled, out, n);
    filled += n;
  }
  lua_pushlstring(L, out, size);
  lua_remove(L, -2);
  return 1;
}

// ---- table library ----

// Lua 5.1's table.insert; the slots a position moves are charged one by one (a position of
// -2^31 would move two thousand million of them).
int Insert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int64_t end = Length(L, 1) + 1;
  int64_t position = end;
  switch (lua_gettop(L)) {
    case 2:
      break;
    case 3: {
      position = CheckInteger(L, 2);
      if (position > end) end = position;
      int64_t steps = 0;
      for (int64_t i = end; i > position; i--) {
        Step(L, steps);
        RawGetAt(L, i - 1);
        RawSetAt(L, i);
      }
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  RawSetAt(L, position);
  return 0;
}

int RemoveAt(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int64_t end = Length(L, 1);
  int64_t position = OptScriptInteger(L, 2, end);
  if (!(1 <= position && position <= end)) return 0;
  RawGetAt(L, position);
  int64_t steps = 0;
  for (; position < end; position++) {
    Step(L, steps);
    RawGetAt(L, position + 1);
    RawSetAt(L, position);
  }
  lua_pushnil(L);
  RawSetAt(L, end);
  return 1;
}

// Pushes t[i] and checks that it is a text or a number, as table.concat needs; its length.
size_t ConcatField(lua_State* L, int64_t i) {
  RawGetAt(L, i);
  size_t length = 0;
  if (!lua_isstring(L, -1) || !lua_tolstring(L, -1, &length))
    luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1), static_cast<int>(i));
  return length;
}

// Lua 5.1's table.concat, with the whole result measured against the memory cap first.
int Concat(lua_State* L) {
  size_t separatorLength = 0;
  const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
  luaL_checktype(L, 1, LUA_TTABLE);
  const int64_t first = OptScriptInteger(L, 3, 1);
  const int64_t last = lua_isnoneornil(L, 4) ? Length(L, 1) : CheckInteger(L, 4);
  double total = 0;
  int64_t steps = 0;
  const size_t cap = ScriptHost::GetMemoryCap();
  for (int64_t i = first; i <= last; i++) {
    Step(L, steps);
    total += static_cast<double>(ConcatField(L, i)) + (i < last ? static_cast<double>(separatorLength) : 0.0);
    lua_pop(L, 1);
    if ((cap > 0 && total > static_cast<double>(cap)) || total > static_cast<double>(INT32_MAX))
      return luaL_error(L, "table.concat: the result would not fit the script memory cap");
  }
  const size_t size = static_cast<size_t>(total);
  ChargeBytes(L, size);
  if (size == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  // Built whole in a scratch block: the size is known.
  char* out = static_cast<char*>(lua_newuserdata(L, size));
  size_t at = 0;
  for (int64_t i = first; i <= last; i++) {
    const size_t length = ConcatField(L, i);
    std::memcpy(out + at, lua_tostring(L, -1), length);
    at += length;
    lua_pop(L, 1);
    if (i < last) {
      std::memcpy(out + at, separator, separatorLength);
      at += separatorLength;
    }
  }
  lua_pushlstring(L, out, size);
  lua_remove(L, -2);
  return 1;
}

int Maxn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_Number most = 0;
  int64_t steps = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    Step(L, steps);
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      const lua_Number v = lua_tonumber(L, -1);
      if (v > most) most = v;
    }
  }
  lua_pushnumber(L, most);
  return 1;
}

int Foreachi(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int64_t n = Length(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  int64_t steps = 0;
  for (int64_t i = 1; i <= n; i++) {
    Step(L, steps);
    lua_pushvalue(L, 2);
    lua_pushnumber(L, static_cast<lua_Number>(i));
    RawGetAt(L, i);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int Foreach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  int64_t steps = 0;
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    Step(L, steps);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);
  }
  return 0;
}

// Lua 5.1's table.sort, charged beforehand for the comparisons it will make (n log n): a sort
// too large for the budget is refused before it starts.
int Sort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int64_t n = Length(L, 1);
  int64_t log = 1;
  while ((int64_t{1} << log) < n && log < 62) log++;
  ScriptHost::Charge(L, n * log);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 0);
  return 0;
}

void SetFunction(lua_State* L, const char* name, lua_CFunction f) {
  lua_pushcfunction(L, f);
  lua_setfield(L, -2, name);
}

// The library's own function under that name becomes the upvalue of ours.
void WrapFunction(lua_State* L, const char* name, lua_CFunction f) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, name);
}

void RemoveField(lua_State* L, const char* name) {
  lua_pushnil(L);
  lua_setfield(L, -2, name);
}

}  // namespace

long long OptScriptInteger(lua_State* L, int arg, long long otherwise) {
  if (lua_isnoneornil(L, arg)) return otherwise;
  const lua_Number n = luaL_checknumber(L, arg);
  constexpr lua_Number kFar = 9007199254740992.0;  // 2^53
  if (!(n == n)) return 0;
  if (n >= kFar) return static_cast<long long>(kFar);
  if (n <= -kFar) return -static_cast<long long>(kFar);
  return static_cast<long long>(n);
}

void OpenScriptLibraries(lua_State* L) {
  static const luaL_Reg kLibs[] = {{"", luaopen_base},
                                   {LUA_TABLIBNAME, luaopen_table},
                                   {LUA_STRLIBNAME, luaopen_string},
                                   {LUA_MATHLIBNAME, luaopen_math}};
  for (const luaL_Reg& lib : kLibs) {
    lua_pushcfunction(L, lib.func);
    lua_pushstring(L, lib.name);
    lua_call(L, 1, 0);
  }

  lua_pushvalue(L, LUA_GLOBALSINDEX);
  // Scripts are data: nothing that reads files or loads code from text. newproxy makes full user
  // data, which nothing a script needs and which host code must never take for an object;
  // gcinfo is the old name of collectgarbage("count").
  for (const char* name : {"dofile", "loadfile", "load", "loadstring", "require", "newproxy", "gcinfo"}) RemoveField(L, name);
  SetFunction(L, "print", &Print);
  SetFunction(L, "unpack", &Unpack);
  SetFunction(L, "xpcall", &Xpcall);
  SetFunction(L, "collectgarbage", &CollectGarbage);
  SetFunction(L, "getfenv", &Getfenv);
  SetFunction(L, "setfenv", &Setfenv);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_COLIBNAME);
  WrapFunction(L, "resume", &Resume);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_STRLIBNAME);
  // Bytecode is refused on loading; making it is no use to a script.
  RemoveField(L, "dump");
  SetFunction(L, "rep", &Rep);
  OpenScriptPatterns(L);
  lua_pop(L, 1);

  lua_getglobal(L, LUA_TABLIBNAME);
  SetFunction(L, "insert", &Insert);
  SetFunction(L, "remove", &RemoveAt);
  SetFunction(L, "concat", &Concat);
  SetFunction(L, "maxn", &Maxn);
  SetFunction(L, "foreach", &Foreach);
  SetFunction(L, "foreachi", &Foreachi);
  WrapFunction(L, "sort", &Sort);
  lua_pop(L, 1);

  // Texts share one metatable, whose __index is the string table: a script that could reach it
  // would change what every text's methods do, for every script of the level.
  lua_pushliteral(L, "");
  if (lua_getmetatable(L, -1)) {
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}
